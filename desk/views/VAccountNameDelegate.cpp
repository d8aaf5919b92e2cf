/*
 * Draws account cells as "alias(id)", left-aligned whatever alignment the cell asks for.
 */
#include "VAccountNameDelegate.h"

#include "VBZData.h"

VAccountNameDelegate::VAccountNameDelegate(QObject* parent) : QItemDelegate(parent) {}

VAccountNameDelegate::~VAccountNameDelegate() = default;

QString VAccountNameDelegate::displayText(const QString& account)
{
    // Without the cache the alias is the id itself, so "A" shows as "A(A)".
    const QString alias = g_pBZData.isNull() ? account : g_pBZData->accountAlias(account);
    return QStringLiteral("%1(%2)").arg(alias, account);
}

void VAccountNameDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                       const QString& text) const
{
    QStyleOptionViewItem left = option;
    left.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Only the text and the alignment change; the rest is QItemDelegate's own drawing.
    QItemDelegate::drawDisplay(painter, left, rect, displayText(text));
}
