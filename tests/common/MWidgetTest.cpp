// What the main-window base does differently from the dialog base; the shared
// behaviour is checked on both in MDialogTest.cpp.

#include "FrameMouse.h"
#include "MWidget.h"
#include "WidgetTestEnv.h"

#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

namespace {

class MWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oWindow.setGeometry(100, 100, 400, 300);
        m_oWindow.show();
        QApplication::processEvents();
    }

    MWidget m_oWindow;
};

// Unlike the dialog, a fresh MWidget is resizable. Its status bar starts hidden with no object
// name, and its drop flag is off.
TEST_F(MWidgetTest, StartsResizableWithHiddenStatusBarAndDropButton) {
    MWidget fresh;
    EXPECT_TRUE(fresh.isResizable());
    EXPECT_FALSE(fresh.isDropVisible());
    EXPECT_FALSE(fresh.isStatusBarVisible());
    EXPECT_TRUE(fresh.statusBar()->isHidden());
    EXPECT_TRUE(fresh.statusBar()->objectName().isEmpty());
    EXPECT_EQ(fresh.size(), QSize(200, 100));
}

// Over the border the cursor stays an arrow, but the hit zone is still set. The corner drag from
// screen (499, 399) to (549, 449) grows the window by 50 each way, to 450 x 350.
TEST_F(MWidgetTest, CursorStaysAnArrowOverTheBorderButTheBorderResizes) {
    for (const QPoint pos : {QPoint(399, 299), QPoint(0, 150), QPoint(200, 0)}) {
        hover(&m_oWindow, pos);
        EXPECT_EQ(m_oWindow.cursor().shape(), Qt::ArrowCursor);
    }
    hover(&m_oWindow, QPoint(399, 299));
    EXPECT_EQ(m_oWindow.frame().hitZone(), MWindowFrame::BottomRight);
    press(&m_oWindow, QPoint(399, 299));
    dragTo(&m_oWindow, QPoint(549, 449));
    release(&m_oWindow);
    EXPECT_EQ(m_oWindow.geometry(), QRect(100, 100, 450, 350));
}

// The 30 px status bar adds to the 2 px bottom border, making a bottom margin of 32. The bar spans
// the bottom 30 px and follows a resize.
TEST_F(MWidgetTest, StatusBarAddsItsHeightToTheBottomMargin) {
    m_oWindow.setStatusBarVisible(true);
    EXPECT_EQ(m_oWindow.contentsMargins(), QMargins(2, 36, 2, 32));
    EXPECT_TRUE(m_oWindow.statusBar()->isVisible());
    EXPECT_EQ(m_oWindow.statusBar()->geometry(), QRect(2, 300 - 30, 400, 30));

    m_oWindow.resize(500, 400);
    QApplication::processEvents();
    EXPECT_EQ(m_oWindow.statusBar()->geometry(), QRect(2, 400 - 30, 500, 30));

    m_oWindow.setStatusBarVisible(false);
    EXPECT_EQ(m_oWindow.contentsMargins(), QMargins(2, 36, 2, 2));
    EXPECT_FALSE(m_oWindow.statusBar()->isVisible());
}

// When shown, the drop button sits one slot left of the system buttons at 400 - 122 = 278, and the
// title text narrows to end there.
TEST_F(MWidgetTest, DropButtonFollowsItsFlag) {
    m_oWindow.setDropVisible(true);
    EXPECT_TRUE(m_oWindow.dropButton()->isVisible());
    EXPECT_EQ(m_oWindow.dropButton()->pos(), QPoint(400 - 122, 2));
    EXPECT_EQ(m_oWindow.frame().titleTextWidth(), 400 - 122);
    m_oWindow.setDropVisible(false);
    EXPECT_FALSE(m_oWindow.dropButton()->isVisible());
    EXPECT_EQ(m_oWindow.frame().titleTextWidth(), 400 - 92);
}

// Here title widgets are parented to the window itself. Each is given 30 x 30 and placed even
// while hidden, starting at the drop button's place (278) and going left by 30. The title text
// ends at the leftmost, 400 - 152 = 248.
TEST_F(MWidgetTest, TitleWidgetsAreButtonSizedAndPlacedEvenWhileHidden) {
    auto* first = new QToolButton;
    auto* second = new QLabel(QStringLiteral("锁"));
    second->hide();
    m_oWindow.addTitleWidget(first);
    m_oWindow.addTitleWidget(second);
    EXPECT_EQ(first->parentWidget(), &m_oWindow) << "the window itself holds them";
    EXPECT_EQ(second->parentWidget(), &m_oWindow);
    EXPECT_EQ(first->geometry(), QRect(400 - 122, 2, 30, 30));
    EXPECT_EQ(second->geometry(), QRect(400 - 152, 4, 30, 30));
    EXPECT_EQ(m_oWindow.frame().titleTextWidth(), 400 - 152);
}

// normalRect keeps the pre-maximise geometry, and showNormal brings it back.
TEST_F(MWidgetTest, NormalRectIsWhatRestoringBringsBack) {
    m_oWindow.showMaximized();
    EXPECT_TRUE(m_oWindow.isMax());
    EXPECT_EQ(m_oWindow.normalRect(), QRect(100, 100, 400, 300));
    m_oWindow.showNormal();
    EXPECT_FALSE(m_oWindow.isMax());
    EXPECT_EQ(m_oWindow.geometry(), QRect(100, 100, 400, 300));
}

}  // namespace
