/*
 * Tests of the MLogMgr logger: its per-level switches, the line format of each writer, switches
 * read through an installed settings reader, lines from many threads, lines held in memory
 * reaching the file at an exit and after a crash, and a copy of the manager in a shared library.
 * The fixture flushes KULogManager and records the size of the current day file; newLines flushes
 * again and reads only what came after that point, keeping the lines that carry this process's pid
 * mark. The manager's switches persist between tests, so SetUp resets them to debug off and info
 * and error on, and TearDown removes any settings reader.
 */
#include "CrashDump.h"
#include "KULogManager.h"
#include "MFunctions.h"
#include "MLogMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Reads what this process wrote to the current log file since the fixture
// started; test processes running side by side share the day file, so each
// line written here carries the process id.
class MLogMgrTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_log = MLogMgr::instance();
        m_log->setDebug(false);
        m_log->setInfo(true);
        m_log->setError(true);
        m_path = QString::fromStdString(KULogManager::instance()->currentPath());
        // Flushing first makes the starting size include lines still held in memory, so they are
        // not later counted as new.
        KULogManager::instance()->flush();
        m_start = QFile(m_path).size();
    }

    void TearDown() override { MLogMgr::setSettingsReader({}); }

    QStringList newLines() const
    {
        KULogManager::instance()->flush();
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        file.seek(m_start);
        // SkipEmptyParts drops the empty piece after the final newline; the filter keeps only
        // lines with this process's mark.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts).filter(m_mark);
    }

    QString marked(const QString& text) const { return m_mark + text; }

    const QString m_mark = QStringLiteral("<%1>").arg(getpid());

    MLogMgr* m_log = nullptr;
    QString m_path;
    qint64 m_start = 0;
};

// Timestamp prefix: hours, minutes and seconds with six fractional digits, in brackets.
const QString kTime = QStringLiteral(R"(\[\d\d:\d\d:\d\d\.\d{6}\])");

} // namespace

TEST_F(MLogMgrTest, WritesIntoTheDayFileOfTheLogFolderBesideTheProgram)
{
    const QString expected = QString::fromStdString(exeDir()) + "../log/Tollen-"
        + QString::fromStdString(formatNow("%Y%m%d")) + ".log";
    EXPECT_EQ(m_path, expected);
    EXPECT_TRUE(QFile::exists(m_path));
}

TEST_F(MLogMgrTest, LinesCarryTheExactTagsAndTheTextAsIs)
{
    // Quotes, %1, %s, %d and a trailing % show that the writers neither format nor escape the
    // text.
    const QString text = marked(QStringLiteral("风控 \"quoted\" 'single' %1 %s %d 100%"));
    m_log->setDebug(true);
    m_log->outDebug(text, "a.cpp", "void f()", 11);
    m_log->outInfo(text, "a.cpp", "void f()", 12);
    m_log->outError(text, "a.cpp", "void f()", 13);
    m_log->outPut(text, "a.cpp", "void f()", 14);

    const QStringList lines = newLines();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    // Escaping makes every character of the text match literally inside the pattern.
    const QString body = QRegularExpression::escape(text);
    // Level tags are padded to five characters (INFO is followed by a space); outPut has no tag
    // and is the only writer that adds the file and the function.
    const QStringList patterns = {
        kTime + R"(\[DEBUG\]\[)" + body + R"(\] \[line:11\])",
        kTime + R"(\[INFO \]\[)" + body + R"(\] \[line:12\])",
        kTime + R"(\[ERROR\]\[)" + body + R"(\] \[line:13\])",
        kTime + R"( \[)" + body + R"(\] \[file:a\.cpp;func:void f\(\);line:14\])",
    };
    for (int i = 0; i < 4; ++i) {
        const QRegularExpression pattern("^" + patterns[i] + "$");
        EXPECT_TRUE(pattern.match(lines[i]).hasMatch()) << lines[i].toStdString();
    }
}

TEST_F(MLogMgrTest, SwitchesSilenceTheirWritersButNotOutPut)
{
    struct Case { bool debug, info, error; int lines; };
    // Expected count is the number of switches that are on plus one for outPut; for example,
    // false, true, true gives 2 + 1 = 3.
    const Case cases[] = {
        {false, true, true, 3},
        {true, false, false, 2},
        {false, false, false, 1},
        {true, true, true, 4},
    };
    for (const Case& c : cases) {
        KULogManager::instance()->flush();
        // Each round moves the start to the current end, so only that round's lines are counted.
        m_start = QFile(m_path).size();
        m_log->setDebug(c.debug);
        m_log->setInfo(c.info);
        m_log->setError(c.error);
        m_log->outDebug(marked("d"), "f", "g", 1);
        m_log->outInfo(marked("i"), "f", "g", 1);
        m_log->outError(marked("e"), "f", "g", 1);
        m_log->outPut(marked("p"), "f", "g", 1);
        EXPECT_EQ(newLines().size(), c.lines);
    }
}

TEST_F(MLogMgrTest, LoadSysDataReadsTheLogGroupByQtsBooleanRule)
{
    EXPECT_TRUE(m_log->loadSysData());   // no reader installed: the switches stay
    EXPECT_FALSE(m_log->isDebug());
    EXPECT_TRUE(m_log->isInfo());

    // In order: a case finds the switches the one before left.
    struct Case { QVariantList values; bool read; bool debug, info, error; };
    const Case cases[] = {
        {{QVariant(), QVariant(), QVariant()}, false, false, true, true},   // the file held: the defaults stay
        {{"1", "0", "true"}, true, true, false, true},
        {{QVariant(), QVariant(), QVariant()}, false, true, false, true},   // held: the switches as they were
        {{"FALSE", "", "yes"}, true, false, false, true},
        {{QVariant(), QVariant(), QVariant()}, true, false, false, false},   // no "Log" rows
        {{}, true, false, false, false},
    };
    // When the reader reports read as false, the switches keep their earlier values; when it
    // reports true, each value goes through QVariant::toBool, where a string is true unless it is
    // empty, "0" or "false" in any case. So "yes" turns error on, while invalid values or an empty
    // list turn all three off.
    for (const Case& c : cases) {
        QString askedGroup;
        QStringList askedKeys;
        MLogMgr::setSettingsReader([&](const QString& group, const QStringList& keys, bool* read) {
            askedGroup = group;
            askedKeys = keys;
            *read = c.read;
            return c.values;
        });
        // loadSysData returns exactly the read flag the reader set.
        EXPECT_EQ(m_log->loadSysData(), c.read);
        EXPECT_EQ(askedGroup, "Log");
        EXPECT_EQ(askedKeys, QStringList({"debug", "info", "error"}));
        EXPECT_EQ(m_log->isDebug(), c.debug);
        EXPECT_EQ(m_log->isInfo(), c.info);
        EXPECT_EQ(m_log->isError(), c.error);
    }
}

TEST_F(MLogMgrTest, LinesOfManyThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                m_log->outInfo(marked(QString("thread %1 line %2 ").arg(t).arg(i) + QString(100, 'x')), "f", "g", i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    const QStringList lines = newLines();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // Each line must be one whole record: capture 1 is the index written into the text, and
    // capture 2 is the line argument.
    const QRegularExpression whole("^" + kTime + R"(\[INFO \]\[)" + QRegularExpression::escape(m_mark) + R"(thread \d line (\d+) x{100}\] \[line:(\d+)\]$)");
    for (const QString& line : lines) {
        const auto match = whole.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        // Both numbers come from the same i, so a mismatch would mean one call's text was paired
        // with another call's line number.
        EXPECT_EQ(match.captured(1), match.captured(2));
    }
}

// Lines wait in memory for the back end's flush, off the threads that log:
// an exit without a release, and a crash once its dump is written, still
// write out every one of them.
TEST_F(MLogMgrTest, HeldLinesReachTheFileAtAnExitAndAfterACrashDump)
{
    // A fresh process for each: a forked copy of this one would share its
    // maintenance thread's state without the thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child names its lines and its folder after this process.
    const auto parentMarked = [](const QString& text) { return QStringLiteral("<%1>").arg(getppid()) + text; };
    const auto folderOf = [](pid_t pid) { return QDir::tempPath() + QStringLiteral("/tollen-held-%1").arg(pid); };
    // The children compute this folder with getppid, so it matches the one the parent cleans up.
    const QString folder = folderOf(getpid());
    // The child only writes and then exits; finding its lines in the file afterwards shows they
    // were written out on the way out.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 3; ++i)
                m_log->outInfo(parentMarked(QString("exit %1").arg(i)), "f", "g", i);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The dump is expected in folder/dump, beside the bin folder given to install, and named from
    // the held and 1 arguments.
    EXPECT_EXIT(
        {
            QDir(folderOf(getppid())).mkpath("bin");
            CrashDump::install("held", "1", (folderOf(getppid()) + "/bin").toUtf8().constData());
            for (int i = 0; i < 3; ++i)
                m_log->outError(parentMarked(QString("crash %1").arg(i)), "f", "g", i);
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "");

    const QStringList lines = newLines();
    // The children marked their lines with the parent's pid, which is this process's mark, so
    // newLines finds all six.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].endsWith(QString("[INFO ][%1] [line:%2]").arg(marked(QString("exit %1").arg(i))).arg(i)))
            << lines[i].toStdString();
        EXPECT_TRUE(
            lines[3 + i].endsWith(QString("[ERROR][%1] [line:%2]").arg(marked(QString("crash %1").arg(i))).arg(i)))
            << lines[3 + i].toStdString();
    }
    EXPECT_EQ(QDir(folder + "/dump").entryList({"held-1-*.dmp"}).size(), 1);
    QDir(folder).removeRecursively();
}

TEST_F(MLogMgrTest, ReleaseThenInstanceMakesAFreshManager)
{
    m_log->setInfo(false);
    // release destroys the singleton; the next instance starts from the defaults, with info on and
    // debug off, and not from the info off set just before.
    MLogMgr::release();
    MLogMgr* fresh = MLogMgr::instance();
    EXPECT_TRUE(fresh->isInfo());
    EXPECT_FALSE(fresh->isDebug());
    fresh->outInfo(marked("after release"), "f", "g", 7);
    EXPECT_TRUE(newLines().last().endsWith(marked("after release") + "] [line:7]"));
}

// Entry points of a shared library that links its own copy of MLogMgr; the test reaches that copy
// only through them.
extern "C" void* logCopyInstance();
extern "C" void logCopySetInfo(bool on);
extern "C" bool logCopyIsInfo();
extern "C" void logCopyInfo(const char* text);
extern "C" void logCopyFlush();

TEST_F(MLogMgrTest, AManagerCopiedIntoASharedLibraryKeepsItsOwnState)
{
    // Different addresses show the copy has its own singleton, and switching its info off leaves
    // this one's switch on.
    EXPECT_NE(logCopyInstance(), static_cast<void*>(m_log));
    logCopySetInfo(false);
    EXPECT_FALSE(logCopyIsInfo());
    EXPECT_TRUE(m_log->isInfo());

    // Both copies write into the same day file, each at its own flushes.
    logCopySetInfo(true);
    logCopyInfo(marked("from the copy").toUtf8().constData());
    logCopyFlush();
    m_log->outInfo(marked("from the program"), "f", "g", 2);
    const QStringList lines = newLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(marked("from the copy") + "] [line:1]"));
    EXPECT_TRUE(lines[1].endsWith(marked("from the program") + "] [line:2]"));
}
