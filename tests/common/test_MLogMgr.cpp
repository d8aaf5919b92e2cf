#include "KULogManager.h"
#include "MFunctions.h"
#include "MLogMgr.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <thread>
#include <vector>

namespace {

// Reads what was written to the current log file since the fixture started.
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
        m_start = QFile(m_path).size();
    }

    void TearDown() override { MLogMgr::setSettingsReader({}); }

    QStringList newLines() const
    {
        KULogManager::instance()->flush();
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        file.seek(m_start);
        return fromGbk(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    MLogMgr* m_log = nullptr;
    QString m_path;
    qint64 m_start = 0;
};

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
    const QString text = QStringLiteral("风控 \"quoted\" 'single' %1 %s %d 100%");
    m_log->setDebug(true);
    m_log->outDebug(text, "a.cpp", "void f()", 11);
    m_log->outInfo(text, "a.cpp", "void f()", 12);
    m_log->outError(text, "a.cpp", "void f()", 13);
    m_log->outPut(text, "a.cpp", "void f()", 14);

    const QStringList lines = newLines();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    const QString body = QRegularExpression::escape(text);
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
    const Case cases[] = {
        {false, true, true, 3},
        {true, false, false, 2},
        {false, false, false, 1},
        {true, true, true, 4},
    };
    for (const Case& c : cases) {
        m_start = QFile(m_path).size();
        m_log->setDebug(c.debug);
        m_log->setInfo(c.info);
        m_log->setError(c.error);
        m_log->outDebug("d", "f", "g", 1);
        m_log->outInfo("i", "f", "g", 1);
        m_log->outError("e", "f", "g", 1);
        m_log->outPut("p", "f", "g", 1);
        EXPECT_EQ(newLines().size(), c.lines);
    }
}

TEST_F(MLogMgrTest, LoadSysDataReadsTheLogGroupByQtsBooleanRule)
{
    m_log->loadSysData();   // no reader installed: the switches stay
    EXPECT_FALSE(m_log->isDebug());
    EXPECT_TRUE(m_log->isInfo());

    struct Case { QVariantList values; bool debug, info, error; };
    const Case cases[] = {
        {{"1", "0", "true"}, true, false, true},
        {{"FALSE", "", "yes"}, false, false, true},
        {{QVariant(), QVariant(), QVariant()}, false, false, false},   // no "Log" rows
        {{}, false, false, false},
    };
    for (const Case& c : cases) {
        QString askedGroup;
        QStringList askedKeys;
        MLogMgr::setSettingsReader([&](const QString& group, const QStringList& keys) {
            askedGroup = group;
            askedKeys = keys;
            return c.values;
        });
        m_log->loadSysData();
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
                m_log->outInfo(QString("thread %1 line %2 ").arg(t).arg(i) + QString(100, 'x'), "f", "g", i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    const QStringList lines = newLines();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    const QRegularExpression whole("^" + kTime + R"(\[INFO \]\[thread \d line (\d+) x{100}\] \[line:(\d+)\]$)");
    for (const QString& line : lines) {
        const auto match = whole.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_EQ(match.captured(1), match.captured(2));
    }
}

TEST_F(MLogMgrTest, ReleaseThenInstanceMakesAFreshManager)
{
    m_log->setInfo(false);
    MLogMgr::release();
    MLogMgr* fresh = MLogMgr::instance();
    EXPECT_TRUE(fresh->isInfo());
    EXPECT_FALSE(fresh->isDebug());
    fresh->outInfo("after release", "f", "g", 7);
    EXPECT_TRUE(newLines().last().endsWith("[after release] [line:7]"));
}
