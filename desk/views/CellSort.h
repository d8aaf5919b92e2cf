#pragma once

#include <QString>
#include <QVariant>
#include <Qt>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

// The number a number cell is drawn as: a double as it is, a text as the
// number it reads as, 0 for one that reads as none ("--").
inline double shownNumber(const QVariant& cell)
{
    return cell.userType() == QMetaType::Double ? cell.toDouble() : cell.toString().toDouble();
}

// How a header click orders cells. In a column of numbers (money, prices,
// volumes, ratios, order numbers and references) a cell sorts as the number
// it shows: "-1050" after "-12400", "10" after "9". Ascending, the numbers
// come first, then the cells that show none ("", "x9") as texts; descending
// is the exact reverse. In other columns texts compare as texts.
struct CellSortKey
{
    bool isNumber = false;
    double value = 0;
    // Kept only when the cell sorts as a text.
    QString text;

    // Keys made so far. A sort makes one per row, never two per comparison:
    // a key parses its cell, and per comparison that held the GUI thread for
    // a large table. Counted so that a test can see it.
    static inline std::atomic<long> s_nMade{0};

    static CellSortKey of(const QString& text, bool numericColumn)
    {
        s_nMade.fetch_add(1, std::memory_order_relaxed);
        CellSortKey key;
        if (numericColumn) {
            bool ok = false;
            key.value = text.toDouble(&ok);
            key.isNumber = ok && std::isfinite(key.value);
        }
        if (!key.isNumber)
            key.text = text;
        return key;
    }

    // A cell held as a number (a double) or as a text; in a column of
    // numbers it sorts as the number it is drawn as.
    static CellSortKey of(const QVariant& cell, bool numericColumn)
    {
        if (!numericColumn)
            return of(cell.toString(), false);
        s_nMade.fetch_add(1, std::memory_order_relaxed);
        CellSortKey key;
        key.value = shownNumber(cell);
        key.isNumber = std::isfinite(key.value);
        if (!key.isNumber)
            key.text = cell.toString();
        return key;
    }

    // Whether a's row goes above b's in an ascending sort.
    static bool less(const CellSortKey& a, const CellSortKey& b)
    {
        if (a.isNumber != b.isNumber)
            return a.isNumber;
        return a.isNumber ? a.value < b.value : a.text < b.text;
    }

    // Whether a's row goes above b's in a column sorted in that order.
    static bool before(const CellSortKey& a, const CellSortKey& b, Qt::SortOrder order)
    {
        return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
    }
};

// Puts rows (row or slot numbers) in the order of their cells, stably:
// keyOf(row) makes each row's key once, not once per comparison.
template <typename Rows, typename KeyOf>
void sortRowsByCell(Rows& rows, Qt::SortOrder order, KeyOf keyOf)
{
    std::vector<std::pair<CellSortKey, int>> keyed;
    keyed.reserve(rows.size());
    for (const int row : rows)
        keyed.emplace_back(keyOf(row), row);
    std::stable_sort(keyed.begin(), keyed.end(), [order](const auto& a, const auto& b) {
        return CellSortKey::before(a.first, b.first, order);
    });
    auto place = rows.begin();
    for (const auto& entry : keyed)
        *place++ = entry.second;
}
