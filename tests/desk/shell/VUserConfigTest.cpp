#include "VUserConfig.h"

#include "../DeskTestApp.h"
#include "LogTail.h"
#include "VSecretStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <functional>
#include <iostream>
#include <sys/resource.h>

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

// A program folder "bin" with "config" beside it, made the working directory
// as main does, so that "../config/..." lands in the temporary tree.
class UserConfigFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oRoot.isValid());
        QDir(m_oRoot.path()).mkpath("bin");
        QDir(m_oRoot.path()).mkpath("config");
        m_sOldCwd = QDir::currentPath();
        QDir::setCurrent(binDir());
    }
    void TearDown() override { QDir::setCurrent(m_sOldCwd); }

    QString binDir() const { return m_oRoot.filePath("bin"); }
    QString configFile(const QString& name) const { return m_oRoot.filePath("config/" + name); }

    void writeHistory(const QString& users) const
    {
        QSettings settings(configFile("history.data"), QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        settings.setValue("login/users", users);
    }
    QString historyUsers() const
    {
        QSettings settings(configFile("history.data"), QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        return settings.value("login/users").toString();
    }
    QByteArray historyBytes() const
    {
        QFile file(configFile("history.data"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<VUserConfig> loaded() const
    {
        auto config = std::make_unique<VUserConfig>();
        config->loadData(binDir());
        return config;
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_oRoot;
    QString m_sOldCwd;
};

QString storedPassword(const QString& user)
{
    QString password;
    return VSecretStore::readPassword(user, &password) ? password : QString("<none>");
}

} // namespace

TEST_F(UserConfigFiles, IniValuesHaveDefaultsAndRoundTrip)
{
    VUserConfig config;
    EXPECT_EQ(config.winTitle(), "风控终端");
    EXPECT_EQ(config.ipport(), "");
    EXPECT_EQ(config.ipports(), "");
    EXPECT_EQ(config.updateUrl(), "");

    {
        QSettings gui(configFile("guiconfig_se.ini"), QSettings::IniFormat);
        gui.setIniCodec("UTF-8");
        gui.setValue("TitleText", "期货风控, 终端");
        gui.setValue("IpPorts", "10.0.0.1:7001|risk.example:7002");
        QSettings update(configFile("update_se.ini"), QSettings::IniFormat);
        update.setValue("url", "http://127.0.0.1:8080/check?app=tollen&v=1");
    }
    config.setIpport("risk.example:7002");
    EXPECT_EQ(config.winTitle(), "期货风控, 终端");
    EXPECT_EQ(config.ipports(), "10.0.0.1:7001|risk.example:7002");
    EXPECT_EQ(config.ipport(), "risk.example:7002");
    EXPECT_EQ(config.updateUrl(), "http://127.0.0.1:8080/check?app=tollen&v=1");
}

// Another instance writing the file with QSettings holds its lock: the value
// waits for it, and is not written past it.
TEST_F(UserConfigFiles, TheServerAddressIsWrittenOnlyUnderTheFilesLock)
{
    const QString gui = configFile("guiconfig_se.ini");
    writeFile(gui, "[General]\nIpPort=1.2.3.4:5\n");
    VUserConfig config;
    {
        QLockFile otherWriter(gui + ".lock");
        ASSERT_TRUE(otherWriter.tryLock(0));
        QString failure;
        EXPECT_FALSE(config.setIpport("10.0.0.1:7001", &failure));
        EXPECT_EQ(failure, "无法锁定文件,保留原文件");
        EXPECT_EQ(config.ipport(), "1.2.3.4:5");
    }
    EXPECT_TRUE(config.setIpport("10.0.0.1:7001"));
    EXPECT_EQ(config.ipport(), "10.0.0.1:7001");
    EXPECT_EQ(QDir(m_oRoot.filePath("config")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"guiconfig_se.ini"});
}

// Another program holds the lock of "history.data" (a live one: its lock
// file is open and locked) while the login is saved. The login does not wait
// for it; the log says that the file was kept, and the saved logins are
// written at the file's next save or, without one, at the close.
TEST_F(UserConfigFiles, ALoginSavedPastAHeldLockIsWrittenAtTheNextSaveOrTheClose)
{
    struct Case
    {
        const char* what;
        std::function<void(VUserConfig&)> then;  // once the lock is free
        const char* users;
    };
    const Case cases[] = {
        {"the next save", [](VUserConfig& config) { config.save("carol", "", 0, false); }, "carol::0|alice::1|bob::0"},
        {"the close", [](VUserConfig& config) { config.saveKeptLogins(); }, "bob::0|alice::1"},
    };
    const QString history = configFile("history.data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeHistory("alice::1");
        const auto config = loaded();
        LogTail log;
        {
            QLockFile otherProgram(history + ".lock");
            ASSERT_TRUE(otherProgram.tryLock(0));
            QElapsedTimer clock;
            clock.start();
            config->save("bob", "", 0, false);
            const qint64 waited = clock.elapsed();
            std::cout << c.what << ": the save waited " << waited << " ms for the lock\n";
            EXPECT_LT(waited, 2000);
            EXPECT_EQ(historyUsers(), "alice::1");
            // A close while the lock is still held writes nothing past it.
            config->saveKeptLogins();
            EXPECT_EQ(historyUsers(), "alice::1");
        }
        c.then(*config);
        EXPECT_EQ(historyUsers(), c.users);
        EXPECT_EQ(log.texts().filter("无法锁定文件,保留原文件").size(), 2) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.texts("INFO ").filter("用户历史数据已写入").size(), 1) << log.lines().join('\n').toStdString();
        // Written once: nothing is kept for a later close.
        writeHistory("alice::1");
        config->saveKeptLogins();
        EXPECT_EQ(historyUsers(), "alice::1");
    }
}

// A kept save writes this run's change into what the file holds by then:
// what another program (a second desk in the same folder) saved meanwhile
// stays, its own changes to a login too.
TEST_F(UserConfigFiles, AKeptSaveKeepsWhatAnotherProgramSavedMeanwhile)
{
    struct Case
    {
        const char* what;
        std::function<void(VUserConfig&)> other;   // the second desk, loaded at the start too
        const char* users;
    };
    const Case cases[] = {
        {"a new login", [](VUserConfig& other) { other.save("carol", "", 0, false); }, "bob::0|alice::1|carol::0"},
        {"a changed login", [](VUserConfig& other) { other.save("alice", "", 0, false); }, "bob::0|alice::0"},
        {"this desk's login moved", [](VUserConfig& other) { other.save("bob", "", 1, false); }, "bob::0|alice::1"},
    };
    const QString history = configFile("history.data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeHistory("alice::1");
        const auto desk = loaded();
        const auto other = loaded();
        {
            QLockFile otherProgram(history + ".lock");
            ASSERT_TRUE(otherProgram.tryLock(0));
            desk->save("bob", "", 0, false);
        }
        EXPECT_EQ(desk->keptLogins(), QStringList{"bob"});
        c.other(*other);
        EXPECT_TRUE(desk->saveKeptLogins());
        EXPECT_EQ(historyUsers().toStdString(), c.users);
        EXPECT_TRUE(desk->keptLogins().isEmpty());
        // This desk's next save changes only its own login.
        desk->save("alice", "", 1, false);
        const QString next = historyUsers();
        EXPECT_TRUE(next.startsWith("alice::1|bob::0")) << next.toStdString();
        EXPECT_EQ(next.contains("carol::0"), QString(c.users).contains("carol::0")) << next.toStdString();
    }
}

// A lock file whose holder has let go of it (a flock holder leaves the file
// behind, with no owner in it for Qt to ask after) is taken at once; one
// still held is not taken.
TEST_F(UserConfigFiles, ALockFileItsHolderLetGoIsTakenAtOnce)
{
    writeHistory("alice::1");
    const auto config = loaded();
    const QByteArray lockPath = QFile::encodeName(configFile("history.data.lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    config->save("bob", "", 0, false);
    EXPECT_EQ(historyUsers(), "alice::1");
    EXPECT_EQ(config->keptLogins(), QStringList{"bob"});
    // Let go: the file stays behind, far younger than Qt's 30 s.
    ::flock(fd, LOCK_UN);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(configFile("history.data.lock")));
    EXPECT_TRUE(config->saveKeptLogins());
    EXPECT_EQ(historyUsers().toStdString(), "bob::0|alice::1");
}

TEST_F(UserConfigFiles, RecordsReadBackByTheirParts)
{
    const QString scrambled = VUserConfig::scramblePassword("pw");
    struct Case { QString users; QStringList names; QList<int> types; };
    const Case cases[] = {
        {"solo", {"solo"}, {1}},
        {"a:0|b:1", {"a", "b"}, {0, 1}},
        {"a::0||b:x", {"a", "b"}, {0, 0}},
        {"twice:0|twice:1", {"twice", "twice"}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.users.toStdString());
        writeHistory(c.users);
        const auto config = loaded();
        EXPECT_EQ(config->users(), c.names);
        for (int i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(config->historyUser(c.names[i]).loginType, c.types[i]);
    }
    const auto config = loaded();
    const HistoryUser unknown = config->historyUser("nobody");
    EXPECT_EQ(unknown.loginType, 1);
    EXPECT_TRUE(unknown.user.isEmpty());
    EXPECT_TRUE(unknown.password.isEmpty());
}

TEST_F(UserConfigFiles, LoadingAgainListsEachSavedUserOnce)
{
    // The login dialog loads the shared configuration each time it is made.
    writeHistory("a::0|b::1");
    auto config = loaded();
    config->loadData(binDir());
    EXPECT_EQ(config->users(), (QStringList{"a", "b"}));
}

TEST_F(UserConfigFiles, SaveMovesTheUserFirstAndKeepsEveryoneSavedThisRun)
{
    writeHistory("carol::0|alice::1|bob::0");
    auto config = loaded();
    config->save("bob", "", 1, false);
    EXPECT_EQ(historyUsers(), "bob::1|alice::1|carol::0");
    // A user saved earlier in the same run is still there after the next save.
    config->save("dave", "", 0, false);
    config->save("alice", "", 0, false);
    EXPECT_EQ(historyUsers(), "alice::0|bob::1|carol::0|dave::0");
    EXPECT_EQ(config->users(), (QStringList{"alice", "bob", "carol", "dave"}));
    EXPECT_EQ(loaded()->users(), config->users());
}

TEST_F(UserConfigFiles, NamesWithSeparatorsAreNotSaved)
{
    writeHistory("alice::1");
    auto config = loaded();
    for (const QString& bad : {QString("ev:il"), QString("ev|il"), QString(":"), QString("a|b:c")}) {
        config->save(bad, "pw", 0, true);
        EXPECT_EQ(historyUsers(), "alice::1") << bad.toStdString();
        EXPECT_EQ(config->users(), QStringList{"alice"});
    }
}

TEST_F(UserConfigFiles, RememberedPasswordLivesInTheSecretStoreOnly)
{
    const QString password = "s3cr3t-密码";
    auto config = loaded();
    config->save("alice", password, 0, true);
    EXPECT_EQ(storedPassword("alice"), password);
    EXPECT_EQ(config->historyUser("alice").password, password);
    EXPECT_EQ(historyUsers(), "alice::0");
    const QByteArray bytes = historyBytes();
    EXPECT_FALSE(bytes.contains("s3cr3t"));
    EXPECT_FALSE(bytes.contains(password.toUtf8().toBase64().toHex()));

    const auto reloaded = loaded();
    EXPECT_EQ(reloaded->historyUser("alice").password, password);
    EXPECT_EQ(reloaded->historyUser("alice").loginType, 0);
}

TEST_F(UserConfigFiles, PasswordNotToBeRememberedIsForgotten)
{
    auto config = loaded();
    config->save("alice", "first", 0, true);
    config->save("alice", "second", 0, false);
    EXPECT_EQ(storedPassword("alice"), "<none>");
    EXPECT_TRUE(config->historyUser("alice").password.isEmpty());
    // Another user's save must not bring it back.
    config->save("bob", "bobpw", 1, true);
    EXPECT_TRUE(config->historyUser("alice").password.isEmpty());
    const auto reloaded = loaded();
    EXPECT_TRUE(reloaded->historyUser("alice").password.isEmpty());
    EXPECT_EQ(reloaded->historyUser("bob").password, "bobpw");
    EXPECT_EQ(historyUsers(), "bob::1|alice::0");
}

TEST_F(UserConfigFiles, OldScrambledPasswordMovesToTheStoreOnce)
{
    writeHistory(QString("old:%1:0|other::1").arg(VUserConfig::scramblePassword("legacy-pw")));
    const auto config = loaded();
    EXPECT_EQ(config->historyUser("old").password, "legacy-pw");
    EXPECT_EQ(storedPassword("old"), "legacy-pw");
    EXPECT_EQ(historyUsers(), "old::0|other::1");
    EXPECT_EQ(loaded()->historyUser("old").password, "legacy-pw");
}

TEST(UserConfigScramble, RoundTripsAndVaries)
{
    for (const QString& password : {QString(), QString("a"), QString("pass word"), QString("密码123"),
                                    QString(200, QChar('x'))}) {
        const QString first = VUserConfig::scramblePassword(password);
        EXPECT_EQ(VUserConfig::unscramblePassword(first), password) << first.toStdString();
        for (const QChar c : first)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    QSet<QString> forms;
    for (int i = 0; i < 20; ++i)
        forms.insert(VUserConfig::scramblePassword("same"));
    EXPECT_GT(forms.size(), 1);
    for (const QString& text : {QString(), QString("A"), QString("AB")})
        EXPECT_EQ(VUserConfig::unscramblePassword(text), "");
}

TEST_F(UserConfigFiles, LayoutsFallBackInOrder)
{
    VUserConfig config;
    config.loadData(binDir());
    const QString user = binDir() + "/UserLayoutData.lyt";
    const QString userBackup = binDir() + "/UserLayoutData_bac.lyt";
    const QString deft = binDir() + "/DefualtLayoutData.lyt";
    const QString deftBackup = binDir() + "/DefualtLayoutData_bac.lyt";

    EXPECT_EQ(config.userLayout(), QByteArray());
    writeFile(deftBackup, "default-backup");
    EXPECT_EQ(config.deftLayout(), "default-backup");
    writeFile(deft, "default");
    EXPECT_EQ(config.userLayout(), "default");
    writeFile(userBackup, "user-backup");
    EXPECT_EQ(config.userLayout(), "user-backup");
    writeFile(user, "");
    EXPECT_EQ(config.userLayout(), "default");   // an empty user layout is no layout

    config.saveUserLayout("saved-layout");
    EXPECT_EQ(config.userLayout(), "saved-layout");
    EXPECT_FALSE(QFile::exists(userBackup));
}

TEST_F(UserConfigFiles, FailedLayoutSaveKeepsTheOldLayout)
{
    VUserConfig config;
    config.loadData(binDir());
    config.saveUserLayout("good layout");

    // Files may not grow past 1 KiB for a moment: the write fails half-way.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    config.saveUserLayout(QByteArray(64 * 1024, 'z'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(config.userLayout(), "good layout");
    EXPECT_EQ(QDir(binDir()).entryList(QDir::Files), QStringList{"UserLayoutData.lyt"});
}
