#include "MJson.h"
#include "StartupDriver.h"
#include "StartupTestMain.h"
#include "UpdateHttpServer.h"
#include "UpdateTestKit.h"
#include "VDeskMain.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

// The start-up asks the configured update address; the offered version is
// the running one, so nothing more happens and the login goes on.
TEST(Startup, ChecksTheConfiguredUpdateAddressOnce)
{
    QTemporaryDir folder;
    const QString path = "/tollen/update.json";
    const QVariantMap offer{{"version", "1.0.5223"}, {"date", "2021-04-13"}, {"link", "https://127.0.0.1:1/setup.sh"}};
    TestCertificate certificate;
    ASSERT_TRUE(certificate.make());
    certificate.trust();
    UpdateHttpServer server(folder.path(), {{path, QString::fromUtf8(MJson::serialize(offer))}}, &certificate);
    ASSERT_TRUE(server.isListening());

    // This program's own folder: ../config beside it is its own.
    const QString config = QDir::cleanPath(programFolder() + "/../config");
    QDir().mkpath(config);
    {
        QSettings settings(config + "/update_se.ini", QSettings::IniFormat);
        settings.setValue("url", server.url(path));
    }

    LogTail log;
    bool answered = false;
    StartupDriver driver([&](StartupDriver& d) {
        // The answer arrives while the login dialog runs.
        auto* poll = new QTimer(d.dispatcher()->loginForm());
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            answered = log.contains("版本:1.0.5223 已是最新版无需更新");
            if (answered) {
                poll->stop();
                d.dispatcher()->loginForm()->reject();
            }
        });
        poll->start(20);
    });
    VDeskMain desk;
    EXPECT_EQ(desk.run(*static_cast<VApplication*>(qApp)), 0);

    EXPECT_FALSE(driver.timedOut);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(desk.steps().contains("检查更新..."));
    EXPECT_TRUE(log.contains("[INFO ][版本:1.0.5223 已是最新版无需更新]"));
    const QList<QVariantMap> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.front().value("method"), "GET");
    EXPECT_EQ(requests.front().value("path"), path);
}

TOLLEN_STARTUP_TEST_MAIN
