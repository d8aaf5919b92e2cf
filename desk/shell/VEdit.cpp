/*
 * Line edit that reserves a strip at its right end for a caption. updateCaption works out the
 * strip's width and widens the right text margin so that typed text stays clear of it. paintEvent
 * then fills the strip and draws the caption after the normal painting. Every setter that changes
 * the width goes through updateCaption. A font change does too, since the width depends on font
 * metrics.
 */
#include "VEdit.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

VEdit::VEdit(QWidget* parent) : QLineEdit(parent) {}

VEdit::~VEdit() = default;

void VEdit::setCaption(const QString& caption) {
    if (caption == m_sCaption)
        return;
    m_sCaption = caption;
    updateCaption();
}

void VEdit::setCaptionCentered(bool centered) {
    if (centered == m_bCaptionCentered)
        return;
    m_bCaptionCentered = centered;
    updateCaption();
}

void VEdit::setCaptionFixedWidth(int width) {
    if (width == m_nCaptionFixedWidth)
        return;
    m_nCaptionFixedWidth = width;
    updateCaption();
}

void VEdit::setCaptionGap(int gap) {
    if (gap == m_nCaptionGap)
        return;
    m_nCaptionGap = gap;
    updateCaption();
}

void VEdit::setCaptionColor(const QColor& color) {
    m_oCaptionColor = color;
    update();
}

// A fixed width wins even over an empty caption. Otherwise the width is the text width plus one
// gap, or two gaps when centred. For example, a 24 px caption with gap 4, centred, gives 24+4+4 =
// 32.
int VEdit::captionWidth() {
    if (m_nCaptionFixedWidth != 0)
        return m_nCaptionFixedWidth;
    if (m_sCaption.isEmpty())
        return 0;
    int width = fontMetrics().horizontalAdvance(m_sCaption) + m_nCaptionGap;
    if (m_bCaptionCentered)
        width += m_nCaptionGap;
    return width;
}

void VEdit::updateCaption() {
    m_nCaptionAreaWidth = captionWidth();
    QMargins margins = textMargins();
    // The right margin becomes the strip width plus the current left margin. For example, a left
    // margin of 2 and a 32 px strip give a right margin of 34.
    margins.setRight(m_nCaptionAreaWidth + margins.left());
    setTextMargins(margins);
    update();
}

bool VEdit::event(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateCaption();
    return QLineEdit::event(event);
}

void VEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // A width of 0 means no caption, so nothing beyond the normal edit is drawn.
    if (m_nCaptionAreaWidth == 0)
        return;

    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = contentsRect();
    option.lineWidth = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The strip is cut from the right end of the contents rectangle, the same width that
    // updateCaption reserved.
    area.setLeft(area.right() - m_nCaptionAreaWidth);

    QPainter painter(this);
    painter.fillRect(area, m_oCaptionColor);
    // Moves the top down so that one line of text sits vertically centred in the strip.
    area.setTop(area.top() + (area.height() - fontMetrics().height()) / 2);

    if (m_bCaptionCentered) {
        // Centring: with a 32 px strip and gap 4, room is 24. A 20 px text gives inset 4 +
        // (24-20-1)/2 = 5. Text as wide as the room keeps inset 4.
        const int room = m_nCaptionAreaWidth - 2 * m_nCaptionGap;
        const int textWidth = fontMetrics().horizontalAdvance(m_sCaption);
        int inset = m_nCaptionGap;
        if (textWidth + 1 < room)
            inset += (room - textWidth - 1) / 2;
        area.adjust(inset, 0, -inset, 0);
    } else {
        area.setLeft(area.left() + m_nCaptionGap);
    }
    // Text wider than what is left is cut with an ellipsis rather than drawn past the strip.
    const QString shown = fontMetrics().elidedText(m_sCaption, Qt::ElideRight, area.width());
    // A disabled edit's grey text would vanish into the light green: the
    // caption keeps the enabled text colour.
    painter.setPen(palette().color(QPalette::Active, QPalette::Text));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}
