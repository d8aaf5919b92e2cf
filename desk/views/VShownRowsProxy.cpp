#include "VShownRowsProxy.h"

#include "CellSort.h"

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

bool VShownRowsProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The base sort asks the other way round for a descending order, which
    // is the exact reverse of the ascending one.
    const bool numeric = m_oNumericColumns.contains(left.column());
    return cellTextBefore(left.data().toString(), right.data().toString(), numeric, Qt::AscendingOrder);
}
