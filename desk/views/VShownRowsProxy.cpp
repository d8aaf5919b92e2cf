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
    // The base sort puts left above right in a descending sort when right is
    // less: ask which goes above in the order being sorted.
    const bool numeric = m_oNumericColumns.contains(left.column());
    const QString a = left.data().toString();
    const QString b = right.data().toString();
    return sortOrder() == Qt::AscendingOrder ? cellTextBefore(a, b, numeric, Qt::AscendingOrder)
                                             : cellTextBefore(b, a, numeric, Qt::DescendingOrder);
}
