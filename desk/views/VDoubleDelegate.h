#pragma once

#include <QItemDelegate>
#include <QVariant>

// Draws a number cell with a fixed count of decimals; a text that is no
// number, such as "--", is drawn as zero.
class VDoubleDelegate final : public QItemDelegate
{
    Q_OBJECT

public:
    VDoubleDelegate(QObject* parent, int decimals);

    // What a cell holding the value shows.
    QString displayText(const QVariant& value) const;
    int decimals() const { return m_nDecimals; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;

private:
    int m_nDecimals;
    // The cell being painted: the base class hands drawDisplay its value as
    // text with six significant digits, which would round large sums.
    mutable QVariant m_oPainted;
};
