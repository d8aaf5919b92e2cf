#include "VShownRowsProxy.h"

VShownRowsProxy::VShownRowsProxy(int hiddenRole, QObject* parent)
    : QSortFilterProxyModel(parent), m_nHiddenRole(hiddenRole)
{
    setDynamicSortFilter(false);
}

void VShownRowsProxy::refilter()
{
    invalidateFilter();
}

bool VShownRowsProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_oHidden && !sourceParent.isValid())
        return !m_oHidden(sourceRow);
    return !sourceModel()->index(sourceRow, 0, sourceParent).data(m_nHiddenRole).toBool();
}

void VShownRowsProxy::sort(int column, Qt::SortOrder order)
{
    // Each cell is read and parsed once for the sort, not in every comparison.
    const int rows = sourceModel() && column >= 0 ? sourceModel()->rowCount() : 0;
    m_oKeys.reserve(rows);
    for (int row = 0; row < rows; ++row)
        m_oKeys.append(keyOf(sourceModel()->index(row, column)));
    QSortFilterProxyModel::sort(column, order);
    m_oKeys = QVector<CellSortKey>();
}

CellSortKey VShownRowsProxy::keyOf(const QModelIndex& sourceIndex) const
{
    return CellSortKey::of(sourceIndex.data().toString(), m_oNumericColumns.contains(sourceIndex.column()));
}

bool VShownRowsProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The base sort asks the other way round for a descending order, which
    // is the exact reverse of the ascending one.
    if (!m_oKeys.isEmpty())
        return CellSortKey::less(m_oKeys[left.row()], m_oKeys[right.row()]);
    return CellSortKey::less(keyOf(left), keyOf(right));
}
