/*
 * Tests VUserConfig's login history when no secret store answers. Saving still records each user
 * and login type in config/history.data as "name::type". A password to be remembered is kept
 * neither in memory nor in the file. A legacy scrambled password is still read back and left in
 * the file across a later save. The store's refusal arrives after save returns, so the last test
 * polls the log for it.
 */
#include "VUserConfig.h"

#include "../DeskTestApp.h"
#include "LogTail.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

// Run with a session bus address that leads nowhere: no secret store answers.
TEST(UserConfigWithoutStore, PasswordIsSimplyNotRemembered)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin"));
    VUserConfig config;
    config.loadData(root.filePath("bin"));
    // Asks to remember the password; with no store it must reach neither the history file nor the
    // in-memory entry.
    config.save("alice", "secret", 0, true);

    EXPECT_TRUE(config.historyUser("alice").password.isEmpty());
    EXPECT_EQ(config.historyUser("alice").loginType, 0);
    QSettings history(root.filePath("config/history.data"), QSettings::IniFormat);
    EXPECT_EQ(history.value("login/users").toString(), "alice::0");

    VUserConfig reloaded;
    reloaded.loadData(root.filePath("bin"));
    EXPECT_EQ(reloaded.users(), QStringList{"alice"});
    EXPECT_TRUE(reloaded.historyUser("alice").password.isEmpty());
}

TEST(UserConfigWithoutStore, OldPasswordStaysInTheFileUntilItCanMove)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("config"));
    // Builds the old record form "name:scrambled:type", which loadData decodes.
    const QString users = QString("old:%1:1").arg(VUserConfig::scramblePassword("legacy"));
    {
        QSettings history(root.filePath("config/history.data"), QSettings::IniFormat);
        history.setValue("login/users", users);
    }
    VUserConfig config;
    config.loadData(root.filePath("bin"));
    EXPECT_EQ(config.historyUser("old").password, "legacy");
    config.save("new", "", 0, false);

    VUserConfig reloaded;
    reloaded.loadData(root.filePath("bin"));
    // The new user goes first, and the old record, scrambled password included, survives the
    // rewrite.
    EXPECT_EQ(reloaded.users(), (QStringList{"new", "old"}));
    EXPECT_EQ(reloaded.historyUser("old").password, "legacy");
}

// The store's refusal comes after the save has returned: it is logged then.
TEST(UserConfigWithoutStore, AFailedStoreIsLoggedOnceItAnswers)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin"));
    const LogTail log;
    VUserConfig config;
    config.loadData(root.filePath("bin"));
    config.save("alice", "secret-5e1d", 0, true);
    const QString failure = "系统密钥库不可用，用户alice的密码未保存";
    // Polls for up to about five seconds (100 waits of 50 ms), letting the event loop run so the
    // store's late answer is handled.
    for (int i = 0; i < 100 && !log.contains(failure); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(log.contains(failure));
    // The log line names the user but must never carry the password.
    EXPECT_FALSE(log.bytes().contains("secret-5e1d"));
    EXPECT_TRUE(config.historyUser("alice").password.isEmpty());
}
