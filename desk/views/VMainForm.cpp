#include "VMainForm.h"

#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VDispatcher.h"
#include "VDockWidget.h"
#include "VMainContent.h"
#include "VPanel.h"
#include "VSettlementView.h"
#include "VStateCube.h"
#include "VTdAcctView.h"
#include "VUserConfig.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

using D = VDockArrangement;

namespace {
const int kMessageMilliseconds = 5000;
const char* const kWindowsFont = "微软雅黑";
const char* const kLinuxFont = "WenQuanYi Micro Hei";
} // namespace

VMainForm::VMainForm(QWidget* parent) : MWidget(parent)
{
    initForm();
}

VMainForm::~VMainForm()
{
    if (m_bLayoutLoaded && !g_pUserConfig.isNull())
        g_pUserConfig->saveUserLayout(m_pContent->saveState(0));
    // Without a login the inner window never joined this window: it goes here.
    if (m_pContent->parent() != this)
        delete m_pContent;
    // The release order shows in the log.
    MLOG_INFO("VMainForm released");
}

void VMainForm::initForm()
{
    setContentsMargins(0, 0, 0, 0);
    m_pContent = new VMainContent;
    connect(winIconButton(), SIGNAL(clicked()), this, SLOT(doShowUserMenu()));

    createPanels();
    m_oDocks.resize(D::DockCount);
    for (int dock = 0; dock < D::DockCount; ++dock)
        m_oDocks[dock] = D::createDock(D::Dock(dock), m_oPanels[dock], m_pContent);
    D::arrange(m_pContent, m_oDocks);
    m_pContent->setContentsMargins(0, 0, 0, 0);
    m_pContent->setDockNestingEnabled(true);

    connectPanels();
    resize(1350, 800);
    createMainMenu();

    setStatusBarVisible(true);
    if (VDispatcher* dispatcher = VDispatcher::instance(); dispatcher != nullptr && dispatcher->stateCube() != nullptr)
        statusBar()->addWidget(dispatcher->stateCube(), 0);
}

void VMainForm::createPanels()
{
    // In the order of the docks; the empty panels stand in for the panels
    // still to be built.
    m_oPanels = {
        new VPanel(m_pContent), // accounts
        m_pSettlementView = new VSettlementView(m_pContent),
        new VPanel(m_pContent), // risk messages
        new VPanel(m_pContent), // positions
        new VPanel(m_pContent), // orders
        new VPanel(m_pContent), // waiting orders
        new VPanel(m_pContent), // ban-open accounts
        m_pTdAcctView = new VTdAcctView(m_pContent),
        new VPanel(m_pContent), // risk-message history
        new VPanel(m_pContent), // settlement history
        new VPanel(m_pContent), // transfer history
        new VPanel(m_pContent), // trade history
    };
}

void VMainForm::connectPanels()
{
    // The panels that follow the account selection join here with the
    // accounts panel; the menu's connections are made with the menu.
}

void VMainForm::createMainMenu()
{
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
}

void VMainForm::restoreUserLayout()
{
    if (layout() == nullptr) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(m_pContent);
    }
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

void VMainForm::addAccount(const QString&)
{
    // The orders panel's first query, then the four history panels, join
    // here with those panels.
}

QObject* VMainForm::tdAcctPanel() const
{
    return m_pTdAcctView;
}

void VMainForm::removeAccount(const QString& account)
{
    // The four history panels join here with them, before the funds panel.
    m_pTdAcctView->removeAccount(account);
}

void VMainForm::appendStyleSheet(const QString& rule)
{
    qApp->setStyleSheet(qApp->styleSheet() + rule);
}

void VMainForm::mapFontFamily()
{
    QFontDatabase fonts;
    if (fonts.families().contains(kWindowsFont))
        return;
    QStringList chinese = fonts.families(QFontDatabase::SimplifiedChinese);
    if (chinese.contains(kLinuxFont))
        chinese.prepend(kLinuxFont);
    if (!chinese.isEmpty())
        QFont::insertSubstitution(kWindowsFont, chinese.first());
}

void VMainForm::doShowUserMenu() {}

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
    if (!g_pUserConfig.isNull())
        applyLayout(g_pUserConfig->deftLayout());
}

void VMainForm::loadLayout() {}

void VMainForm::showMainMenu()
{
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
