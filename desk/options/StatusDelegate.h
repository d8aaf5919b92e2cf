#pragma once

#include <QItemDelegate>

// Draws the enabled state of a server row: "0" as "停用连接", anything else
// (an empty cell too) as "启用连接", centred.
class StatusDelegate final : public QItemDelegate
{
    Q_OBJECT

public:
    explicit StatusDelegate(QObject* parent = nullptr);
    ~StatusDelegate() override;

    static QString statusText(const QString& status);

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;
};
