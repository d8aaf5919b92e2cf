// The frame, title bar, dragging, resizing and maximising that MDialog and
// MWidget share are checked on both; what differs is checked per class.

#include "FrameMouse.h"
#include "MDialog.h"
#include "MWidget.h"
#include "WidgetTestEnv.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <memory>

namespace {

// Every fixture window starts at this 400 x 300 rectangle. Press and hover take window points,
// while dragTo takes screen points, as the expected geometries show. So window point (399, 299) is
// screen point (100 + 399, 100 + 299) = (499, 399).
const QRect kStart(100, 100, 400, 300);

// This typed fixture builds a fresh window of the tested class for each test. It shows the window
// at kStart and processes events, so show and layout handling has run before any check.
template <class Window>
class FramelessWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pWindow = std::make_unique<Window>();
        m_pWindow->setGeometry(kStart);
        m_pWindow->show();
        QApplication::processEvents();
    }

    Window& window() { return *m_pWindow; }
    // This is the frame object that both window classes expose. Drag, resize, hit-zone, maximise
    // and title-layout state is read from it.
    const MWindowFrame& frame() { return m_pWindow->frame(); }
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

private:
    std::unique_ptr<Window> m_pWindow;
};

using WindowTypes = ::testing::Types<MDialog, MWidget>;
// Each TYPED_TEST below runs twice, once with MDialog and once with MWidget, so the shared frame
// behaviour must hold for both.
TYPED_TEST_SUITE(FramelessWindowTest, WindowTypes);

// The numbers follow from border 2 and title 34. The top margin is 2 + 34 = 36, and titleRect is
// 400 - 2 * 2 = 396 wide, starting inside the border at (2, 2).
TYPED_TEST(FramelessWindowTest, StartsWithTheFrameGeometry) {
    auto& w = this->window();
    EXPECT_EQ(w.windowFlags() & (Qt::Window | Qt::FramelessWindowHint), Qt::Window | Qt::FramelessWindowHint);
    EXPECT_TRUE(w.hasMouseTracking());
    EXPECT_EQ(w.spacing(), 2);
    EXPECT_EQ(w.borderWidth(), 2);
    EXPECT_EQ(w.titleHeight(), 34);
    EXPECT_EQ(w.contentsMargins(), QMargins(2, 36, 2, 2));
    EXPECT_EQ(this->frame().titleRect(), QRect(2, 2, 396, 34));
    EXPECT_EQ(this->frame().titleBar()->geometry(), QRect(0, 0, 400, 34));
    EXPECT_EQ(w.winIconButton()->pos(), QPoint(2, 4));
    EXPECT_EQ(this->frame().titleLabel()->pos(), QPoint(34, 4));
    EXPECT_EQ(this->frame().titleLabel()->size(), QSize(396, 34));
    // Each named child must exist. The name is streamed into the failure, so a missing one is
    // identified.
    for (const char* name : {"sysTitle", "lbSysTitle", "sysWinIcon", "sysDrop", "sysMin", "sysMax", "sysQuit"})
        EXPECT_NE(w.template findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(this->frame().closeAction()->text(), QStringLiteral("关闭"));
    EXPECT_EQ(this->frame().maxAction()->text(), QStringLiteral("最大化"));
    EXPECT_EQ(this->frame().minAction()->text(), QStringLiteral("最小化"));
    EXPECT_EQ(this->frame().closeButton()->toolTip(), QStringLiteral("关闭"));
}

// Shown system buttons pack against the right border, 30 px each. Close sits at 400 - 2 - 30 =
// 368, and each further shown button is 30 to the left (338, 308). A hidden button leaves no gap.
TYPED_TEST(FramelessWindowTest, SystemButtonsPackRightToLeft) {
    struct Case {
        bool min, max, close;
        int minX, maxX, closeX;  // -1: hidden
    };
    const int w = kStart.width();
    const Case cases[] = {
        {true, true, true, w - 92, w - 62, w - 32},
        {true, false, true, w - 62, -1, w - 32},
        {true, true, false, w - 62, w - 32, -1},
        {true, false, false, w - 32, -1, -1},
        {false, false, false, -1, -1, -1},
    };
    auto& win = this->window();
    const MWindowFrame& f = this->frame();
    for (const Case& c : cases) {
        win.setMinVisible(c.min);
        win.setMaxVisible(c.max);
        win.setCloseVisible(c.close);
        const std::pair<QToolButton*, int> expected[] = {
            {f.minButton(), c.minX}, {f.maxButton(), c.maxX}, {f.closeButton(), c.closeX}};
        // With no button shown, the title text runs to w - 2 = 398, the inner edge of the right
        // border. Otherwise it ends at the leftmost shown button.
        int leftmost = w - 2;
        for (const auto& [button, x] : expected) {
            // &c - cases is the case's index, so a failure names both the button and the case.
            SCOPED_TRACE(button->objectName().toStdString() + " in case " + std::to_string(&c - cases));
            EXPECT_EQ(button->isVisible(), x >= 0);
            if (x >= 0) {
                EXPECT_EQ(button->geometry(), QRect(x, 2, 30, 30));
                leftmost = std::min(leftmost, x);
            }
        }
        EXPECT_EQ(f.titleTextWidth(), leftmost);
        // The matching menu actions must follow the same flags as the buttons.
        EXPECT_EQ(f.minAction()->isVisible(), c.min);
        EXPECT_EQ(f.maxAction()->isVisible(), c.max);
        EXPECT_EQ(f.closeAction()->isVisible(), c.close);
    }
}

// A setter given its current value must not re-run the layout. Moving the min button by hand shows
// whether a layout happened.
TYPED_TEST(FramelessWindowTest, SettingTheSameVisibilityDoesNotRelayout) {
    auto& w = this->window();
    QToolButton* min = this->frame().minButton();
    min->move(0, 0);
    w.setMaxVisible(true);
    EXPECT_EQ(min->pos(), QPoint(0, 0));
    w.setMaxVisible(false);
    // Hiding max does lay out, and min moves into max's old slot at 400 - 62 = 338.
    EXPECT_EQ(min->pos(), QPoint(kStart.width() - 62, 2));
}

TYPED_TEST(FramelessWindowTest, TitleBarDragsTheWindow) {
    // The title bar drags the window whether it is resizable or not.
    for (bool resizable : {true, false}) {
        auto& w = this->window();
        w.setGeometry(kStart);
        w.setResizable(resizable);
        // Pressing window point (50, 10) is screen point (150, 110). Dragging to (300, 250) moves
        // by (150, 140), so the window lands at (250, 240) with its size unchanged.
        press(&w, QPoint(50, 10));
        EXPECT_TRUE(this->frame().isDragging());
        dragTo(&w, QPoint(300, 250));
        EXPECT_EQ(w.geometry(), QRect(QPoint(250, 240), kStart.size())) << "resizable " << resizable;
        release(&w);
        EXPECT_FALSE(this->frame().isDragging());
        dragTo(&w, QPoint(400, 400));
        EXPECT_EQ(w.pos(), QPoint(250, 240)) << "moves after the release do nothing";
    }
}

TYPED_TEST(FramelessWindowTest, OnlyTheLeftButtonStartsADragOrResize) {
    auto& w = this->window();
    w.setResizable(true);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        press(&w, QPoint(50, 10), button);
        // Hovering first sets the corner hit zone, so the check below proves that only the button
        // choice stops the resize.
        hover(&w, QPoint(399, 299));
        press(&w, QPoint(399, 299), button);
        EXPECT_FALSE(this->frame().isDragging());
        EXPECT_FALSE(this->frame().isResizing());
    }
    EXPECT_EQ(w.geometry(), kStart);
}

// zoneAt is a plain lookup, while hitZone is what the last hover stored. Each case first hovers
// the right edge, so a point off the border must leave Right in place.
TYPED_TEST(FramelessWindowTest, BorderZones) {
    struct Case {
        QPoint pos;
        int zone;
    };
    // 400 x 300, border 2: strips 0..1 and 398..399 / 298..299, edges included.
    const Case cases[] = {
        {{399, 299}, MWindowFrame::BottomRight}, {{398, 298}, MWindowFrame::BottomRight},
        {{399, 0}, MWindowFrame::TopRight},      {{0, 299}, MWindowFrame::BottomLeft},
        {{0, 0}, MWindowFrame::TopLeft},         {{1, 1}, MWindowFrame::TopLeft},
        {{399, 150}, MWindowFrame::Right},       {{200, 299}, MWindowFrame::Bottom},
        {{0, 150}, MWindowFrame::Left},          {{200, 1}, MWindowFrame::Top},
        {{2, 150}, MWindowFrame::None},          {{200, 297}, MWindowFrame::None},
    };
    auto& w = this->window();
    w.setResizable(true);
    for (const Case& c : cases) {
        EXPECT_EQ(this->frame().zoneAt(c.pos), c.zone) << c.pos.x() << "," << c.pos.y();
        hover(&w, QPoint(399, 150));
        hover(&w, c.pos);
        // Off the border the last zone stays.
        EXPECT_EQ(this->frame().hitZone(), c.zone == MWindowFrame::None ? MWindowFrame::Right : c.zone);
    }
}

TYPED_TEST(FramelessWindowTest, ResizeStopsAtTheMinimumSize) {
    auto& w = this->window();
    w.setResizable(true);
    w.setMinimumSize(300, 200);

    // The corner press is at screen (499, 399).
    hover(&w, QPoint(399, 299));
    press(&w, QPoint(399, 299));
    ASSERT_TRUE(this->frame().isResizing());
    // Moving to (350, 250) would shrink the window to 400 - 149 = 251 by 300 - 149 = 151. It is
    // held at the 300 x 200 minimum, and the top-left stays put.
    dragTo(&w, QPoint(350, 250));
    EXPECT_EQ(w.geometry(), QRect(100, 100, 300, 200));
    // Moving 150 past the start on each axis grows the window to 550 x 450.
    dragTo(&w, QPoint(649, 549));
    EXPECT_EQ(w.geometry(), QRect(100, 100, 550, 450));
    release(&w, QPoint(549, 449));

    // The left edge stops where the width reaches the minimum; the right edge stays.
    w.setGeometry(kStart);
    hover(&w, QPoint(0, 150));
    press(&w, QPoint(0, 150));
    // The left-edge press is at screen (100, 250). Moving right by 250 would leave a width of 150.
    // The width is held at 300, so x becomes 499 - 300 + 1 = 200 while the right edge stays at
    // 499.
    dragTo(&w, QPoint(350, 250));
    EXPECT_EQ(w.geometry(), QRect(200, 100, 300, 300));
    EXPECT_EQ(w.geometry().right(), kStart.right());
    // Moving 50 left of the start grows the window leftward: x = 50, width 450.
    dragTo(&w, QPoint(50, 250));
    EXPECT_EQ(w.geometry(), QRect(50, 100, 450, 300));
    release(&w);

    // The top-left corner moves both edges, each stopping at its minimum.
    w.setGeometry(kStart);
    hover(&w, QPoint(0, 0));
    press(&w, QPoint(0, 0));
    // Both edges move by 350, which would leave negative sizes. Each is held at its minimum,
    // giving 300 wide at x = 200 and 200 high at y = 200.
    dragTo(&w, QPoint(450, 450));
    EXPECT_EQ(w.geometry(), QRect(200, 200, 300, 200));
    release(&w);
}

TYPED_TEST(FramelessWindowTest, ResizeStopsAtTheMaximumSize) {
    auto& w = this->window();
    w.setResizable(true);
    // Dragging the corner to (700, 700) would give 601 x 601. That is held at the 450 x 320
    // maximum.
    w.setMaximumSize(450, 320);
    hover(&w, QPoint(399, 299));
    press(&w, QPoint(399, 299));
    dragTo(&w, QPoint(700, 700));
    EXPECT_EQ(w.geometry(), QRect(100, 100, 450, 320));
    release(&w);
}

TYPED_TEST(FramelessWindowTest, BorderPressDoesNothingWhenNotResizable) {
    auto& w = this->window();
    // When the window is not resizable, hovering keeps the zone at None and a border press starts
    // nothing, so the drag leaves the geometry alone.
    w.setResizable(false);
    hover(&w, QPoint(399, 299));
    EXPECT_EQ(this->frame().hitZone(), MWindowFrame::None);
    press(&w, QPoint(399, 299));
    EXPECT_FALSE(this->frame().isResizing());
    dragTo(&w, QPoint(600, 500));
    EXPECT_EQ(w.geometry(), kStart);
}

// With no hover yet, the hit zone is still None. The press still reports a resize, but the drag
// moves the whole window. From screen (499, 399) to (509, 409) shifts it by 10 each way, keeping
// 400 x 300.
TYPED_TEST(FramelessWindowTest, BorderPressBeforeAnyHoverMovesTheWindow) {
    auto& w = this->window();
    w.setResizable(true);
    press(&w, QPoint(399, 299));
    ASSERT_TRUE(this->frame().isResizing());
    dragTo(&w, QPoint(509, 409));
    EXPECT_EQ(w.geometry(), QRect(QPoint(110, 110), kStart.size()));
}

// Maximising uses the frame's own flag, not the window system's. The window takes the primary
// screen's available geometry, and restoring brings back kStart.
TYPED_TEST(FramelessWindowTest, MaximiseAndRestore) {
    auto& w = this->window();
    QAction* max = this->frame().maxAction();
    max->trigger();
    EXPECT_TRUE(this->frame().isMax());
    EXPECT_FALSE(w.isMaximized()) << "the window system's state is not used";
    EXPECT_EQ(w.geometry(), this->available());
    EXPECT_EQ(max->text(), QStringLiteral("还原"));
    max->trigger();
    EXPECT_FALSE(this->frame().isMax());
    EXPECT_EQ(w.geometry(), kStart);
    EXPECT_EQ(max->text(), QStringLiteral("最大化"));

    // Maximising twice remembers the maximised geometry as the normal one.
    w.showMaximized();
    w.showMaximized();
    w.showNormal();
    EXPECT_EQ(w.geometry(), this->available());
    EXPECT_EQ(max->text(), QStringLiteral("最大化")) << "only the action's slot changes its text";
}

// A double click toggles only on a resizable window and only within the 36 px top band. y = 20 is
// inside that band and y = 150 is below it. The right button toggles as well as the left.
TYPED_TEST(FramelessWindowTest, DoubleClickOnTheTitleTogglesOnlyWhenResizable) {
    auto& w = this->window();
    w.setResizable(false);
    doubleClick(&w, QPoint(100, 20));
    EXPECT_FALSE(this->frame().isMax());

    w.setResizable(true);
    doubleClick(&w, QPoint(100, 20), Qt::RightButton);
    EXPECT_TRUE(this->frame().isMax());
    doubleClick(&w, QPoint(100, 20));
    EXPECT_FALSE(this->frame().isMax());
    EXPECT_EQ(w.geometry(), kStart);
    doubleClick(&w, QPoint(100, 150));
    EXPECT_FALSE(this->frame().isMax()) << "below the title";
}

// The drop button stays shown while at least one drop action remains. Removing a null action or
// one not added leaves the button as it is.
TYPED_TEST(FramelessWindowTest, DropActionsShowAndHideTheDropButton) {
    auto& w = this->window();
    QAction first(QStringLiteral("设置"), nullptr);
    QAction second(QStringLiteral("关于"), nullptr);
    w.addDropAction(&first);
    w.addDropAction(&second);
    EXPECT_TRUE(w.dropButton()->isVisible());
    w.removeDropAction(nullptr);
    w.removeDropAction(&first);
    EXPECT_TRUE(w.dropButton()->isVisible());
    w.removeDropAction(&second);
    EXPECT_FALSE(w.dropButton()->isVisible());
    w.addDropAction(&first);
    EXPECT_TRUE(w.dropButton()->isVisible());
    w.addDropSeparator();
    // One action plus the separator makes 2.
    EXPECT_EQ(w.dropButton()->actions().size(), 2);
    EXPECT_TRUE(w.dropButton()->actions().last()->isSeparator());
}

// The icon button is shown only for a non-null icon.
TYPED_TEST(FramelessWindowTest, WindowIconButtonFollowsTheIcon) {
    auto& w = this->window();
    w.setWinIcon(QIcon(QStringLiteral(":/img/img/win/logo.png")));
    EXPECT_TRUE(w.winIconButton()->isVisible());
    w.setWinIcon(QIcon());
    EXPECT_FALSE(w.winIconButton()->isVisible());
}

TYPED_TEST(FramelessWindowTest, CloseButtonClosesTheWindow) {
    auto& w = this->window();
    this->frame().closeButton()->click();
    EXPECT_FALSE(w.isVisible());
}

// What only the dialog does.
class MDialogTest : public FramelessWindowTest<MDialog> {};

// A freshly built dialog, never shown, gives the defaults: not resizable, all three system buttons
// on, drop button hidden, 200 x 100.
TEST_F(MDialogTest, StartsNotResizable) {
    MDialog fresh;
    EXPECT_FALSE(fresh.isResizable());
    EXPECT_TRUE(fresh.isMinVisible() && fresh.isMaxVisible() && fresh.isCloseVisible());
    EXPECT_TRUE(fresh.dropButton()->isHidden());
    EXPECT_EQ(fresh.size(), QSize(200, 100));
}

// Corners get diagonal cursors, edges get horizontal or vertical ones, and the inside gets an
// arrow. This holds only while the dialog is resizable.
TEST_F(MDialogTest, CursorFollowsTheBorderOnlyWhenResizable) {
    struct Case {
        QPoint pos;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {{399, 299}, Qt::SizeFDiagCursor}, {{0, 0}, Qt::SizeFDiagCursor},  {{399, 0}, Qt::SizeBDiagCursor},
        {{0, 299}, Qt::SizeBDiagCursor},   {{399, 150}, Qt::SizeHorCursor}, {{0, 150}, Qt::SizeHorCursor},
        {{200, 299}, Qt::SizeVerCursor},   {{200, 0}, Qt::SizeVerCursor},   {{200, 150}, Qt::ArrowCursor},
    };
    MDialog& w = window();
    w.setResizable(true);
    for (const Case& c : cases) {
        hover(&w, c.pos);
        EXPECT_EQ(w.cursor().shape(), c.shape) << c.pos.x() << "," << c.pos.y();
    }
    // Once the dialog is not resizable, hovering leaves any cursor the code set, here WaitCursor.
    w.setCursor(Qt::WaitCursor);
    w.setResizable(false);
    hover(&w, QPoint(399, 299));
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor) << "not resizable: the cursor is left alone";
}

// Title widgets go into the title bar, right to left, starting left of the system buttons. Only
// widgets that are not hidden take room.
TEST_F(MDialogTest, TitleWidgetsTakePlaceOnlyWhileOnScreen) {
    MDialog& w = window();
    auto* first = new QToolButton;
    first->resize(24, 24);
    auto* second = new QLabel(QStringLiteral("标签"));
    second->resize(40, 20);
    w.addTitleWidget(first);
    w.addTitleWidget(second);
    EXPECT_EQ(first->parentWidget(), this->frame().titleBar());
    // Not shown yet: they take no place.
    EXPECT_EQ(this->frame().titleTextWidth(), 400 - 92);
    first->show();
    second->show();
    // The resize forces a relayout after the widgets are shown.
    w.resize(401, 300);
    QApplication::processEvents();
    // The first widget sits at 401 - 92 - 24 = 285. The 20-high label goes left of it and is
    // centred in the 34 title: y = 2 + (34 - 20) / 2 = 9.
    EXPECT_EQ(first->pos(), QPoint(401 - 92 - 24, 2)) << "the first added stands nearest the system buttons";
    EXPECT_EQ(second->pos(), QPoint(401 - 92 - 24 - 40, 2 + (34 - 20) / 2));
    EXPECT_EQ(this->frame().titleTextWidth(), 401 - 92 - 24 - 40);
}

// No fixture is used here, so the widget is added before the dialog's first show and must be
// placed by that show alone.
TEST(MDialogTitleTest, ATitleWidgetAddedBeforeTheFirstShowTakesItsPlaceWhenShown) {
    MDialog w;
    w.resize(400, 300);
    auto* button = new QToolButton;
    button->resize(30, 30);
    w.addTitleWidget(button);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(button->pos(), QPoint(400 - 92 - 30, 2)) << "not left at the corner until a resize";
}

// The drop button takes one 30 px slot left of the min button: 410 - 92 - 30 = 410 - 122 = 288. It
// pops up its menu on a plain click.
TEST_F(MDialogTest, DropButtonStandsLeftOfTheSystemButtonsWhenShown) {
    MDialog& w = window();
    QAction action(QStringLiteral("设置"), nullptr);
    w.addDropAction(&action);
    w.resize(410, 300);
    QApplication::processEvents();
    EXPECT_EQ(w.dropButton()->pos(), QPoint(410 - 122, 2));
    EXPECT_EQ(w.dropButton()->popupMode(), QToolButton::InstantPopup);
}

}  // namespace
