// SIGTERM while start-up waits on the user ends the program as a close does:
// exit 0 and the release, without going on to what comes next. Built once per
// place it waits: the box of a settings file another program holds locked, the
// time after that box while the login dialog shows its start-up message and
// the rest is built on the defaults, the box of a damaged settings file, the
// login dialog, and the secret store asked for the mail password after the
// login (one that never answers, as a keyring waiting to be unlocked).

#include "LogTail.h"
#include "MMsgDlg.h"
#include "StartupDriver.h"
#include "StartupTestMain.h"
#include "VConfig.h"
#include "VDeskMain.h"

#if defined(TOLLEN_CLOSE_AT_LOCKED_BOX) || defined(TOLLEN_CLOSE_AFTER_LOCKED_BOX)
#include "SqliteLockHolder.h"
#elif defined(TOLLEN_CLOSE_AT_SECRET_WAIT)
#include "StartupServer.h"
#include "VLocalDb.h"
#include "VSecretStore.h"
#endif

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>

#include <csignal>

#if defined(TOLLEN_CLOSE_AT_LOCKED_BOX)
#define TOLLEN_CLOSE_TEST SigtermAtTheBoxOfALockedSettingsFileEndsStartUp
#elif defined(TOLLEN_CLOSE_AFTER_LOCKED_BOX)
#define TOLLEN_CLOSE_TEST SigtermAfterTheBoxOfALockedSettingsFileEndsStartUp
#elif defined(TOLLEN_CLOSE_AT_DAMAGED_BOX)
#define TOLLEN_CLOSE_TEST SigtermAtTheBoxOfADamagedSettingsFileEndsStartUp
#elif defined(TOLLEN_CLOSE_AT_SECRET_WAIT)
#define TOLLEN_CLOSE_TEST SigtermWhileTheSecretStoreIsAskedAfterTheLoginEndsStartUp
#else
#define TOLLEN_CLOSE_TEST SigtermAtTheLoginDialogEndsStartUp
#endif

#if defined(TOLLEN_CLOSE_AT_LOCKED_BOX) || defined(TOLLEN_CLOSE_AT_DAMAGED_BOX)
#define TOLLEN_CLOSE_AT_BOX
#endif

namespace {
const QStringList kStepsBeforeTheBoxes = {"风控系统启动...", "设置dump文件...", "应用样式表..."};
} // namespace

TEST(Startup, TOLLEN_CLOSE_TEST)
{
    const QDir config(QCoreApplication::applicationDirPath() + "/../config");
    const QString file = config.filePath("localdb.db");
    // A program folder of its own: nothing of earlier runs (a saved login
    // would have the store asked before the login).
    for (const QString& left : config.entryList(QDir::Files))
        QFile::remove(config.filePath(left));
#if defined(TOLLEN_CLOSE_AT_LOCKED_BOX) || defined(TOLLEN_CLOSE_AFTER_LOCKED_BOX)
    ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/config/localdb.db", file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Held through the whole test, as by a program that goes on writing.
    SqliteLockHolder holder(file);
    ASSERT_TRUE(holder.held()) << holder.output().toStdString();
    g_pConfig->setCheckBusyTimeout(300);
    const QString boxStart = "设置文件localdb.db正被其他程序占用";
#elif defined(TOLLEN_CLOSE_AT_DAMAGED_BOX)
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, '\x5a'));
    }
    const QString boxStart = "设置文件localdb.db已损坏";
#elif defined(TOLLEN_CLOSE_AT_SECRET_WAIT)
    StartupServer riskServer;
    {
        // Complete mail settings: the mail system asks the store for the password.
        VLocalDb db(QDir::current().relativeFilePath(config.path()));
        ASSERT_TRUE(db.open());
        db.setValue("Email", "Host", "127.0.0.1");
        db.setValue("Email", "Port", "2525");
        db.setValue("Email", "SendUser", "desk@example.com");
        db.setValue("Email", "RecvUser", "ops@example.com");
        db.close();
    }
    // The signal comes during the wait, however late a loaded machine gets to it.
    VSecretStore::setTimeout(120000);
#endif

    LogTail log;
    // A box stays up until the signal closes it.
    QStringList boxes;
    QPointer<MMsgDlg> seen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget());
        if (box == nullptr || box == seen)
            return;
        seen = box;
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                boxes << label->text();
#ifdef TOLLEN_CLOSE_AT_BOX
        ::raise(SIGTERM);
#elif defined(TOLLEN_CLOSE_AFTER_LOCKED_BOX)
        box->done(0);
#endif
    });
    watcher.start(5);
#ifdef TOLLEN_CLOSE_AFTER_LOCKED_BOX
    // The box answered, the login dialog says "风控系统启动..." while the
    // main window is built on the defaults the box promised.
    QTimer afterTheBox;
    QString messageAtTheSignal;
    QObject::connect(&afterTheBox, &QTimer::timeout, [&] {
        VLoginForm* form = VDispatcher::instance()->loginForm();
        if (boxes.isEmpty() || form == nullptr || !form->isVisible())
            return;
        afterTheBox.stop();
        messageAtTheSignal = form->findChild<QLabel*>("lbMsg")->text();
        ::raise(SIGTERM);
    });
    afterTheBox.start(0);
#endif
    VDeskMain desk;
    bool loginShown = false;
    bool signalledBeforeTheMailStarted = false;
    StartupDriver driver(
        [&](StartupDriver& d) {
            loginShown = true;
#if defined(TOLLEN_CLOSE_AT_BOX) || defined(TOLLEN_CLOSE_AFTER_LOCKED_BOX)
            // Start-up should have ended at the box: end it here rather than at the bound.
            d.dispatcher()->loginForm()->reject();
#elif defined(TOLLEN_CLOSE_AT_SECRET_WAIT)
            d.login("风控员01", "pw");
#else
            (void)d;
            ::raise(SIGTERM);
#endif
        },
        [&](StartupDriver&) {
            // The first event loop after the main window shows is the store's wait.
            signalledBeforeTheMailStarted = !desk.steps().contains("正在初始化邮件系统...");
            ::raise(SIGTERM);
        });
    const int result = desk.run(*static_cast<VApplication*>(qApp));

    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log.texts("INFO ").filter(QRegularExpression("^收到信号15\\(.*\\),按关闭窗口退出$")).size(), 1)
        << log.lines().join('\n').toStdString();
#if defined(TOLLEN_CLOSE_AT_BOX)
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.front().startsWith(boxStart)) << boxes.front().toStdString();
    EXPECT_FALSE(loginShown);
    // Nothing past the boxes was built. (The driver's look-ups make a
    // dispatcher of their own, so its absence says nothing here.)
    EXPECT_EQ(desk.steps(), kStepsBeforeTheBoxes + kReleaseSteps);
    EXPECT_TRUE(log.texts("INFO ").filter(" released").isEmpty());
#elif defined(TOLLEN_CLOSE_AFTER_LOCKED_BOX)
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.front().startsWith("设置文件localdb.db正被其他程序占用")) << boxes.front().toStdString();
    EXPECT_EQ(messageAtTheSignal, "风控系统启动...");
    // The login never waited for input; the rest was built and is released.
    EXPECT_FALSE(loginShown);
    EXPECT_EQ(desk.steps(), kBuildSteps + kReleaseSteps);
#else
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(loginShown);
    EXPECT_EQ(desk.steps().mid(desk.steps().size() - kReleaseSteps.size()), kReleaseSteps);
    EXPECT_EQ(driver.destroyed, kReleaseOrder);
    // The worker threads start only for a run that goes on.
    EXPECT_FALSE(driver.marketEverStarted);
    EXPECT_FALSE(driver.delayedEverStarted);
    EXPECT_EQ(VDispatcher::instance(), nullptr);
#endif
#if defined(TOLLEN_CLOSE_AT_SECRET_WAIT)
    EXPECT_TRUE(signalledBeforeTheMailStarted);
    EXPECT_TRUE(desk.steps().contains("正在初始化邮件系统..."));
#endif
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TOLLEN_STARTUP_TEST_MAIN
