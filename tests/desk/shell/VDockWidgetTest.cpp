/*
 * Checks the docking shell: a VDockWidget inside a VMainContent host, its VDockTitleBar with its
 * named tool buttons, and the class names that the shell widgets report. The fixture builds and
 * shows a host with one docked panel, and tests find title-bar buttons by object name through
 * titleButton. Some tests click the buttons and watch the dock, some call the title bar's slots
 * directly, and some add widgets to the title bar. The last two tests build their widgets on the
 * stack without the fixture.
 */
#include "VDockTitleBar.h"
#include "VDockWidget.h"
#include "VMainContent.h"
#include "VPanel.h"
#include "WidgetTestEnv.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

#include <memory>

namespace {

class VDockWidgetTest : public ::testing::Test {
protected:
    // Builds the host first so that the dock can be parented to it, gives the dock a VPanel body,
    // docks it on the left, then shows the host and processes events so that isVisible reports
    // real on-screen state.
    void SetUp() override {
        m_pHost = std::make_unique<VMainContent>();
        m_pDock = new VDockWidget(QStringLiteral("持仓列表"), m_pHost.get());
        m_pDock->setWidget(new VPanel);
        m_pHost->addDockWidget(Qt::LeftDockWidgetArea, m_pDock);
        m_pHost->resize(600, 400);
        m_pHost->show();
        QApplication::processEvents();
    }

    // Searches the whole title bar subtree by object name and returns null when no button has that
    // name, which is why the first test asserts non-null before using one.
    QToolButton* titleButton(const char* name) const {
        return m_pDock->titleBar()->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    // Owns the host window; the dock is its child and is destroyed with it, so the dock pointer is
    // left raw.
    std::unique_ptr<VMainContent> m_pHost;
    VDockWidget* m_pDock = nullptr;
};

TEST_F(VDockWidgetTest, NewDockShowsItsTitleAndButtons) {
    VDockTitleBar* bar = m_pDock->titleBar();
    EXPECT_EQ(m_pDock->titleBarWidget(), bar);
    EXPECT_EQ(bar->objectName(), QStringLiteral("dockTitleBar"));
    EXPECT_EQ(bar->title(), QStringLiteral("持仓列表"));
    struct Case {
        const char* name;
        bool visible;
        const char* tip;
    };
    // The dock, float and hide buttons start visible with tooltips, while the custom menu button
    // starts hidden with an empty tooltip.
    const Case cases[] = {
        {"btnDockDock", true, "嵌入"},
        {"btnDockFloat", true, "浮动"},
        {"btnDockHide", true, "隐藏"},
        {"btnCustomMenu", false, ""},
    };
    for (const Case& c : cases) {
        QToolButton* b = titleButton(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->isVisible(), c.visible) << c.name;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.tip)) << c.name;
        EXPECT_TRUE(b->autoRaise());
    }
    // The menu button opens its menu on press rather than needing a separate arrow.
    EXPECT_EQ(titleButton("btnCustomMenu")->popupMode(), QToolButton::InstantPopup);
}

// Runs the float, dock, hide, show cycle in that order; the dock has to be docked again before the
// hide test so that hiding acts on the docked widget, and showing it again must also restore the
// title bar and its hide button.
TEST_F(VDockWidgetTest, FloatDockAndHideButtonsActOnTheDock) {
    titleButton("btnDockFloat")->click();
    EXPECT_TRUE(m_pDock->isFloating());
    EXPECT_TRUE(m_pDock->titleBar()->isVisible());

    titleButton("btnDockDock")->click();
    EXPECT_FALSE(m_pDock->isFloating());

    titleButton("btnDockHide")->click();
    EXPECT_FALSE(m_pDock->isVisible());
    m_pDock->show();
    QApplication::processEvents();
    EXPECT_TRUE(m_pDock->isVisible());
    EXPECT_TRUE(m_pDock->titleBar()->isVisible()) << "the title bar comes back with the dock";
    EXPECT_TRUE(titleButton("btnDockHide")->isVisible());
}

TEST_F(VDockWidgetTest, TopLevelAndFeatureSlotsShowTheMatchingButtons) {
    VDockTitleBar* bar = m_pDock->titleBar();
    // A top-level (floating) dock offers only the button that docks it back, and a docked one
    // offers only the float button.
    bar->onTopLevelChanged(true);
    EXPECT_TRUE(titleButton("btnDockDock")->isVisible());
    EXPECT_FALSE(titleButton("btnDockFloat")->isVisible());
    bar->onTopLevelChanged(false);
    EXPECT_FALSE(titleButton("btnDockDock")->isVisible());
    EXPECT_TRUE(titleButton("btnDockFloat")->isVisible());

    struct Case {
        QDockWidget::DockWidgetFeatures features;
        bool hide, floatAndDock;
    };
    // The hide button follows the Closable feature alone, and the float and dock buttons both
    // follow Floatable, so NoDockWidgetFeatures hides all three.
    const Case cases[] = {
        {QDockWidget::DockWidgetClosable, true, false},
        {QDockWidget::DockWidgetFloatable, false, true},
        {QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable, true, true},
        {QDockWidget::NoDockWidgetFeatures, false, false},
    };
    for (const Case& c : cases) {
        bar->onFeaturesChanged(c.features);
        EXPECT_EQ(titleButton("btnDockHide")->isVisible(), c.hide);
        EXPECT_EQ(titleButton("btnDockFloat")->isVisible(), c.floatAndDock);
        EXPECT_EQ(titleButton("btnDockDock")->isVisible(), c.floatAndDock);
    }
}

TEST_F(VDockWidgetTest, TitleButtonsAndWidgetsFromTheDock) {
    // One call hides all three standard buttons together.
    m_pDock->setTitleButtonsVisible(false);
    for (const char* name : {"btnDockDock", "btnDockFloat", "btnDockHide"})
        EXPECT_FALSE(titleButton(name)->isVisible()) << name;
    auto* extra = new QLabel(QStringLiteral("合计"));
    // The extra label must end up under the title bar and be shown after events run, even though
    // it was created without a parent.
    m_pDock->addTitleWidget(extra);
    QApplication::processEvents();
    EXPECT_TRUE(m_pDock->titleBar()->isAncestorOf(extra));
    EXPECT_TRUE(extra->isVisible());
}

TEST(VDockTitleBarTest, TakesTheTitleOfItsDock) {
    QDockWidget dock(QStringLiteral("风险消息"));
    // A bar built with a QDockWidget parent takes that dock's window title; a parentless bar has
    // an empty title until setTitle is called.
    VDockTitleBar bar(&dock);
    EXPECT_EQ(bar.title(), QStringLiteral("风险消息"));
    VDockTitleBar loose;
    EXPECT_TRUE(loose.title().isEmpty());
    loose.setTitle(QStringLiteral("委托"));
    EXPECT_EQ(loose.title(), QStringLiteral("委托"));
}

// The style sheet and qobject_cast find these classes by name.
TEST(ShellClassNamesTest, EveryWidgetCarriesItsClassName) {
    // Each className check passes only when the class has its own meta-object, and VPanel must
    // also inherit QFrame.
    VMainContent content;
    VPanel panel;
    VDockWidget dock(QStringLiteral("账户"));
    EXPECT_STREQ(content.metaObject()->className(), "VMainContent");
    EXPECT_STREQ(panel.metaObject()->className(), "VPanel");
    EXPECT_STREQ(dock.metaObject()->className(), "VDockWidget");
    EXPECT_STREQ(dock.titleBar()->metaObject()->className(), "VDockTitleBar");
    EXPECT_TRUE(panel.inherits("QFrame"));
}

}  // namespace
