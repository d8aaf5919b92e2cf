#pragma once

#include <QItemDelegate>

// Shows an account id cell as "alias(id)", the alias from the cache (the id
// itself when none is stored). Used by the account tree and its completer.
class VAccountNameDelegate final : public QItemDelegate
{
    Q_OBJECT

public:
    explicit VAccountNameDelegate(QObject* parent = nullptr);
    ~VAccountNameDelegate() override;

    static QString displayText(const QString& account);

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;
};
