/*
 * Item delegate that draws a status cell as centred text, mapping "0" to a disabled label and any
 * other value to an enabled label.
 */
#include "StatusDelegate.h"

StatusDelegate::StatusDelegate(QObject* parent) : QItemDelegate(parent) {}

StatusDelegate::~StatusDelegate() = default;

QString StatusDelegate::statusText(const QString& status)
{
    return status == QLatin1String("0") ? QStringLiteral("停用连接") : QStringLiteral("启用连接");
}

void StatusDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                 const QString& text) const
{
    QStyleOptionViewItem centred(option);
    centred.displayAlignment = Qt::AlignCenter;
    // Only the drawn text and alignment change; the model keeps its raw value.
    QItemDelegate::drawDisplay(painter, centred, rect, statusText(text));
}
