#pragma once

#include <QString>
#include <QVariant>
#include <Qt>

#include <cmath>

// How a header click orders cells. In a column of numbers (money, prices,
// volumes, ratios, order numbers and references) the cells compare by value:
// "-1050" after "-12400", "10" after "9"; a cell that is no finite number
// ("", "--") comes after every number in either order, the texts among
// themselves in that order. In other columns texts compare as texts.
struct CellSortKey
{
    bool isNumber = false;
    double value = 0;
    QString text;

    static CellSortKey of(const QString& text, bool numericColumn)
    {
        CellSortKey key;
        key.text = text;
        if (numericColumn) {
            bool ok = false;
            key.value = text.toDouble(&ok);
            key.isNumber = ok && std::isfinite(key.value);
        }
        return key;
    }

    // A cell held as a number (a double) or as a text.
    static CellSortKey of(const QVariant& cell)
    {
        if (cell.userType() != QMetaType::Double)
            return of(cell.toString(), false);
        CellSortKey key;
        key.value = cell.toDouble();
        key.isNumber = std::isfinite(key.value);
        if (!key.isNumber)
            key.text = cell.toString();
        return key;
    }

    // Whether a's row goes above b's in a column sorted in that order.
    static bool before(const CellSortKey& a, const CellSortKey& b, Qt::SortOrder order)
    {
        if (a.isNumber != b.isNumber)
            return a.isNumber;
        const bool ascending = order == Qt::AscendingOrder;
        if (a.isNumber)
            return ascending ? a.value < b.value : b.value < a.value;
        return ascending ? a.text < b.text : b.text < a.text;
    }
};

inline bool cellTextBefore(const QString& a, const QString& b, bool numericColumn, Qt::SortOrder order)
{
    return CellSortKey::before(CellSortKey::of(a, numericColumn), CellSortKey::of(b, numericColumn), order);
}
