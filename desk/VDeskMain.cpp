#include "VDeskMain.h"

#include "CrashDump.h"
#include "CtpMarket.h"
#include "DeleyedHDThread.h"
#include "ExitGuard.h"
#include "ICheckUpdate.h"
#include "LoadingDialog.h"
#include "MFunctions.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VApplication.h"
#include "VBZMarketThread.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VCloseSignals.h"
#include "VConfig.h"
#include "VDispatcher.h"
#include "VLockWidget.h"
#include "VLoginForm.h"
#include "VMainForm.h"
#include "VMenuItem.h"
#include "VSendEmailList.h"
#include "VSettingsReread.h"
#include "VStateCube.h"
#include "VUserConfig.h"
#include "VUserMenu.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace {
const char* const kStyleSheet = ":/img/style/kuno_tollen_desk.qss";
const char* const kWindowIcon = "../config/win_icon.ico";
// How long the close waits for another program's hold on what it has to
// save. Shorter than the start-up check's wait: with a box before it (header
// states) and one after, the close stays within a close signal's grace.
constexpr int kKeptSaveWaitMs = 3000;
constexpr int kKeptRetryMs = 200;
constexpr int kKeptMessageMs = 5000;
constexpr int kWakeMs = 20;
// Turns the events until done. A close signal's exit has ended every event
// loop for good (a new one returns at once), so the close turns them itself.
void turnEventsUntil(const std::function<bool()>& done, QEventLoop::ProcessEventsFlags flags)
{
    QTimer wake;   // the wait for events ends at least this often
    wake.start(kWakeMs);
    while (!done())
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
}
} // namespace

void VDeskMain::step(const QString& text, int line)
{
    m_oSteps << text;
    MLogMgr::instance()->outDebug(text, "main", Q_FUNC_INFO, line);
}

int VDeskMain::run(VApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QCoreApplication::setApplicationName(kProduct);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (QFile::exists(kWindowIcon)) {
        const QIcon icon(kWindowIcon);
        if (!icon.isNull())
            QApplication::setWindowIcon(icon);
    }

    // Made before the guard, so that it still holds during the release.
    VCloseSignals closeSignals;
    ExitGuard guard([this] { releaseResources(); });
    const int result = runUntilClose(app, closeSignals);
    // Every way out passes here, while the windows that hold it still stand.
    saveKeptChoices();
    return result;
}

int VDeskMain::runUntilClose(VApplication& app, VCloseSignals& closeSignals)
{
    MLogMgr::instance();
    m_bLogStarted = true;
    step("风控系统启动...", __LINE__);
    app.loadQtTranslations();

    CrashDump::install(kProduct, kBuild);
    step("设置dump文件...", __LINE__);

    QFile style(kStyleSheet);
    if (!style.open(QIODevice::ReadOnly)) {
        MLogMgr::instance()->outError("应用样式表出错...", "main", Q_FUNC_INFO, __LINE__);
        return 0;
    }
    // The style sheet is stored as GBK text.
    app.setStyleSheet(fromGbk(style.readAll()));
    style.close();
    VMainForm::mapFontFamily();
    step("应用样式表...", __LINE__);

    // Before anything reads a setting.
    if (!g_pConfig.isNull())
        for (const QString& notice : g_pConfig->repairDatabases())
            MMsgDlg::warning(notice, false, 0);
    // A close signal read while a step waited on the user (a box, the login
    // dialog, the secret store) ends only that wait: start-up asks after each.
    if (closeSignals.closeRequested())
        return 0;

    VDispatcher* dispatcher = VDispatcher::instance();
    m_pDispatcher = dispatcher;
    step("创建框架调度器...", __LINE__);

    m_pStateCube = new VStateCube;
    dispatcher->setStateCube(m_pStateCube);
    step("创建状态消息显示...", __LINE__);

    m_pDelayedThread = new DeleyedHDThread;
    dispatcher->setDelayedThread(m_pDelayedThread);
    step("检查更新...", __LINE__);
    // Only starts the check; the answer comes on the event loop. The object
    // belongs to pakrenew and is never freed.
    ICheckUpdate* checkUpdate = ICheckUpdate::Create();
    checkUpdate->setVersion(kVersion);
    const QString updateUrl = g_pUserConfig.isNull() ? QString() : g_pUserConfig->updateUrl();
    checkUpdate->setUpdateUrl(updateUrl.toUtf8().constData());
    checkUpdate->checkUpdate();

    m_pLoginForm = new VLoginForm;
    dispatcher->setLoginForm(m_pLoginForm);
    m_pLoginForm->setStartupState();
    step("创建登录对话框...", __LINE__);

    m_pBZRisk = new VBZRisk;
    dispatcher->setBZRisk(m_pBZRisk);
    step("创建系统业务API...", __LINE__);

    m_pBZRiskRsp = new VBZRiskRsp;
    dispatcher->setBZRiskRsp(m_pBZRiskRsp);
    step("创建系统业务回调...", __LINE__);

    m_pMainForm = new VMainForm;
    dispatcher->setMainForm(m_pMainForm);
    // The layout the user sees, before the signal's close takes a floating panel.
    closeSignals.setBeforeClose([this] {
        if (m_pMainForm != nullptr)
            m_pMainForm->holdShownLayout();
    });
    step("创建系统主窗口...", __LINE__);

    dispatcher->setCtpMarket(CtpMarket::instance());
    dispatcher->start();
    step("启动框架调度器...", __LINE__);

    m_pMarketThread = new VBZMarketThread(m_pMainForm);
    m_pMarketThread->init();

    m_pLoginForm->setIdleState();
    if (m_pLoginForm->exec() == 0 || closeSignals.closeRequested())
        return 0;

    step("登陆成功...", __LINE__);
    // The switches come from the settings object made before main.
    VSettingsReread::readNow(m_pMainForm, [] { return MLogMgr::instance()->loadSysData(); });
    m_pLoginForm->setBusyState();
    step("加载系统数据...", __LINE__);

    m_pMainForm->loadSysData();
    m_pMainForm->setWindowTitle(m_pBZRisk->loginUser().user);
    m_pMainForm->fitToScreen();
    m_pMainForm->show();
    step("加载主窗口数据...", __LINE__);

    // Lives until the event loop ends; the registry and the application forget it then.
    VLockWidget lockWidget(m_pMainForm);
    dispatcher->setLockWidget(&lockWidget);
    app.setLockWidget(&lockWidget);
    lockWidget.startIdleTimer();
    step("初始化锁屏...", __LINE__);

    m_pLoginForm->close();
    step("关闭加载窗口...", __LINE__);

    VSettingsReread::readNow(m_pMainForm, [] { return VSendEmailList::start(); });
    step("正在初始化邮件系统...", __LINE__);

    int result = 0;
    if (!closeSignals.closeRequested()) {
        m_pMarketThread->start();
        m_pDelayedThread->start();
        result = app.exec();
    }
    dispatcher->setLockWidget(nullptr);
    app.setLockWidget(nullptr);
    return result;
}

void VDeskMain::saveKeptChoices()
{
    // What another program's hold kept from its file, and how to store it.
    struct Kept
    {
        QString what;
        std::function<bool()> store;
    };
    std::vector<Kept> kept;
    if (m_pMainForm != nullptr && m_pMainForm->userMenu() != nullptr)
        for (VMenuItem* item : m_pMainForm->userMenu()->findChildren<VMenuItem*>())
            if (item->hasKept())
                kept.push_back({QStringLiteral("用户菜单的\"%1\"").arg(item->text()), [item] { return item->storeKept(); }});
    if (!g_pUserConfig.isNull() && !g_pUserConfig->keptLogins().isEmpty())
        kept.push_back({QStringLiteral("保存的登录用户:%1").arg(g_pUserConfig->keptLogins().join(QStringLiteral(","))),
                        [] { return g_pUserConfig.isNull() || g_pUserConfig->saveKeptLogins(); }});
    const auto storeAll = [&kept] {
        kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Kept& k) { return k.store(); }), kept.end());
    };
    const auto whats = [&kept] {
        QStringList names;
        for (const Kept& k : kept)
            names << k.what;
        return names;
    };
    storeAll();
    if (kept.empty())
        return;

    // The hold may end any moment: a short wait, with the desk saying why.
    MLogMgr::instance()->outInfo(QStringLiteral("文件被其他程序占用,关闭前等待保存:%1").arg(whats().join(';')), "main",
                                 Q_FUNC_INFO, __LINE__);
    // Neither window quits the application again as it closes.
    LoadingDialog saying;
    saying.setAttribute(Qt::WA_QuitOnClose, false);
    saying.setObjectName(QStringLiteral("closeSaving"));
    saying.setWindowTitle(QStringLiteral("正在保存"));
    saying.setText(QStringLiteral("正在保存设置..."));
    saying.show();
    const QDeadlineTimer deadline(kKeptSaveWaitMs);
    while (!kept.empty() && !deadline.hasExpired()) {
        const QDeadlineTimer pause(std::min<qint64>(kKeptRetryMs, deadline.remainingTime()));
        turnEventsUntil([&pause] { return pause.hasExpired(); }, QEventLoop::ExcludeUserInputEvents);
        storeAll();
    }
    saying.close();
    if (kept.empty()) {
        MLogMgr::instance()->outInfo(QStringLiteral("占用解除,关闭前已保存"), "main", Q_FUNC_INFO, __LINE__);
        return;
    }
    const QStringList lost = whats();
    MLogMgr::instance()->outError(QStringLiteral("文件仍被其他程序占用,关闭时未能保存:%1").arg(lost.join(';')), "main",
                                  Q_FUNC_INFO, __LINE__);
    // Closes itself: a close by signal must not wait for someone to answer.
    MMsgDlg box;
    box.setMessage(QStringLiteral("文件仍被其他程序占用,以下选择未能保存:\n%1").arg(lost.join('\n')), QString(),
                   QStringLiteral("警告"), MMsgDlg::Ok, MMsgDlg::Cancel, MMsgDlg::Ok, true, kKeptMessageMs, false,
                   MMsgDlg::Warning);
    box.setAttribute(Qt::WA_QuitOnClose, false);
    box.setModal(true);
    box.show();
    const QDeadlineTimer shown(kKeptMessageMs + kKeptRetryMs);
    turnEventsUntil([&] { return !box.isVisible() || shown.hasExpired(); }, QEventLoop::AllEvents);
}

void VDeskMain::releaseResources()
{
    if (m_bLogStarted)
        step("..........释放资源开始.............", __LINE__);

    // Intake first: nothing may feed the objects about to go. Other threads
    // stop reaching the registry, the market cycle ends, then the
    // delayed-task thread is stopped and joined, so that none of its tasks
    // runs against the objects deleted below.
    VDispatcher::beginShutdown();
    if (m_pMarketThread != nullptr)
        m_pMarketThread->stop();
    if (m_pDelayedThread != nullptr) {
        m_pDelayedThread->stop();
        MLogMgr::instance()->outInfo("延时任务线程已停止", "main", Q_FUNC_INFO, __LINE__);
    }

    // The registry forgets each object before it goes, so a late lookup finds nothing.
    if (m_pDispatcher != nullptr) {
        m_pDispatcher->setStateCube(nullptr);
        m_pDispatcher->setLoginForm(nullptr);
        m_pDispatcher->setMainForm(nullptr);
        m_pDispatcher->setBZRisk(nullptr);
        m_pDispatcher->setBZRiskRsp(nullptr);
        m_pDispatcher->setDelayedThread(nullptr);
        m_pDispatcher->setCtpMarket(nullptr);
    }
    delete m_pStateCube;
    m_pStateCube = nullptr;
    delete m_pMarketThread;
    m_pMarketThread = nullptr;
    delete m_pLoginForm;
    m_pLoginForm = nullptr;
    delete m_pMainForm;
    m_pMainForm = nullptr;
    delete m_pBZRisk;
    m_pBZRisk = nullptr;
    delete m_pBZRiskRsp;
    m_pBZRiskRsp = nullptr;
    delete m_pDelayedThread;
    m_pDelayedThread = nullptr;

    if (m_pDispatcher != nullptr)
        VDispatcher::release();
    m_pDispatcher = nullptr;

    // Waits a little for the mail in hand, then cuts it short and joins.
    VSendEmailList::stop();
    if (m_bLogStarted) {
        step("正在关闭邮件系统...", __LINE__);
        step("..........释放资源完成.............", __LINE__);
        MLogMgr::release();
    }
}
