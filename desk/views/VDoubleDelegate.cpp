/*
 * Formats number cells with the delegate's count of decimals and draws them left-aligned. For the
 * length of the base-class paint, paint keeps the cell's own display value, so drawDisplay formats
 * from that value rather than from the text the base class passes in.
 */
#include "VDoubleDelegate.h"

#include "CellSort.h"

VDoubleDelegate::VDoubleDelegate(QObject* parent, int decimals) : QItemDelegate(parent), m_nDecimals(decimals) {}

QString VDoubleDelegate::displayText(const QVariant& value) const
{
    return QString::number(shownNumber(value), 'f', m_nDecimals);
}

void VDoubleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    m_oPainted = index.data(Qt::DisplayRole);
    QItemDelegate::paint(painter, option, index);
    // Cleared so that a drawDisplay call outside paint falls back to the text it is given.
    m_oPainted = QVariant();
}

void VDoubleDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                  const QString& text) const
{
    // Elided by the base class when the column is too narrow, never drawn
    // over the next one.
    QStyleOptionViewItem shown(option);
    shown.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QItemDelegate::drawDisplay(painter, shown, rect, displayText(m_oPainted.isValid() ? m_oPainted : text));
}
