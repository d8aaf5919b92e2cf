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
    return cellTextLess(left.data().toString(), right.data().toString(),
                        m_oNumericColumns.contains(left.column()));
}
