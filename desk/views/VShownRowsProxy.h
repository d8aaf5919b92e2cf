#pragma once

#include "CellSort.h"

#include <QSet>
#include <QSortFilterProxyModel>
#include <QVector>

#include <functional>

// The rows of a source model that the account filter leaves shown: those
// whose column 0 answers false to the hidden role. It sorts only when asked
// (a header click), like a plain table: new rows come at the end.
class VShownRowsProxy final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    VShownRowsProxy(int hiddenRole, QObject* parent);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // After the source changed the hidden state of its rows.
    void refilter();
    // The columns whose texts sort as numbers.
    void setNumericColumns(const QSet<int>& columns) { m_oNumericColumns = columns; }
    // Reads a source row's hidden state straight from the source, which a
    // filter pass over a large table asks for every row.
    void setHiddenTest(std::function<bool(int sourceRow)> hidden) { m_oHidden = std::move(hidden); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    CellSortKey keyOf(const QModelIndex& sourceIndex) const;

    const int m_nHiddenRole;
    QSet<int> m_oNumericColumns;
    std::function<bool(int sourceRow)> m_oHidden;
    // The sort column's key of every source row while a sort runs.
    QVector<CellSortKey> m_oKeys;
};
