// The mail system in the program's start-up and shut-down: started after the
// login with the settings and the password of the secret store, stopped in
// the release with mails still waiting.
#include "SmtpTestServer.h"
#include "StartupDriver.h"
#include "StartupServer.h"
#include "StartupTestMain.h"
#include "VDeskMain.h"
#include "VLocalDb.h"
#include "VSendEmailList.h"
#include "VSettingsSecret.h"

#include <QDir>

TEST(Startup, MailSystemSendsAfterLoginAndStopsWithABacklog)
{
    SmtpTestServer server;
    ASSERT_NE(server.port(), 0);
    // The program folder's settings: a copy of the seeded ones with the mail server.
    const QDir tree(QCoreApplication::applicationDirPath() + "/..");
    ASSERT_TRUE(tree.mkpath("config"));
    const QString settings = tree.filePath("config/localdb.db");
    QFile::remove(settings);
    ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/config/localdb.db", settings));
    QFile(settings).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        // The accessor takes a folder relative to the current one.
        VLocalDb db(QDir::current().relativeFilePath(tree.filePath("config")));
        ASSERT_TRUE(db.open());
        db.setValue("Email", "Host", "127.0.0.1");
        db.setValue("Email", "Port", QString::number(server.port()));
        db.setValue("Email", "SendUser", server.options().user);
        db.setValue("Email", "RecvUser", "ops@example.com");
        db.close();
    }
    ASSERT_TRUE(VSettingsSecret::write("Email", server.options().password));
    StartupServer riskServer;

    VDeskMain desk;
    bool runningAtMainWindow = false;
    int deliveredAtMainWindow = 0;
    StartupDriver driver(
        [&](StartupDriver& d) {
            VSendEmailList::addEmail({"queued before the login", "风控编号：1"});
            d.login("风控员01", "pw");
        },
        [&](StartupDriver&) {
            // The main window shows before the mail system starts (which may
            // wait for the secret store): act once the start-up is through.
            auto* timer = new QTimer(qApp);
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                if (!desk.steps().contains("正在初始化邮件系统..."))
                    return;
                timer->deleteLater();
                timer->stop();
                runningAtMainWindow = VSendEmailList::isRunning();
                deliveredAtMainWindow = server.waitForMessages(1).size();
                for (int i = 0; i < 30; ++i)
                    VSendEmailList::addEmail({QStringLiteral("backlog %1").arg(i), "x"});
                QCoreApplication::quit();
            });
            timer->start(20);
        });
    const int result = desk.run(*static_cast<VApplication*>(qApp));

    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(runningAtMainWindow);
    EXPECT_EQ(deliveredAtMainWindow, 1);
    const QList<SmtpTestServer::Message> messages = server.messages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages[0].bytes.contains("Subject: queued before the login"));
    EXPECT_FALSE(VSendEmailList::isRunning());
    EXPECT_GT(VSendEmailList::queued(), 0) << "the backlog stays unsent";
    const QStringList& steps = desk.steps();
    EXPECT_LT(steps.indexOf("关闭加载窗口..."), steps.indexOf("正在初始化邮件系统..."));
    EXPECT_LT(steps.indexOf("..........释放资源开始............."), steps.indexOf("正在关闭邮件系统..."));
    EXPECT_EQ(steps.last(), "..........释放资源完成.............");
}

TOLLEN_STARTUP_TEST_MAIN
