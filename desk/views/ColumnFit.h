#pragma once

#include <QHash>
#include <QString>

class QTableView;

// Keeps a table's columns at least as wide as their titles, as the texts of the
// rows in view and, where a delegate draws the cells, as a sample of what they
// show (a long status, a large sum), in the table's current font: once now,
// and again whenever the font changes (the font-size menu). Wider columns are
// left as they are; widths restored afterwards from a state file stand, even
// narrower ones, until the font changes.
void keepColumnsFitting(QTableView* table, const QHash<int, QString>& samples);

// The widest text a money column shows.
inline QString moneySample()
{
    return QStringLiteral("-99999999.99");
}
