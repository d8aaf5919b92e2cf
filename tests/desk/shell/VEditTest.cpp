/*
 * Checks VEdit, a line edit that reserves a caption area at its right edge and keeps typed text
 * out of it. The area's width comes from the caption's text width plus a gap, or from a fixed
 * width, and that width is added to the right text margin. A counting subclass shows when a setter
 * recomputes, and two rendering tests grab the widget to inspect pixels.
 */
#include "ImageTones.h"
#include "VEdit.h"
#include "WidgetTestEnv.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// Counts updateCaption calls but still runs the base version, so the tests can see which setters
// trigger a recompute without changing the result.
class CountingEdit final : public VEdit {
public:
    using VEdit::VEdit;
    void updateCaption() override {
        ++m_nUpdates;
        VEdit::updateCaption();
    }
    int m_nUpdates = 0;
};

TEST(VEditTest, EmptyCaptionIsAPlainLineEdit) {
    VEdit edit;
    EXPECT_TRUE(edit.caption().isEmpty());
    EXPECT_EQ(edit.captionAreaWidth(), 0);
    EXPECT_EQ(edit.captionColor(), QColor(122, 244, 111));
    // The left margin of 5 is set before a caption comes and goes; after clearing, the area is 0
    // wide and the right margin mirrors the left (5).
    edit.setTextMargins(5, 0, 0, 0);
    edit.setCaption(QStringLiteral("分钟"));
    edit.setCaption(QString());
    EXPECT_EQ(edit.captionAreaWidth(), 0);
    EXPECT_EQ(edit.textMargins().right(), edit.textMargins().left());
}

TEST(VEditTest, CaptionAreaWidth) {
    struct Case {
        QString caption;
        bool centered;
        int fixed;
        int gap;
        int extra;  // added to the caption's text width; -1: the fixed width alone
    };
    // A centered caption gets the gap on both sides (gap 4 gives 8, gap 10 gives 20), an
    // uncentered one gets it once (4), and a nonzero fixed width of 60 replaces the text measure,
    // even when the caption is empty.
    const Case cases[] = {
        {QStringLiteral("分钟"), true, 0, 4, 8},
        {QStringLiteral("分钟"), false, 0, 4, 4},
        {QStringLiteral("秒"), true, 0, 10, 20},
        {QStringLiteral("分钟"), true, 60, 4, -1},
        {QString(), true, 60, 4, -1},
    };
    for (const Case& c : cases) {
        VEdit edit;
        // The left margin of 3 is added on top of the caption area in the right margin; for
        // example, a fixed width of 60 gives a right margin of 63.
        edit.setTextMargins(3, 0, 0, 0);
        edit.setCaptionCentered(c.centered);
        edit.setCaptionFixedWidth(c.fixed);
        edit.setCaptionGap(c.gap);
        edit.setCaption(c.caption);
        const int expected = c.extra < 0 ? c.fixed : edit.fontMetrics().horizontalAdvance(c.caption) + c.extra;
        EXPECT_EQ(edit.captionAreaWidth(), expected) << c.caption.toStdString();
        EXPECT_EQ(edit.textMargins().right(), expected + 3) << "typed text stops where the caption starts";
    }
}

TEST(VEditTest, FontChangeRecomputesAndEqualValuesDoNot) {
    CountingEdit edit;
    edit.setCaption(QStringLiteral("分钟"));
    // Only the first setCaption recomputes; repeating the caption or setting gap 4, centered and
    // fixed width 0 changes nothing, so these match the defaults and equal values are skipped.
    EXPECT_EQ(edit.m_nUpdates, 1);
    edit.setCaption(QStringLiteral("分钟"));
    edit.setCaptionGap(4);
    edit.setCaptionCentered(true);
    edit.setCaptionFixedWidth(0);
    EXPECT_EQ(edit.m_nUpdates, 1);

    const int before = edit.captionAreaWidth();
    QFont bigger = edit.font();
    bigger.setPixelSize(40);
    edit.setFont(bigger);
    EXPECT_GT(edit.m_nUpdates, 1);
    // A font change recomputes with the new metrics: the caption's advance at 40 px plus 8 (the
    // default gap of 4, centered).
    EXPECT_EQ(edit.captionAreaWidth(), QFontMetrics(bigger).horizontalAdvance(QStringLiteral("分钟")) + 8);
    EXPECT_GT(edit.captionAreaWidth(), before);
}

TEST(VEditTest, LongTextNeverRunsUnderTheCaptionArea) {
    VEdit edit;
    edit.resize(200, 30);
    edit.setCaptionFixedWidth(40);  // an empty caption in a fixed area: only the fill shows there
    edit.setText(QString(200, QLatin1Char('W')));
    edit.show();
    const QImage shot = edit.grab().toImage();

    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.contentsRect();
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    // Samples the middle row over the 38 pixels just left of the contents' right edge, inside the
    // 40 px fixed area; each must be the caption fill color, so none of the long run of Ws is
    // painted there.
    const int y = contents.center().y();
    for (int x = contents.right() - 38; x < contents.right(); ++x)
        EXPECT_EQ(QColor(shot.pixel(x, y)), QColor(122, 244, 111)) << "x " << x;
}

// The idle-lock minutes field is disabled while auto-lock is off: its
// caption must still read on the green.
TEST(VEditTest, CaptionOfADisabledEditStaysLegible) {
    VEdit edit;
    edit.setCaption(QStringLiteral("分钟"));
    edit.resize(200, 26);
    edit.setEnabled(false);
    const QImage shot = edit.grab().toImage();
    // The caption strip is the rightmost captionAreaWidth pixels, trimmed by 2 at its right edge,
    // over the full height of the grab.
    const QRect caption(shot.width() - edit.captionAreaWidth(), 0, edit.captionAreaWidth() - 2, shot.height());
    EXPECT_GT(tonesIn(shot, caption).dark, 10);
}

}  // namespace
