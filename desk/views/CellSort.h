#pragma once

#include <QString>

#include <cmath>

// How a header click orders cell texts. In a column of numbers (money,
// prices, volumes, ratios) the texts compare by value: "-1050" after
// "-12400", "10" after "9"; a text that is no finite number ("", "--")
// comes after every number. In other columns texts compare as texts.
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

    friend bool operator<(const CellSortKey& a, const CellSortKey& b)
    {
        if (a.isNumber && b.isNumber)
            return a.value < b.value;
        if (a.isNumber != b.isNumber)
            return a.isNumber;
        return a.text < b.text;
    }
};

inline bool cellTextLess(const QString& left, const QString& right, bool numericColumn)
{
    return CellSortKey::of(left, numericColumn) < CellSortKey::of(right, numericColumn);
}
