// Run against a secret store that takes every call and never answers
// (with-silent-secret-store.sh): the login's saving of a remembered password
// must not wait for it.
#include "VSecretStore.h"
#include "VUserConfig.h"

#include "../DeskTestApp.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

TEST(UserConfigWithSilentStore, SavingALoginReturnsWithoutWaitingForTheStore)
{
    // Long enough that a wait would be the common time-out's.
    VSecretStore::setTimeout(3000);
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin"));
    VUserConfig config;
    config.loadData(root.filePath("bin"));

    // A wait for the store spins an event loop of its own, in which this
    // timer would run.
    bool waited = false;
    QTimer::singleShot(0, [&] { waited = true; });
    config.save("alice", "secret", 0, true);
    config.save("bob", "", 1, false);
    EXPECT_FALSE(waited) << "the save waited for the store";

    EXPECT_TRUE(config.historyUser("alice").password.isEmpty()) << "not remembered while the store has not taken it";
    EXPECT_EQ(config.users(), (QStringList{"bob", "alice"}));
    QSettings history(root.filePath("config/history.data"), QSettings::IniFormat);
    EXPECT_EQ(history.value("login/users").toString(), "bob::1|alice::0") << "the file is written at once";
}

TEST(UserConfigWithSilentStore, ABoundedReadGivesUpWithoutSilencingTheStore)
{
    VSecretStore::setTimeout(3000);
    QString value = "untouched";
    EXPECT_EQ(VSecretStore::readSecret("Tollen settings", "Email/Password", &value, 200),
              VSecretStore::Answer::Unavailable);
    EXPECT_EQ(value, "untouched");
    // The common wait still runs its course afterwards: a store that is only
    // slow is not given up for good by a short read.
    bool waited = false;
    QTimer::singleShot(0, [&] { waited = true; });
    EXPECT_FALSE(VSecretStore::readPassword("alice", &value));
    EXPECT_TRUE(waited);
}
