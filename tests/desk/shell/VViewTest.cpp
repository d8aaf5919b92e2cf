/*
 * Widget tests for VView's title band. Its system buttons start hidden, and shown ones pack from
 * the right edge inside a 20-pixel top margin. The maximise button goes through the window system
 * and swaps its action text. Each shown button must have both light and dark pixels in a grab of
 * the window.
 */
#include "ImageTones.h"
#include "VView.h"
#include "WidgetTestEnv.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

namespace {

TEST(VViewTest, ButtonsStartHiddenAndPackIntoTheTitleBand) {
    VView view;
    view.resize(300, 100);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.contentsMargins(), QMargins(0, 20, 0, 0));
    for (const char* name : {"sysQuit", "sysMax", "sysMin", "sysDrop", "sysWinIcon"})
        EXPECT_FALSE(view.findChild<QToolButton*>(QString::fromLatin1(name))->isVisible()) << name;

    view.setCloseVisible(true);
    view.setMinVisible(true);
    auto* close = view.findChild<QToolButton*>(QStringLiteral("sysQuit"));
    auto* min = view.findChild<QToolButton*>(QStringLiteral("sysMin"));
    // With width 300, close sits at x 278, which is a 20-pixel button with a 2-pixel gap at the
    // right edge, and minimise sits at 256, 2 pixels left of it.
    EXPECT_EQ(close->geometry(), QRect(278, 0, 20, 20));
    EXPECT_EQ(min->geometry(), QRect(256, 0, 20, 20));

    auto* extra = new QLabel(QStringLiteral("宽宽宽宽宽"));
    view.addTitleWidget(extra);
    // An added title widget is squeezed to 20×20 whatever its text and placed 6 pixels left of the
    // minimise button: 256 − 6 − 20 = 230.
    EXPECT_EQ(extra->geometry(), QRect(256 - 6 - 20, 0, 20, 20));
    EXPECT_TRUE(view.isResizable());
}

TEST(VViewTest, MaximiseUsesTheWindowSystem) {
    VView view;
    view.show();
    QApplication::processEvents();
    view.setMaxVisible(true);
    auto* max = view.findChild<QToolButton*>(QStringLiteral("sysMax"));
    max->click();
    EXPECT_TRUE(view.isMaximized());
    EXPECT_EQ(max->defaultAction()->text(), QStringLiteral("还原"));
    max->click();
    EXPECT_FALSE(view.isMaximized());
    EXPECT_EQ(max->defaultAction()->text(), QStringLiteral("最大化"));
}

// The title images are white: each shown button must carry light and dark
// pixels, or its picture vanishes into the band under it.
TEST(VViewTest, TitleButtonsStandOutFromTheBand) {
    VView view;
    view.resize(300, 100);
    view.setCloseVisible(true);
    view.setMaxVisible(true);
    view.setMinVisible(true);
    view.show();
    QApplication::processEvents();
    const QImage shot = view.grab().toImage();
    for (const char* name : {"sysQuit", "sysMax", "sysMin"}) {
        const ImageTones tones =
            tonesIn(shot, view.findChild<QToolButton*>(QString::fromLatin1(name))->geometry());
        EXPECT_GT(tones.light, 0) << name;
        EXPECT_GT(tones.dark, 0) << name;
    }
}

}  // namespace
