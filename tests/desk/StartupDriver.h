#pragma once

#include "DeleyedHDThread.h"
#include "VBZMarketThread.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VLoginForm.h"
#include "VMainForm.h"
#include "VStateCube.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

// The start-up's steps that build the program, up to the login dialog.
inline const QStringList kBuildSteps = {
    "风控系统启动...", "设置dump文件...", "应用样式表...", "创建框架调度器...",
    "创建状态消息显示...", "检查更新...", "创建登录对话框...", "创建系统业务API...",
    "创建系统业务回调...", "创建系统主窗口...", "启动框架调度器..."};
// The release's own debug lines, and the order in which it deletes the
// seven top-level objects.
inline const QStringList kReleaseSteps = {
    "..........释放资源开始.............", "正在关闭邮件系统...", "..........释放资源完成............."};
inline const QStringList kReleaseOrder = {
    "VStateCube", "VBZMarketThread", "VLoginForm", "VMainForm", "VBZRisk", "VBZRiskRsp", "DeleyedHDThread"};

// Plays the user of a start-up: waits until the login dialog runs modally,
// watches the seven top-level objects from then on, and acts. Gives up after
// two minutes so that a hanging start-up ends the test: far above the few
// seconds of a start-up under the sanitizers on a loaded machine.
class StartupDriver final : public QObject
{
public:
    using Action = std::function<void(StartupDriver&)>;

    explicit StartupDriver(Action atLogin, Action atMainWindow = {})
        : m_oAtLogin(std::move(atLogin)), m_oAtMainWindow(std::move(atMainWindow))
    {
        m_oClock.start();
        connect(&m_oTimer, &QTimer::timeout, this, &StartupDriver::poll);
        m_oTimer.start(10);
        // The first events are processed while the login dialog shows its
        // start-up message, before the rest is built.
        connect(&m_oStartupTimer, &QTimer::timeout, this, &StartupDriver::catchStartup);
        m_oStartupTimer.start(0);
    }

    // The login dialog as it was first seen, in its start-up state.
    QString startupMessage;
    bool startupInputVisible = true;
    QImage startupImage;

    QStringList destroyed;
    bool marketRunning = false;    // at the main window
    bool delayedRunning = false;   // at the main window
    std::atomic<bool> marketEverStarted{false};
    std::atomic<bool> delayedEverStarted{false};
    bool delayedRunningWhenRiskWent = true;
    bool timedOut = false;

    VDispatcher* dispatcher() const { return VDispatcher::instance(); }

    void login(const QString& user, const QString& password)
    {
        VLoginForm* form = dispatcher()->loginForm();
        // The saved login of the name fills the password: typed after it.
        form->findChild<QComboBox*>("leUser")->setEditText(user);
        form->findChild<QLineEdit*>("lePwd")->setText(password);
        form->findChild<QPushButton*>("btnLogin")->click();
    }

private:
    static constexpr qint64 kGiveUpMs = 120000;

    void watch()
    {
        VDispatcher* d = dispatcher();
        m_pDelayed = d->delayedThread();
        m_pMarket = d->mainForm()->findChild<VBZMarketThread*>();
        const std::pair<QObject*, QString> objects[] = {
            {d->stateCube(), "VStateCube"}, {m_pMarket, "VBZMarketThread"},
            {d->loginForm(), "VLoginForm"}, {d->mainForm(), "VMainForm"},
            {d->bzRisk(), "VBZRisk"}, {d->bzRiskRsp(), "VBZRiskRsp"},
            {m_pDelayed, "DeleyedHDThread"}};
        connect(m_pMarket, &QThread::started, this, [this] { marketEverStarted = true; }, Qt::DirectConnection);
        connect(m_pDelayed, &QThread::started, this, [this] { delayedEverStarted = true; }, Qt::DirectConnection);
        for (const auto& [object, name] : objects) {
            const QString label = name;
            connect(object, &QObject::destroyed, this, [this, label] {
                destroyed << label;
                if (label == "VBZRisk")
                    delayedRunningWhenRiskWent = m_pDelayed->isRunning();
            });
        }
    }

    void catchStartup()
    {
        VDispatcher* d = dispatcher();
        VLoginForm* form = d != nullptr ? d->loginForm() : nullptr;
        if (form == nullptr || !form->isVisible())
            return;
        m_oStartupTimer.stop();
        startupMessage = form->findChild<QLabel*>("lbMsg")->text();
        startupInputVisible = form->findChild<QWidget*>("loginArea")->isVisible();
        startupImage = form->grab().toImage();
    }

    void poll()
    {
        if (m_oClock.elapsed() > kGiveUpMs) {
            timedOut = true;
            m_oTimer.stop();
            QCoreApplication::exit(99);
            return;
        }
        VDispatcher* d = dispatcher();
        if (d == nullptr || QThread::currentThread()->loopLevel() < 1)
            return;
        if (m_iStage == 0 && d->loginForm() != nullptr && d->loginForm()->isVisible()) {
            m_iStage = 1;
            watch();
            m_oAtLogin(*this);
        } else if (m_iStage == 1 && m_oAtMainWindow && d->mainForm() != nullptr && d->mainForm()->isVisible()) {
            m_iStage = 2;
            marketRunning = m_pMarket->isRunning();
            delayedRunning = m_pDelayed->isRunning();
            m_oAtMainWindow(*this);
        }
    }

    Action m_oAtLogin;
    Action m_oAtMainWindow;
    QTimer m_oTimer;
    QTimer m_oStartupTimer;
    QElapsedTimer m_oClock;
    int m_iStage = 0;
    DeleyedHDThread* m_pDelayed = nullptr;
    VBZMarketThread* m_pMarket = nullptr;
};
