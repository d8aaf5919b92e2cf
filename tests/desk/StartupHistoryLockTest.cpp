#include "StartupDriver.h"
#include "StartupServer.h"
#include "StartupTestMain.h"
#include "VDeskMain.h"

#include <QApplication>
#include <QLockFile>
#include <QSettings>

#include <memory>

namespace {

QString savedUsers(const QString& history)
{
    QSettings settings(history, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value("login/users").toString();
}

} // namespace

// Another program holds the lock of the saved logins' file while the user
// logs in, and lets go while the desk runs: the login is written into the
// file when the desk closes.
TEST(Startup, ALoginThatALockKeptFromItsFileIsSavedAtTheClose)
{
    StartupServer server;
    const QString user = "风控员01";
    const QString history = QCoreApplication::applicationDirPath() + "/../config/history.data";
    QFile::remove(history);
    auto otherProgram = std::make_unique<QLockFile>(history + ".lock");
    ASSERT_TRUE(otherProgram->tryLock(0));
    QString savedWhileHeld = "<not seen>";
    StartupDriver driver([&](StartupDriver& d) { d.login(user, "pw"); },
                         [&](StartupDriver&) {
                             savedWhileHeld = savedUsers(history);
                             otherProgram.reset();
                             QCoreApplication::quit();
                         });
    VDeskMain desk;
    const int result = desk.run(*static_cast<VApplication*>(qApp));

    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(savedWhileHeld, "");
    EXPECT_TRUE(savedUsers(history).startsWith(user + ":")) << savedUsers(history).toStdString();
}

TOLLEN_STARTUP_TEST_MAIN
