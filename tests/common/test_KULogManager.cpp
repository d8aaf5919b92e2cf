/*
 * Tests for KULogManager, which writes each day's log to its own file in a folder and gets that
 * file's text through the standard error stream. The fixture gives each test a fresh temporary
 * folder, with the log folder below it not yet made. It sets the log's date from the fixture's
 * m_date, so a test changes the day by assigning it and calling checkRotate. The tests then check
 * the current file's name, the files' contents, and which files the purge at open leaves behind.
 */
#include "KULogManager.h"
#include "MFunctions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

class KULogManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path().toStdString() + "/log";
    }

    // Takes the log out of suspension, since a new KULogManager starts suspended and open then
    // does nothing. The date lambda captures this, so the log must not outlive the fixture.
    std::unique_ptr<KULogManager> openLog(int limitKB = 1)
    {
        auto log = std::make_unique<KULogManager>();
        // The date is read from m_date each time the log asks, not copied once.
        log->setDateSource([this] { return m_date; });
        log->setMaxFileSizeKB(limitKB);
        log->setSuspended(false);
        log->open(m_folder.c_str(), "Tollen");
        return log;
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    void touch(const std::string& name, const std::string& content = {}) const
    {
        // A temporary stream, so the file is closed and its content is on disk before the log
        // opens the folder.
        std::ofstream(path(name), std::ios::binary) << content;
    }

    // The first files of April's first days, as the log left them.
    void touchDays(int days) const
    {
        // Days 1 up to the given count of April 2021, each as an empty first file of its day.
        for (int day = 1; day <= days; ++day) {
            char name[32];
            std::snprintf(name, sizeof name, "Tollen-202104%02d.log", day);
            touch(name);
        }
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        // The expectations below rely on these names coming back sorted, with no pattern or
        // extension filter.
        listFiles(names, m_folder.c_str(), nullptr, nullptr);
        return names;
    }

    // Writes through the standard error stream, as ACE's log does.
    static void write(const std::string& text)
    {
        std::fputs(text.c_str(), stderr);
        // Flushed, so a read right after the write sees every byte in the file.
        std::fflush(stderr);
    }

    QTemporaryDir m_dir;
    std::string m_folder;
    // The start date; tests that purge set their own.
    std::string m_date = "20210413";
};

} // namespace

TEST_F(KULogManagerTest, StartsTheDayFileInAMissingFolderAndRotatesAtTheSizeLimit)
{
    auto log = openLog(1);
    EXPECT_TRUE(log->isOpen());
    EXPECT_EQ(log->currentPath(), path("Tollen-20210413.log"));
    // "first line\n" is 11 bytes, well under the 1 KB limit, so the next checkRotate keeps this
    // file.
    write("first line\n");
    EXPECT_EQ(read("Tollen-20210413.log"), "first line\n");

    log->checkRotate();   // below the limit: same file
    EXPECT_EQ(log->currentPath(), path("Tollen-20210413.log"));

    // 11 + 1024 bytes now reach the 1 KB limit, so checkRotate opens the day's first numbered
    // file.
    write(std::string(1024, 'a'));
    log->checkRotate();
    EXPECT_EQ(log->currentPath(), path("Tollen-20210413-01.log"));
    write("second file\n");
    EXPECT_EQ(read("Tollen-20210413-01.log"), "second file\n");

    write(std::string(1024, 'b'));
    log->checkRotate();
    EXPECT_EQ(log->currentPath(), path("Tollen-20210413-02.log"));
}

TEST_F(KULogManagerTest, ChangesToTheNewDayFileWhenTheDateChanges)
{
    auto log = openLog(1024);
    write("monday\n");
    m_date = "20210414";
    log->checkRotate();
    EXPECT_EQ(log->currentDate(), "20210414");
    EXPECT_EQ(log->currentPath(), path("Tollen-20210414.log"));
    write("tuesday\n");
    // Each day's text stays in its own file; nothing written after the switch reaches the old
    // file.
    EXPECT_EQ(read("Tollen-20210413.log"), "monday\n");
    EXPECT_EQ(read("Tollen-20210414.log"), "tuesday\n");
}

TEST_F(KULogManagerTest, ARestartContinuesTheNewestFileOfTheDay)
{
    struct Case { std::vector<std::string> existing; std::string continued; std::string afterOverflow; };
    const Case cases[] = {
        {{}, "Tollen-20210413.log", "Tollen-20210413-01.log"},
        {{"Tollen-20210413.log"}, "Tollen-20210413.log", "Tollen-20210413-02.log"},
        {{"Tollen-20210413.log", "Tollen-20210413-01.log", "Tollen-20210413-02.log"},
         "Tollen-20210413-02.log", "Tollen-20210413-03.log"},
        // Only a numbered file of the day; other days do not count.
        {{"Tollen-20210412.log", "Tollen-20210412-01.log", "Tollen-20210413-01.log"},
         "Tollen-20210413-01.log", "Tollen-20210413-02.log"},
    };
    // Each case runs in its own temporary folder. m_folder is re-pointed so that path() and
    // openLog use it. The log is declared after the folder, so it closes before the folder is
    // removed.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        m_folder = dir.path().toStdString();
        for (const auto& name : c.existing)
            touch(name, "old\n");
        auto log = openLog(1);
        EXPECT_EQ(log->currentPath(), path(c.continued));
        // A full kilobyte on top of the "old\n" content reaches the 1 KB limit.
        write(std::string(1024, 'x'));
        log->checkRotate();
        EXPECT_EQ(log->currentPath(), path(c.afterOverflow));
    }
}

TEST_F(KULogManagerTest, PurgeKeepsTheNewestDays)
{
    struct Case { int days; std::vector<std::string> extra; std::size_t kept; const char* oldestKept; };
    const Case cases[] = {
        {20, {}, 15, "Tollen-20210406.log"},
        // The numbered files of the oldest kept day sort before its first file and go.
        {20, {"Tollen-20210406-01.log", "Tollen-20210420-01.log"}, 16, "Tollen-20210406.log"},
        {10, {}, 11, "Tollen-20210401.log"},   // ten days and today's new file
    };
    // With m_date 20210420 and days April 1 to 20, the 15 kept are April 6 to 20. The unrelated
    // file sorts last ('u' after 'T') and is never purged, hence kept + 1 names.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        m_folder = dir.path().toStdString();
        touchDays(c.days);
        for (const auto& name : c.extra)
            touch(name);
        touch("unrelated-20200101.log");
        m_date = "20210420";
        auto log = openLog(1024);
        const auto names = files();
        EXPECT_EQ(names.size(), c.kept + 1) << c.days;
        EXPECT_EQ(names.front(), c.oldestKept);
        EXPECT_EQ(names.back(), "unrelated-20200101.log");
    }
}

// What the user keeps in the log folder under a like name (a log packed or
// set aside as evidence) is neither removed nor counted among the days: the
// purge takes only the day files the log writes, the 15 newest stay.
TEST_F(KULogManagerTest, PurgeLeavesTheUsersOwnFilesAlone)
{
    const std::vector<std::string> users = {
        "Tollen-20210301.log.gz", "Tollen-20210305-incident.log", "Tollen-20210310-notes.log.txt",
        "Tollen-20210328.log.bak", "Tollen-20210302-1.log",       "Tollen-2021031.log",
        "Tollen-x.log",           "Tollen-20210303.LOG",          "Tollen-20210304-01.log.old",
    };
    struct Case { int days; const char* oldestKept; };
    const Case cases[] = {
        {20, "Tollen-20210406.log"},
        // Fifteen days with today's: nothing is old enough to go.
        {14, "Tollen-20210401.log"},
    };
    // Each case runs in a fresh folder. Its user files all look like log names but are not day
    // files in the log's own form, so they must survive with their content and not be counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        QTemporaryDir dir;
        m_folder = dir.path().toStdString();
        touchDays(c.days);
        for (const auto& name : users)
            touch(name, "the user's " + name);
        m_date = "20210420";
        auto log = openLog(1024);
        for (const auto& name : users)
            EXPECT_EQ(read(name), "the user's " + name) << name;
        std::vector<std::string> days;
        for (const auto& name : files())
            if (std::find(users.begin(), users.end(), name) == users.end())
                days.push_back(name);
        // 20 days leave April 6 to 20. 14 days plus today's new April 20 file make exactly 15, so
        // April 1 stays.
        EXPECT_EQ(days.size(), 15u);
        EXPECT_EQ(days.front(), c.oldestKept);
        EXPECT_EQ(days.back(), "Tollen-20210420.log");
    }
}

TEST_F(KULogManagerTest, AFileThatCannotBeOpenedKeepsTheOldOneAndIsTriedAgain)
{
    auto log = openLog(1024);
    write("kept\n");
    // Block the next day's file with a folder of the same name.
    std::filesystem::create_directories(path("Tollen-20210414.log"));
    m_date = "20210414";
    log->checkRotate();
    // The rotation failed, so the log keeps writing to the old day's file instead of losing
    // output.
    EXPECT_EQ(log->currentPath(), path("Tollen-20210413.log"));
    write("still here\n");
    EXPECT_EQ(read("Tollen-20210413.log"), "kept\nstill here\n");

    std::filesystem::remove(path("Tollen-20210414.log"));
    // With the folder gone, the next checkRotate tries the new day again and succeeds.
    log->checkRotate();
    EXPECT_EQ(log->currentPath(), path("Tollen-20210414.log"));
}

TEST_F(KULogManagerTest, SuspendedDoesNothingAndLongFoldersFitInThePath)
{
    auto log = std::make_unique<KULogManager>();
    // Suspension is the default; open on a suspended log neither opens a file nor sets a path.
    EXPECT_TRUE(log->suspended());
    log->open(m_folder.c_str(), "Tollen");
    EXPECT_FALSE(log->isOpen());
    EXPECT_EQ(log->currentPath(), "");

    // Far beyond the 255 characters a log path used to be limited to.
    m_folder = m_dir.path().toStdString() + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    auto longLog = openLog(1024);
    EXPECT_EQ(longLog->currentPath(), path("Tollen-20210413.log"));
    EXPECT_TRUE(longLog->isOpen());
}
