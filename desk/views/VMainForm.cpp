/*
 * Builds and runs the main window: an inner VMainContent holds one dock per panel, the panels are
 * wired to the accounts tree, and a title-bar menu switches the layout and the font size. Panels
 * are created first, then docks in the same index order, then the connections; the inner window
 * joins this widget's layout only when restoreUserLayout runs after login. Layouts move between
 * the user config and the inner window with version 0. closeEvent, showEvent and the destructor
 * share m_oShownLayout and m_oFloatingGone, so the saved layout is the one last seen on screen.
 */
#include "VMainForm.h"

#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VAccountView.h"
#include "VBanOpenView.h"
#include "VDispatcher.h"
#include "VDockWidget.h"
#include "VInvPstView.h"
#include "VMainContent.h"
#include "VMsgView.h"
#include "VOrderView.h"
#include "VPanel.h"
#include "VQryMoreRiskMsg.h"
#include "VQryMoreSettement.h"
#include "VQryMoreTrading.h"
#include "VQryMoreTransTrading.h"
#include "VSettlementView.h"
#include "VStateCube.h"
#include "VTdAcctView.h"
#include "VUserConfig.h"
#include "VUserMenu.h"
#include "VWaitOrderView.h"

#include <QAction>
#include <QCompleter>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

using D = VDockArrangement;

namespace {
// How long, in milliseconds, each message this window raises through MMsgDlg is given; 5000 is
// five seconds.
const int kMessageMilliseconds = 5000;
// The family every font rule names; mapFontFamily points it at an installed Chinese font when it
// is absent, with kLinuxFont preferred.
const char* const kWindowsFont = "微软雅黑";
const char* const kLinuxFont = "WenQuanYi Micro Hei";
} // namespace

VMainForm::VMainForm(QWidget* parent) : MWidget(parent)
{
    initForm();
}

VMainForm::~VMainForm()
{
    // Nothing is saved before restoreUserLayout ran, so an arrangement the user never saw cannot
    // replace the stored one; a layout held at close wins over the current state, since hiding the
    // floating panels has changed that state.
    if (m_bLayoutLoaded && !g_pUserConfig.isNull())
        g_pUserConfig->saveUserLayout(m_oShownLayout.isEmpty() ? m_pContent->saveState(0) : m_oShownLayout);
    delete m_pUserMenu;
    // Without a login the inner window never joined this window: it goes here.
    if (m_pContent->parent() != this)
        delete m_pContent;
    // The release order shows in the log.
    MLOG_INFO("VMainForm released");
}

void VMainForm::holdShownLayout()
{
    // Only the first call after a show takes a snapshot, and none while hidden, so the close that
    // hides floating docks cannot overwrite it.
    if (m_bLayoutLoaded && isVisible() && m_oShownLayout.isEmpty())
        m_oShownLayout = m_pContent->saveState(0);
}

void VMainForm::closeEvent(QCloseEvent* event)
{
    // Taken before the loop below hides the floating docks, so the held layout still has them
    // floating and visible.
    holdShownLayout();
    // A floating panel goes with its window, so that the close ends the
    // program and a lock hides it too; it comes back with the window.
    for (QDockWidget* dock : qAsConst(m_oDocks)) {
        if (dock->isFloating() && dock->isVisible()) {
            dock->hide();
            m_oFloatingGone << dock;
        }
    }
    QStringList failures;
    // Every panel is asked even after one fails, and all failures go into one message, one line
    // each.
    for (VPanel* panel : qAsConst(m_oPanels)) {
        const QString failure = panel->saveHeaderState();
        if (!failure.isEmpty())
            failures << failure;
    }
    // Closes itself: a close by signal must not wait for someone to answer.
    if (!failures.isEmpty())
        MMsgDlg::warning(failures.join('\n'), true, kMessageMilliseconds);
    MWidget::closeEvent(event);
}

void VMainForm::showEvent(QShowEvent* event)
{
    // Clearing the held layout makes the destructor fall back to the live state until the next
    // close.
    m_oShownLayout.clear();
    for (QDockWidget* dock : qAsConst(m_oFloatingGone))
        dock->show();
    m_oFloatingGone.clear();
    for (VPanel* panel : qAsConst(m_oPanels))
        panel->markHeaderStateUnsaved();
    MWidget::showEvent(event);
}

void VMainForm::initForm()
{
    setContentsMargins(0, 0, 0, 0);
    m_pContent = new VMainContent;
    connect(winIconButton(), SIGNAL(clicked()), this, SLOT(doShowUserMenu()));

    createPanels();
    m_oDocks.resize(D::DockCount);
    // Dock index i wraps m_oPanels[i], so createPanels must list one panel per Dock value, in the
    // enum's order.
    for (int dock = 0; dock < D::DockCount; ++dock)
        m_oDocks[dock] = D::createDock(D::Dock(dock), m_oPanels[dock], m_pContent);
    D::arrange(m_pContent, m_oDocks);
    m_pContent->setContentsMargins(0, 0, 0, 0);
    m_pContent->setDockNestingEnabled(true);

    connectPanels();
    m_pUserMenu = new VUserMenu(this);
    resize(1350, 800);
    createMainMenu();

    setStatusBarVisible(true);
    // The connection state display is added only when both the dispatcher and its state cube
    // exist.
    if (VDispatcher* dispatcher = VDispatcher::instance(); dispatcher != nullptr && dispatcher->stateCube() != nullptr)
        statusBar()->addWidget(dispatcher->stateCube(), 0);

    // The history panels offer the tree's account ids as they are typed.
    QCompleter* completer = m_pAccountView->completer();
    // The four history panels share this one completer object rather than each getting one of its
    // own.
    m_pQryMoreRiskMsg->setCompleter(completer);
    m_pQryMoreSettement->setCompleter(completer);
    m_pQryMoreTransTrading->setCompleter(completer);
    m_pQryMoreTrading->setCompleter(completer);
}

// Every panel is parented to the inner window, which deletes them with it; each pointer member is
// set in the same statement that fills m_oPanels.
void VMainForm::createPanels()
{
    // In the order of the docks.
    m_oPanels = {
        m_pAccountView = new VAccountView(m_pContent),
        m_pSettlementView = new VSettlementView(m_pContent),
        m_pMsgView = new VMsgView(m_pContent),
        m_pInvPstView = new VInvPstView(m_pContent),
        m_pOrderView = new VOrderView(m_pContent),
        m_pWaitOrderView = new VWaitOrderView(m_pContent),
        m_pBanOpenView = new VBanOpenView(m_pContent),
        m_pTdAcctView = new VTdAcctView(m_pContent),
        m_pQryMoreRiskMsg = new VQryMoreRiskMsg(m_pContent),
        m_pQryMoreSettement = new VQryMoreSettement(m_pContent),
        m_pQryMoreTransTrading = new VQryMoreTransTrading(m_pContent),
        m_pQryMoreTrading = new VQryMoreTrading(m_pContent),
    };
}

void VMainForm::connectPanels()
{
    // The panels that follow the account selection join here with the
    // accounts panel; the menu's connections are made with the menu.
    connect(m_pAccountView, SIGNAL(onCurrentAccountChange(QString)), m_pSettlementView,
            SLOT(doCurrentAccountChange(QString)));
    connect(m_pAccountView, SIGNAL(onCurrentAccountUpdate(QString)), m_pSettlementView,
            SLOT(doCurrentAccountUpdate(QString)));
    // The order and waiting-order panels receive a scope of two lambdas over the tree rather than
    // the tree itself.
    m_pOrderView->setAccountScope(accountScope());
    connect(m_pAccountView, SIGNAL(onCurrentAccountChange(QString)), m_pOrderView,
            SLOT(doCurrentAccountChange(QString)));
    m_pWaitOrderView->setAccountScope(accountScope());
    connect(m_pAccountView, SIGNAL(onCurrentAccountChange(QString)), m_pWaitOrderView,
            SLOT(doCurrentAccountChange(QString)));
    // The lambdas capture the tree's raw pointer, so they are valid only while the accounts panel
    // lives; it and the panels holding them share the inner window as parent.
    const VAccountView* tree = m_pAccountView;
    m_pInvPstView->setAccountTree(
        {[tree] { return tree->currentAccount(); },
         [tree](const QString& account) { return tree->childAccounts(account); },
         [tree](const QString& account) { return tree->childAccountsByDepth(account); },
         [tree](const QString& account, const QString& ancestor) { return tree->isDescendant(account, ancestor); },
         [tree] { return tree->accounts().keys(); }});
    connect(m_pAccountView, SIGNAL(onCurrentAccountChange(QString)), m_pInvPstView,
            SLOT(doCurrentAccountChange(QString)));
    connect(m_pAccountView, SIGNAL(onCurrentAccountUpdate(QString)), m_pInvPstView,
            SLOT(doCurrentAccountUpdate(QString)));
    m_pTdAcctView->setAccountTree(
        {[tree] { return tree->currentAccount(); },
         [tree](const QString& account) { return tree->childAccounts(account); },
         [tree](const QString& account, const QString& ancestor) { return tree->isDescendant(account, ancestor); }});
    connect(m_pAccountView, SIGNAL(onCurrentAccountChange(QString)), m_pTdAcctView,
            SLOT(doCurrentAccountChange(QString)));
    connect(m_pAccountView, SIGNAL(onCurrentAccountUpdate(QString)), m_pTdAcctView,
            SLOT(doCurrentAccountUpdate(QString)));
    connect(m_pInvPstView, &VInvPstView::statistic, m_pTdAcctView, &VTdAcctView::doStatistic);
    connect(m_pAccountView, SIGNAL(onAcctChildCountChange(QString)), m_pTdAcctView,
            SLOT(doAcctChildCountChange(QString)));
}

VAccountScope VMainForm::accountScope() const
{
    const VAccountView* tree = m_pAccountView;
    return {[tree] { return tree->currentAccount(); },
            [tree](const QString& account, const QString& ancestor) { return tree->isDescendant(account, ancestor); }};
}

void VMainForm::connectMarketFeed(QObject* feed)
{
    m_pInvPstView->connectMarketFeed(feed);
}

void VMainForm::createMainMenu()
{
    // The main menu is parented to the button and each action to its submenu, so they are deleted
    // along with the button.
    m_pMenuButton = new QToolButton(this);
    m_pMenuButton->setObjectName("sysMenuDrop");
    addTitleWidget(m_pMenuButton);

    m_pMainMenu = new QMenu("main", m_pMenuButton);
    auto* layoutMenu = new QMenu("页面布局", m_pMainMenu);
    auto* fontMenu = new QMenu("字体大小", m_pMainMenu);
    auto* saveAction = new QAction("保存当前", layoutMenu);
    auto* defaultAction = new QAction("系统推荐", layoutMenu);
    auto* normalAction = new QAction("常规字体", fontMenu);
    auto* midAction = new QAction("中等字体 ", fontMenu);
    auto* bigAction = new QAction("超大字体", fontMenu);
    layoutMenu->addAction(saveAction);
    layoutMenu->addAction(defaultAction);
    fontMenu->addAction(normalAction);
    fontMenu->addAction(midAction);
    fontMenu->addAction(bigAction);
    m_pMainMenu->addMenu(layoutMenu);
    m_pMainMenu->addMenu(fontMenu);

    connect(saveAction, SIGNAL(triggered()), this, SLOT(saveLayout()));
    connect(defaultAction, SIGNAL(triggered()), this, SLOT(defLayout()));
    connect(normalAction, SIGNAL(triggered()), this, SLOT(useFontNormal()));
    connect(midAction, SIGNAL(triggered()), this, SLOT(useFontMid()));
    connect(bigAction, SIGNAL(triggered()), this, SLOT(useFontBig()));
    connect(m_pMenuButton, SIGNAL(clicked()), this, SLOT(showMainMenu()));
}

void VMainForm::loadSysData()
{
    restoreUserLayout();
    m_pMsgView->loadSysData();
}

void VMainForm::fitToScreen()
{
    // boundedTo shrinks width and height separately and never grows: 1350 x 800 on a free area of
    // 1280 x 760 becomes 1280 x 760, while a larger screen leaves the size unchanged.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()));
}

void VMainForm::restoreUserLayout()
{
    // The box is built only once, so a second call adds no second one; addWidget makes the inner
    // window a child of this one, which the destructor checks.
    if (layout() == nullptr) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(m_pContent);
    }
    // Set before the restore, so from here on the destructor and holdShownLayout treat the inner
    // window's state as worth saving.
    m_bLayoutLoaded = true;
    m_pContent->show();
    if (!g_pUserConfig.isNull())
        applyLayout(g_pUserConfig->userLayout());
}

void VMainForm::applyLayout(const QByteArray& layout)
{
    if (!layout.isEmpty())
        m_pContent->restoreState(layout, 0);
}

void VMainForm::addAccount(const QString& account)
{
    // The first account after start-up brings the one full order query.
    m_pOrderView->queryOnce();
    m_pQryMoreRiskMsg->addAccount(account);
    m_pQryMoreSettement->addAccount(account);
    m_pQryMoreTransTrading->addAccount(account);
    m_pQryMoreTrading->addAccount(account);
}

QObject* VMainForm::tdAcctPanel() const
{
    return m_pTdAcctView;
}

void VMainForm::removeAccount(const QString& account)
{
    m_pQryMoreRiskMsg->removeAccount(account);
    m_pQryMoreSettement->removeAccount(account);
    m_pQryMoreTransTrading->removeAccount(account);
    m_pQryMoreTrading->removeAccount(account);
    m_pTdAcctView->removeAccount(account);
}

void VMainForm::appendStyleSheet(const QString& rule)
{
    // Each call grows the sheet: choosing normal then big leaves both rules in it, and the later
    // 20px rule is the one that applies.
    qApp->setStyleSheet(qApp->styleSheet() + rule);
}

void VMainForm::mapFontFamily()
{
    QFontDatabase fonts;
    // An installed Windows family needs no substitute.
    if (fonts.families().contains(kWindowsFont))
        return;
    QStringList chinese = fonts.families(QFontDatabase::SimplifiedChinese);
    // kLinuxFont, when installed, is put first so it wins over the database's own order; its
    // duplicate further down the list is never read.
    if (chinese.contains(kLinuxFont))
        chinese.prepend(kLinuxFont);
    // With no Simplified Chinese family installed, no substitution is made.
    if (!chinese.isEmpty())
        QFont::insertSubstitution(kWindowsFont, chinese.first());
}

void VMainForm::doShowUserMenu()
{
    // Below the title bar's icon, its left edges in line.
    QWidget* icon = winIconButton();
    m_pUserMenu->move(icon->mapToGlobal(QPoint(0, icon->height())));
    m_pUserMenu->show();
}

void VMainForm::doShowErrMsg(const QString& message)
{
    MMsgDlg::error(message, true, kMessageMilliseconds);
}

void VMainForm::doShowInfoMsg(const QString& message)
{
    MMsgDlg::information(message, true, kMessageMilliseconds);
}

void VMainForm::saveLayout()
{
    if (!g_pUserConfig.isNull())
        g_pUserConfig->saveUserLayout(m_pContent->saveState(0));
}

void VMainForm::defLayout()
{
    // The recommended layout is only applied, not saved; the destructor stores whatever is then
    // shown at exit.
    if (!g_pUserConfig.isNull())
        applyLayout(g_pUserConfig->deftLayout());
}

void VMainForm::loadLayout() {}

void VMainForm::showMainMenu()
{
    // The button's bottom-left corner, mapped from this window to screen coordinates, places the
    // menu just below it.
    const QRect button = m_pMenuButton->geometry();
    m_pMainMenu->move(mapToGlobal(QPoint(button.left(), button.bottom())));
    m_pMainMenu->show();
}

void VMainForm::useFontNormal()
{
    appendStyleSheet("*{font-size:12px;font-family:\"微软雅黑\";}");
}

void VMainForm::useFontMid()
{
    appendStyleSheet("*{font-size:16px;font-family:\"微软雅黑\";}");
}

void VMainForm::useFontBig()
{
    appendStyleSheet("*{font-size:20px;font-family:\"微软雅黑\";}");
}

void VMainForm::onQryMoreMsg() {}

void VMainForm::onQryMoreSettlement() {}

void VMainForm::onQryMoreTrans() {}

void VMainForm::onQryMoreTrad() {}
