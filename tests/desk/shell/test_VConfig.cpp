#include "MLogMgr.h"
#include "SettingsFixture.h"
#include "VConfig.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

TEST_F(SettingsFixture, TheConfigurationExistsBeforeMainAndOpensBothFiles)
{
    ASSERT_FALSE(g_pConfig.isNull());
    EXPECT_TRUE(g_pConfig->openAll());
    EXPECT_TRUE(g_pConfig->m_pLocalDb->isOpen());
    EXPECT_TRUE(g_pConfig->m_pSystemDb->isOpen());
    g_pConfig->closeAll();
    EXPECT_FALSE(g_pConfig->m_pLocalDb->isOpen());

    // The second file cannot be opened: neither stays open, and the first is
    // free for another thread at once.
    QDir("../data").removeRecursively();
    EXPECT_FALSE(g_pConfig->openAll());
    EXPECT_FALSE(g_pConfig->m_pLocalDb->isOpen());
    auto other = std::async(std::launch::async, [] {
        auto use = g_pConfig->m_pLocalDb->session();
        return use.isOpen();
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(other.get());

    QFile::remove("../config/localdb.db");
    QDir("../config").removeRecursively();
    EXPECT_FALSE(g_pConfig->openAll());
    EXPECT_FALSE(g_pConfig->m_pSystemDb->isOpen());   // not tried after the first failed
    g_pConfig->closeAll();
}

TEST_F(SettingsFixture, TheLogSwitchesComeFromTheLocalSettings)
{
    MLogMgr* log = MLogMgr::instance();
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    ASSERT_TRUE(db->open());
    db->setValue("Log", "debug", "1");
    db->setValue("Log", "info", "false");
    db->close();
    log->loadSysData();
    EXPECT_TRUE(log->isDebug());
    EXPECT_FALSE(log->isInfo());
    EXPECT_TRUE(log->isError());
    EXPECT_FALSE(db->isOpen());

    ASSERT_TRUE(db->open());
    ASSERT_GT(db->execute("delete from cfgsystem where groupname=?", {"Log"}), 0);
    db->close();
    log->loadSysData();   // no "Log" rows: every switch off
    EXPECT_FALSE(log->isDebug() || log->isInfo() || log->isError());
}

// The GUI thread and the market thread share the one accessor; each use is
// open, statements, close, and the uses never overlap.
TEST_F(SettingsFixture, TwoThreadsShareTheAccessorOneUseAtATime)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    constexpr int kRounds = 60;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};

    const auto worker = [&](const QString& group, const QString& key) {
        for (int i = 0; i < kRounds; ++i) {
            if (!db->open()) {
                ++failures;
                continue;
            }
            if (inside.fetch_add(1) != 0)
                ++overlaps;
            const QString value = QStringLiteral("%1 '%2' 风控").arg(key).arg(i);
            db->setValue(group, key, value);
            if (db->getValue(group, key).toString() != value)
                ++failures;
            inside.fetch_sub(1);
            db->close();
        }
    };
    std::thread market(worker, QStringLiteral("Market"), QStringLiteral("Host"));
    std::thread gui(worker, QStringLiteral("Email"), QStringLiteral("Host"));
    market.join();
    gui.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(failures.load(), 0);

    ASSERT_TRUE(db->open());
    EXPECT_EQ(db->getValue("Market", "Host").toString(), QStringLiteral("Host '%1' 风控").arg(kRounds - 1));
    db->close();
}

TEST_F(SettingsFixture, AThreadThatDidNotOpenSeesAClosedAccessor)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    ASSERT_TRUE(db->open());
    QVariant seen = QStringLiteral("untouched");
    int executed = -2;
    std::thread other([&] {
        seen = db->getValue("Log", "info");   // no open: nothing of the owner's use
        executed = db->execute("delete from cfgsystem");
        db->close();                          // not this thread's use: nothing happens
    });
    other.join();
    EXPECT_FALSE(seen.isValid());
    EXPECT_EQ(executed, 0);
    EXPECT_TRUE(db->isOpen());
    EXPECT_EQ(db->getValue("Log", "info").toString(), "1");

    // A second opener waits until the first use ends.
    std::atomic<bool> closed{false};
    std::atomic<bool> openedBeforeClose{false};
    std::thread waiter([&] {
        ASSERT_TRUE(db->open());
        openedBeforeClose = !closed;
        db->close();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    closed = true;
    db->close();
    waiter.join();
    EXPECT_FALSE(openedBeforeClose.load());
}
