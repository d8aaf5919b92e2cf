#include "HeldSettings.h"
#include "MLogMgr.h"
#include "SettingsFixture.h"
#include "SqliteLockHolder.h"
#include "LastErrorReplacedAtClose.h"
#include "LogTail.h"
#include "QStringPrinter.h"
#include "VConfig.h"
#include "VSettingsRepair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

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
    // The switches are the process's: the later tests find them as they were.
    struct Restore {
        MLogMgr* log;
        bool debug = log->isDebug(), info = log->isInfo(), error = log->isError();
        ~Restore()
        {
            log->setDebug(debug);
            log->setInfo(info);
            log->setError(error);
        }
    } restore{log};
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

    // Another program holds the file: what could not be read is not a
    // missing row, the switches stay at the writers' defaults.
    log->setDebug(false);
    log->setInfo(true);
    log->setError(true);
    HeldSettings hold;
    ASSERT_TRUE(hold.held()) << hold.output().toStdString();
    EXPECT_FALSE(log->loadSysData());
    EXPECT_FALSE(log->isDebug());
    EXPECT_TRUE(log->isInfo() && log->isError()) << "the log stops while the file is held";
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

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void runSql(const QString& path, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const QString& sql : statements)
            ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("damage");
}

QStringList damagedCopies(const QString& folder)
{
    return QDir(folder).entryList({"*.damaged-*"}, QDir::Files);
}

} // namespace

// Each damage: the file is kept aside under a name with the time, rebuilt from
// the seed, logged and named in the notice for the box.
TEST_F(SettingsFixture, DamagedSettingsFilesAreKeptAsideAndRebuiltFromTheSeed)
{
    QByteArray noise(20000, '\0');
    quint32 x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    struct Case { const char* what; QString file; std::function<void(const QString&)> damage; };
    const Case cases[] = {
        {"random bytes", "../config/localdb.db", [&](const QString& p) { writeBytes(p, noise); }},
        {"cut to 4 KiB", "../config/localdb.db",
         [](const QString& p) {
             // Big enough that the tables lie beyond the first 4 KiB.
             QStringList fill;
             for (int i = 0; i < 200; ++i)
                 fill << QString("insert into cfgconnect values ('s%1', '10.0.0.%1', 17001, 0, 0, 1, '%2')")
                             .arg(i)
                             .arg(QString(100, 'r'));
             runSql(p, fill);
             ASSERT_GT(QFileInfo(p).size(), 16384);
             QFile(p).resize(4096);
         }},
        {"empty file", "../config/localdb.db", [](const QString& p) { writeBytes(p, {}); }},
        {"a table missing", "../config/localdb.db", [](const QString& p) { runSql(p, {"drop table cfgconnect"}); }},
        {"a column missing", "../config/localdb.db",
         [](const QString& p) {
             runSql(p, {"drop table cfgconnect", "create table cfgconnect (connname text, address text, port integer)"});
         }},
        {"system file of random bytes", "../data/systemdb.db", [&](const QString& p) { writeBytes(p, noise); }},
        {"system file without its table", "../data/systemdb.db",
         [](const QString& p) { runSql(p, {"drop table cfgsystem"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pair of seeded files for each case.
        for (const char* folder : {"../config", "../data"}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/config/localdb.db", "../config/localdb.db"));
        ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/data/systemdb.db", "../data/systemdb.db"));
        for (const char* file : {"../config/localdb.db", "../data/systemdb.db"})
            QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QString folder = QFileInfo(c.file).absolutePath();
        c.damage(c.file);
        const QByteArray damaged = bytesOf(c.file);
        LogTail log;

        const QStringList notices = g_pConfig->repairDatabases();

        const QStringList kept = damagedCopies(folder);
        ASSERT_EQ(kept.size(), 1);
        const QString stem = QFileInfo(c.file).completeBaseName();
        EXPECT_TRUE(QRegularExpression("^" + stem + R"(\.damaged-\d{8}-\d{6}\.db$)").match(kept.front()).hasMatch())
            << kept.front().toStdString();
        const QString keptPath = QDir(folder).filePath(kept.front());
        EXPECT_EQ(bytesOf(keptPath), damaged) << "the damaged file is kept as it was";
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.front(), QString("设置文件%1已损坏,已恢复为初始设置。原文件保存为:%2")
                                       .arg(QFileInfo(c.file).fileName(), QDir::cleanPath(keptPath)));
        EXPECT_TRUE(log.contains(QString("设置文件%1损坏(").arg(c.file))) << log.lines().join("\n").toStdString();
        // Both files are sound again, with the seeded rows.
        EXPECT_EQ(VSettingsRepair::examine("../config/localdb.db", VSettingsRepair::localTables()).detail, "");
        EXPECT_EQ(VSettingsRepair::examine("../data/systemdb.db", VSettingsRepair::systemTables()).detail, "");
        VLocalDb* db = g_pConfig->m_pLocalDb.get();
        ASSERT_TRUE(db->open());
        EXPECT_EQ(db->getValue("Email", "Port").toString(), "25");
        db->close();
        EXPECT_TRUE(g_pConfig->repairDatabases().isEmpty()) << "a second start finds nothing to mend";
        EXPECT_EQ(damagedCopies(folder).size(), 1);
    }
}

TEST_F(SettingsFixture, SoundFilesAreLeftAloneAndMissingOnesAreSeededQuietly)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    ASSERT_TRUE(db->open());
    db->setValue("Email", "Host", "mail.example");
    db->close();
    const QByteArray local = bytesOf("../config/localdb.db");
    const QByteArray system = bytesOf("../data/systemdb.db");
    EXPECT_TRUE(g_pConfig->repairDatabases().isEmpty());
    EXPECT_EQ(bytesOf("../config/localdb.db"), local);
    EXPECT_EQ(bytesOf("../data/systemdb.db"), system);

    // Missing: nothing to keep and nothing to ask the user; a fresh file.
    QDir("../data").removeRecursively();
    QFile::remove("../config/localdb.db");
    EXPECT_TRUE(g_pConfig->repairDatabases().isEmpty());
    EXPECT_TRUE(damagedCopies("../config").isEmpty());
    EXPECT_TRUE(g_pConfig->openAll());
    EXPECT_EQ(g_pConfig->m_pLocalDb->getValue("Log", "info").toString(), "1");
    g_pConfig->closeAll();
}

// A file another program holds, or one that cannot be read at all, is no
// verdict on its contents: it stays byte for byte as it was, nothing is kept
// aside, and the user is told why the settings could not be read and what
// that means for the login, which reads its server list from localdb.db.
TEST_F(SettingsFixture, FilesThatAreBusyOrUnreadableAreLeftAsTheyWere)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    ASSERT_TRUE(db->open());
    db->setValue("RiskRemind", "Type", "5");
    db->close();

    // What the file's state means for the login.
    enum class Login
    {
        Unaffected,
        // Opens, but the server list cannot be read: only a default server is left.
        NoServerList,
        // The login's first step, opening the file, fails.
        CannotOpen,
    };
    struct Case
    {
        const char* what;
        QString file;
        // Prepares the file; a non-empty text skips the case with that reason.
        std::function<QString(const QString&)> prepare;
        QString notice;
        Login login;
    };
    const QString unreadable = QStringLiteral("无法读取(");
    const QString defaults = QStringLiteral("读不到的设置按默认值处理");
    const QMap<Login, QString> loginSays = {
        {Login::NoServerList, "服务器列表也读不到,未设默认风控服务器时无法登录"},
        {Login::CannotOpen, "打不开它就无法登录"},
    };
    const QString remedy = QStringLiteral("\n请修复或移走%1后重新启动程序,移走后将按初始设置新建。")
                               .arg(QDir::cleanPath(QFileInfo("../config/localdb.db").absoluteFilePath()));
    const auto folderAt = [](const QString& p) -> QString {
        QFile::remove(p);
        QDir().mkpath(p);
        QFile inside(p + "/kept.txt");
        return inside.open(QIODevice::WriteOnly) && inside.write("kept") == 4 ? QString() : "cannot fill " + p;
    };
    // Root reads through file modes, so the refusals come from the kernel's own
    // files: a write-only attribute refuses every open (EACCES), a read-only
    // one whose reads fail (EINVAL) is an I/O error to SQLite.
    const auto linkTo = [](const char* target, int error) {
        return [target, error](const QString& p) -> QString {
            const int fd = ::open(target, O_RDONLY);
            int seen = fd < 0 ? errno : 0;
            if (fd >= 0) {
                char byte = 0;
                if (::read(fd, &byte, 1) < 0)
                    seen = errno;
                ::close(fd);
            }
            if (seen != error)
                return QString("reading %1 here gives errno %2, not %3").arg(target).arg(seen).arg(error);
            QFile::remove(p);
            return QFile::link(target, p) ? QString() : "cannot link " + p;
        };
    };
    std::unique_ptr<SqliteLockHolder> holder;
    const auto lockedByAWriter = [&](const QString& p) -> QString {
        holder = std::make_unique<SqliteLockHolder>(p);
        EXPECT_TRUE(holder->held()) << holder->output().toStdString();
        return QString();
    };
    const Case cases[] = {
        {"localdb.db locked by another program past the time-out", "../config/localdb.db", lockedByAWriter,
         "设置文件localdb.db正被其他程序占用,无法读取。", Login::NoServerList},
        {"systemdb.db locked by another program past the time-out", "../data/systemdb.db", lockedByAWriter,
         "设置文件systemdb.db正被其他程序占用,无法读取。", Login::Unaffected},
        {"a folder in place of localdb.db", "../config/localdb.db", folderAt, "设置文件localdb.db" + unreadable,
         Login::CannotOpen},
        {"a folder in place of systemdb.db", "../data/systemdb.db", folderAt, "设置文件systemdb.db" + unreadable,
         Login::Unaffected},
        {"localdb.db that no one may open", "../config/localdb.db", linkTo("/sys/bus/platform/uevent", EACCES),
         "设置文件localdb.db" + unreadable, Login::CannotOpen},
        // SQLite reads the file's header as it opens it.
        {"localdb.db whose reads fail", "../config/localdb.db", linkTo("/sys/class/net/lo/speed", EINVAL),
         "设置文件localdb.db" + unreadable, Login::CannotOpen},
    };
    const QByteArray local = bytesOf("../config/localdb.db");
    const QByteArray system = bytesOf("../data/systemdb.db");
    QStringList skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString reason = c.prepare(c.file);
        if (!reason.isEmpty()) {
            skipped << QString("%1: %2").arg(c.what, reason);
            continue;
        }
        const QFileInfo before(c.file);
        const QString target = before.symLinkTarget();
        const QByteArray bytes = before.isFile() && target.isEmpty() ? bytesOf(c.file) : QByteArray();
        LogTail log;

        g_pConfig->setCheckBusyTimeout(300);
        const QStringList notices = g_pConfig->repairDatabases();
        g_pConfig->setCheckBusyTimeout(VSettingsRepair::kBusyTimeoutMs);

        ASSERT_EQ(notices.size(), 1) << notices.join("\n").toStdString();
        const std::string shown = notices.front().toStdString();
        EXPECT_TRUE(notices.front().startsWith(c.notice)) << shown;
        EXPECT_TRUE(notices.front().contains("文件未作改动")) << shown;
        // Defaults only where the file opens; the login's lot and the remedy
        // only for the file it reads.
        EXPECT_EQ(notices.front().contains(defaults), c.login != Login::CannotOpen) << shown;
        for (auto it = loginSays.cbegin(); it != loginSays.cend(); ++it)
            EXPECT_EQ(notices.front().contains(it.value()), it.key() == c.login) << shown;
        if (c.notice.contains(unreadable)) {
            EXPECT_EQ(notices.front().endsWith(remedy), c.login != Login::Unaffected) << shown;
        }
        // What the box says of the login is what its first step meets: the
        // file opens, or not.
        if (c.login != Login::Unaffected) {
            EXPECT_EQ(db->open(), c.login == Login::NoServerList);
            db->close();
        }
        EXPECT_EQ(log.texts().filter(QString("设置文件%1").arg(c.file)).filter("文件保持原样").size(), 1)
            << log.lines().join("\n").toStdString();
        for (const char* folder : {"../config", "../data"})
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter("damaged").join('|'), "")
                << folder;
        EXPECT_FALSE(QFileInfo::exists(c.file + ".new"));
        const QFileInfo after(c.file);
        EXPECT_EQ(after.symLinkTarget(), target);
        EXPECT_EQ(after.isDir(), before.isDir());
        if (before.isDir()) {
            EXPECT_EQ(bytesOf(c.file + "/kept.txt"), "kept");
        }
        if (holder != nullptr)
            holder->release();
        if (!bytes.isEmpty()) {
            EXPECT_EQ(bytesOf(c.file), bytes) << "the file is as it was";
        }

        // The next case starts from the user's files again.
        holder.reset();
        QFile::remove(c.file);
        QDir(c.file).removeRecursively();
        writeBytes(c.file, c.file.contains("localdb") ? local : system);
    }
    ASSERT_TRUE(db->open());
    EXPECT_EQ(db->getValue("RiskRemind", "Type").toString(), "5");
    db->close();
    if (!skipped.isEmpty())
        GTEST_SKIP() << "not produced on this machine: " << skipped.join("; ").toStdString();
}

// A writer that ends its transaction while the check waits: the check holds
// on and finds the file sound.
TEST_F(SettingsFixture, ALockReleasedWithinTheTimeOutIsWaitedFor)
{
    const QByteArray bytes = bytesOf("../config/localdb.db");
    SqliteLockHolder holder("../config/localdb.db");
    ASSERT_TRUE(holder.held()) << holder.output().toStdString();
    LogTail log;
    auto check = std::async(std::launch::async, [] {
        return VSettingsRepair::checkAndRepair("../config/localdb.db", ":/seed/localdb.sql",
                                               VSettingsRepair::localTables(), 120000);
    });
    // Longer than the SQLite driver's own default wait of five seconds: the
    // wait is the check's.
    EXPECT_EQ(check.wait_for(std::chrono::seconds(6)), std::future_status::timeout)
        << "the check gave up while the lock was held";
    holder.release();
    ASSERT_EQ(check.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const VSettingsRepair::Outcome outcome = check.get();
    EXPECT_EQ(outcome.verdict, VSettingsRepair::Verdict::Sound) << outcome.problem.toStdString();
    EXPECT_EQ(VSettingsRepair::notice("../config/localdb.db", outcome, true), "");
    EXPECT_EQ(bytesOf("../config/localdb.db"), bytes);
    EXPECT_TRUE(damagedCopies("../config").isEmpty());
    EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join("\n").toStdString();
}

// Another program holds localdb.db while two threads go on using it: the
// start-up check found it so, or the first statement waits the whole busy
// wait in vain. From then on every thread's statements wait only briefly and
// give the defaults, without touching the file, until the other program lets
// go; then reads and writes reach the file again. Each change is logged once.
TEST_F(SettingsFixture, AFileAnotherProgramHoldsCostsItsWaitOncePerRunOnEveryThread)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    ASSERT_TRUE(db->open());
    db->setValue("RiskRemind", "Type", "5");
    db->close();

    for (const bool foundAtStartUp : {true, false}) {
        SCOPED_TRACE(foundAtStartUp ? "found by the start-up check" : "found by a statement's time-out");
        const QByteArray bytes = bytesOf("../config/localdb.db");
        // Held until the test lets go.
        SqliteLockHolder holder("../config/localdb.db");
        ASSERT_TRUE(holder.held()) << holder.output().toStdString();
        LogTail log;
        if (foundAtStartUp) {
            g_pConfig->setCheckBusyTimeout(300);
            g_pConfig->repairDatabases();
            g_pConfig->setCheckBusyTimeout(VSettingsRepair::kBusyTimeoutMs);
        }

        // Six uses on each thread: at the driver's five seconds a statement
        // they would take a minute.
        constexpr int kUses = 6;
        const auto reads = [db] {
            int defaults = 0;
            for (int i = 0; i < kUses; ++i)
                defaults += db->getValues("RiskRemind", {"Type"}).value(0).isValid() ? 0 : 1;
            return defaults;
        };
        const auto writes = [db] {
            int refused = 0;
            for (int i = 0; i < kUses; ++i) {
                const auto use = db->session();
                refused += use && db->storeValue("UserMenu", "ShowSett", "1") ? 0 : 1;
            }
            return refused;
        };
        auto market = std::async(std::launch::async, reads);
        auto gui = std::async(std::launch::async, writes);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        const bool done = market.wait_until(deadline) == std::future_status::ready
                          && gui.wait_until(deadline) == std::future_status::ready;
        EXPECT_TRUE(done) << "the uses waited for the lock statement by statement";
        holder.release();
        EXPECT_EQ(market.get(), kUses);
        EXPECT_EQ(gui.get(), kUses);
        EXPECT_EQ(bytesOf("../config/localdb.db"), bytes) << "the file is as it was";

        // Let go: the next use reads the user's value and stores a change.
        {
            const auto use = db->session();
            ASSERT_TRUE(use);
            EXPECT_EQ(db->getValue("RiskRemind", "Type").toString(), "5");
            EXPECT_TRUE(db->storeValue("UserMenu", "ShowSett", "1"));
        }
        EXPECT_EQ(db->getValues("UserMenu", {"ShowSett"}).value(0).toString(), "1");
        {
            const auto use = db->session();
            db->setValue("UserMenu", "ShowSett", "0");
        }

        EXPECT_EQ(log.texts().filter("localdb.db被其他程序占用,等待300毫秒后仍无法读写").size(), foundAtStartUp ? 0 : 1)
            << log.lines().join("\n").toStdString();
        EXPECT_EQ(log.texts("INFO ").filter("localdb.db已不再被占用").size(), 1) << log.lines().join("\n").toStdString();
    }
}

namespace {

// An application whose loop delivers the accessor's signals, with the ends
// of earlier cases' holds (told while no loop ran) delivered already; and the
// user's reminder policy "5" in the file.
std::unique_ptr<QCoreApplication> loopWithPolicy(VLocalDb* db)
{
    static int argc = 1;
    static char name[] = "test_VConfig";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::sendPostedEvents();
    const auto use = db->session();
    EXPECT_TRUE(use && db->storeValue("RiskRemind", "Type", "5"));
    return app;
}

} // namespace

// A value another program keeps from the desk is no value: the read says so,
// where a missing row reads as read. When the other program lets go, the
// accessor sees it by itself, with nothing else reading, and says so once.
TEST_F(SettingsFixture, AHeldFileGivesNoValuesAndItsEndIsToldWithoutAnotherRead)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    const auto app = loopWithPolicy(db);
    bool read = false;
    EXPECT_EQ(db->getValues("RiskRemind", {"Type"}, &read).value(0).toString(), "5");
    EXPECT_TRUE(read);
    EXPECT_FALSE(db->getValues("Email", {"NoSuchKey"}, &read).value(0).isValid());
    EXPECT_TRUE(read) << "a missing row was read";

    QSignalSpy ended(db, &VSQLConfig::busyEnded);
    SqliteLockHolder holder("../config/localdb.db");
    ASSERT_TRUE(holder.held()) << holder.output().toStdString();
    g_pConfig->setCheckBusyTimeout(300);
    g_pConfig->repairDatabases();
    g_pConfig->setCheckBusyTimeout(VSettingsRepair::kBusyTimeoutMs);
    ASSERT_TRUE(db->knownBusy());
    EXPECT_FALSE(db->getValues("RiskRemind", {"Type"}, &read).value(0).isValid());
    EXPECT_FALSE(read) << "a value the file kept back was taken for a missing row";
    EXPECT_FALSE(db->getValue("RiskRemind", "Type", &read).isValid());
    EXPECT_FALSE(read) << "a closed accessor read nothing";

    // The watch tries the file while it is held without ending the hold.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended.wait(2500));
    EXPECT_TRUE(db->knownBusy());

    holder.release();
    ASSERT_TRUE(ended.wait(60000)) << "the end of the hold was not seen";
    EXPECT_FALSE(db->knownBusy());
    EXPECT_FALSE(ended.wait(2500)) << "told more than once";
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(db->getValues("RiskRemind", {"Type"}, &read).value(0).toString(), "5");
    EXPECT_TRUE(read);
}

// While the file is held, the market thread reads its group every few
// seconds. The accessor's watch runs on the GUI thread: it must never wait
// for that use (each statement of it waits the brief wait in vain), and the
// market thread must not hold the accessor for waits that are sure to fail.
TEST_F(SettingsFixture, DuringAHoldTheGuiThreadNeverWaitsForAnotherThreadsUse)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    const auto app = loopWithPolicy(db);
    HeldSettings hold;
    ASSERT_TRUE(hold.held()) << hold.output().toStdString();

    // Another thread's reads within one use, each waiting in vain, until the
    // test has seen the watch take its turns (bounded, should it never).
    std::atomic<bool> stop{false};
    std::atomic<bool> inUse{false};
    auto reads = std::async(std::launch::async, [&] {
        const auto use = db->session();
        inUse = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop && std::chrono::steady_clock::now() < deadline)
            db->getValue("Market", "Host");
        inUse = false;
    });
    ASSERT_TRUE(waitUntil([&] { return inUse.load(); }, 60000));

    // Each turn of the watch, timed from its timer's event to the end of its
    // work on the GUI thread.
    auto* watch = db->findChild<QTimer*>(QStringLiteral("busyWatch"));
    ASSERT_NE(watch, nullptr);
    struct TurnStart : QObject
    {
        QElapsedTimer clock;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer)
                clock.start();
            return false;
        }
    } turnStart;
    watch->installEventFilter(&turnStart);
    constexpr int kTurns = 3;
    int turnsDuringUse = 0;
    qint64 longestMs = 0;
    const auto counted = QObject::connect(watch, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, turnStart.clock.elapsed());
        if (inUse)
            ++turnsDuringUse;
    });
    const bool turned = waitUntil([&] { return turnsDuringUse >= kTurns || !inUse; }, 60000);
    stop = true;
    reads.get();
    QObject::disconnect(counted);
    watch->removeEventFilter(&turnStart);
    std::cout << "longest turn of the watch while another thread used the file: " << longestMs << " ms\n";
    EXPECT_TRUE(turned);
    EXPECT_EQ(turnsDuringUse, kTurns) << "the watch waited for the other thread's use to end";
    EXPECT_LT(longestMs, 1000);

    // The GUI thread's own use meanwhile: another thread's read of a group
    // neither waits for it nor tries the held file.
    {
        std::optional<VSQLConfig::Session> use(db->session());
        ASSERT_TRUE(*use);
        auto market = std::async(std::launch::async, [db] {
            bool read = true;
            bool held = false;
            const QVariantList values = db->getValues("Market", {"Host", "Port", "Broker", "User"}, &read, &held);
            return values.size() == 4 && !values.value(0).isValid() && !read && held;
        });
        const bool quick = market.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(quick) << "the read waited for the GUI thread's use";
        // A read still waiting gets its turn.
        use.reset();
        EXPECT_TRUE(market.get()) << "a held file's values were taken for values";
    }

    // The watch still sees the end of the hold.
    ASSERT_TRUE(hold.release()) << "the end of the hold was not seen";
    bool read = false;
    bool held = true;
    EXPECT_EQ(db->getValues("RiskRemind", {"Type"}, &read, &held).value(0).toString(), "5");
    EXPECT_TRUE(read);
    EXPECT_FALSE(held);
}

// Another program's pending write lets reads through and holds writes back.
// The first write waits the whole wait in vain and says so; later writes wait
// only briefly, also after reads got through in between. The end is seen by
// the next write that gets through or, with nothing else writing, by the
// accessor's own trial, and is told once; reads were never held, so their
// readers are not told anything.
TEST_F(SettingsFixture, AHeldWriteCostsItsWaitOnceAlthoughReadsGetThrough)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    const auto app = loopWithPolicy(db);
    for (const bool seenByAWrite : {true, false}) {
        SCOPED_TRACE(seenByAWrite ? "the end seen by a write" : "the end seen by the accessor itself");
        QSignalSpy writesEnded(db, &VSQLConfig::writesBusyEnded);
        QSignalSpy readsEnded(db, &VSQLConfig::busyEnded);
        SqliteLockHolder holder("../config/localdb.db", SqliteLockHolder::Hold::Writes);
        ASSERT_TRUE(holder.held()) << holder.output().toStdString();
        LogTail log;

        // Writes and reads in turn: at the driver's five seconds a write
        // they would take half a minute.
        constexpr int kTurns = 6;
        int refused = 0;
        int read = 0;
        for (int i = 0; i < kTurns; ++i) {
            {
                const auto use = db->session();
                refused += use && db->storeValue("UserMenu", "ShowSett", "1") ? 0 : 1;
            }
            bool got = false;
            read += db->getValues("RiskRemind", {"Type"}, &got).value(0).toString() == "5" && got ? 1 : 0;
            EXPECT_TRUE(db->writesBusy()) << "a read that got through ended what a write found";
            EXPECT_FALSE(db->knownBusy()) << "reads get through";
        }
        EXPECT_EQ(refused, kTurns);
        EXPECT_EQ(read, kTurns);
        const QStringList told = log.texts().filter("localdb.db被其他程序占用");
        ASSERT_EQ(told.size(), 1) << log.lines().join("\n").toStdString();
        EXPECT_TRUE(told.front().contains("等待300毫秒后仍无法写入")) << told.front().toStdString();

        holder.release();
        if (seenByAWrite) {
            const auto use = db->session();
            EXPECT_TRUE(db->storeValue("UserMenu", "ShowSett", "1"));
            EXPECT_FALSE(db->writesBusy());
        }
        ASSERT_TRUE(!writesEnded.isEmpty() || writesEnded.wait(60000)) << "the end of the hold was not seen";
        EXPECT_FALSE(db->writesBusy());
        QCoreApplication::processEvents();
        EXPECT_EQ(writesEnded.count(), 1);
        EXPECT_EQ(readsEnded.count(), 0);
        EXPECT_EQ(log.texts("INFO ").filter("localdb.db已不再被占用").size(), 1) << log.lines().join("\n").toStdString();
        {
            const auto use = db->session();
            EXPECT_TRUE(db->storeValue("UserMenu", "ShowSett", "0"));
        }
    }
}

// A read that finds the file unreadable gives the cause it met with its
// values, for the reader's log line: once its use has ended, another
// thread's use may open the accessor anew and replace its last error at any
// moment. Here the last error is replaced as each use closes, on the way out
// of the read, as the next use's open would.
TEST_F(SettingsFixture, AnUnreadableFileGivesTheCauseTheReadMet)
{
    VLocalDb* db = g_pConfig->m_pLocalDb.get();
    const QString file = QStringLiteral("../config/localdb.db");
    const QString aside = file + QStringLiteral(".aside");
    struct Case
    {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* cause;
    };
    const Case cases[] = {
        {"a folder in the file's place",
         [&] {
             ASSERT_TRUE(QFile::rename(file, aside));
             ASSERT_TRUE(QDir().mkpath(file));
         },
         [&] {
             ASSERT_TRUE(QDir().rmdir(file));
             ASSERT_TRUE(QFile::rename(aside, file));
         },
         "unable to open database file"},
        {"the settings table gone", [&] { runSql(file, {"alter table cfgsystem rename to kept"}); },
         [&] { runSql(file, {"alter table kept rename to cfgsystem"}); }, "no such table: cfgsystem"},
    };
    const LastErrorReplacedAtClose replaced(*db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        bool read = true;
        bool held = true;
        QString cause;
        const QVariantList values = db->getValues("Market", {"Host", "Port"}, &read, &held, &cause);
        EXPECT_EQ(values, QVariantList({QVariant(), QVariant()}));
        EXPECT_FALSE(read);
        EXPECT_FALSE(held);
        c.mend();
        EXPECT_TRUE(cause.contains(c.cause)) << cause.toStdString();
    }
    EXPECT_GT(replaced.times(), 0) << "no use's last error was replaced as it closed";
}
