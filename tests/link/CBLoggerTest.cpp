/*
 * Checks the process-wide logger g_PIBLogger by capturing standard output and reading the files
 * under log. It covers the layout of a record line, conversion of GBK arguments, the file name,
 * the effect of a repeated Init, the level gate and record numbering. All tests share one logger
 * and one scratch working folder, which the LogFolder environment prepares before the first test.
 * The file checks take the whole log text before writing and compare only what follows it, so each
 * sees just its own records. Tests that change the level leave it at 3.
 */
#include "IBLogger.h"

#include <boost/log/core.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The log writes relative to the current folder, and only the first Init of
// the process counts: every test runs in one scratch folder set up once.
class LogFolder final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so after the call pattern holds the path
        // of the folder it created.
        char pattern[] = "/tmp/tollen_link_log_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fs::current_path(pattern);
        ASSERT_TRUE(g_PIBLogger->Init());
    }
};
// The initializer is what registers the environment before gtest runs any test; gtest then owns
// the LogFolder object.
const auto* const g_Folder = ::testing::AddGlobalTestEnvironment(new LogFolder);

// Splits on newlines, so a trailing newline adds no empty element and empty text gives an empty
// vector.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Flushing the logging core first makes buffered records reach the files. The text of every file
// under log is joined in directory order, and callers rely on earlier text staying a prefix.
std::string CurrentFileText()
{
    boost::log::core::get()->flush();
    std::string text;
    for (const auto& entry : fs::directory_iterator("log")) {
        std::ifstream in(entry.path());
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

// The record number is the text before the first colon, so a line starting "12: [" gives 12.
unsigned RecordId(const std::string& line)
{
    return static_cast<unsigned>(std::stoul(line.substr(0, line.find(':'))));
}

TEST(CBLogger, ErrorLineHasTheRecordFormatOnConsoleAndFile)
{
    const std::string before = CurrentFileText();
    ::testing::internal::CaptureStdout();
    g_PIBLogger->Error("%s", "End StartReactorEventLoop()");
    const std::string console = ::testing::internal::GetCapturedStdout();

    // The expected line is a record number, a bracketed time with a three-letter month and six
    // fractional digits, a bracketed hex number, then the level tag and the message.
    const std::regex line(R"(^\d+: \[\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] )"
                          R"(\[0x[0-9a-f]+\] - \[error\] End StartReactorEventLoop\(\)$)");
    const auto printed = Lines(console);
    ASSERT_EQ(printed.size(), 1u) << console;
    EXPECT_TRUE(std::regex_match(printed[0], line)) << printed[0];

    // Only the one line this test added to the file is checked, and it must equal the console line
    // exactly.
    const auto written = Lines(CurrentFileText().substr(before.size()));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], printed[0]);
}

// The library's texts are GBK; people read the log in UTF-8.
TEST(CBLogger, GbkTextIsWrittenAsUtf8)
{
    const std::string before = CurrentFileText();
    ::testing::internal::CaptureStdout();
    // Both arguments are GBK bytes. The console and the file must carry them as the UTF-8 text
    // searched for below.
    g_PIBLogger->Error("%s : %s", "\xB7\xB5\xBB\xD8", "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3");
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("] 返回 : 密码错误"), std::string::npos) << console;
    EXPECT_NE(CurrentFileText().substr(before.size()).find("] 返回 : 密码错误"), std::string::npos);
}

TEST(CBLogger, FileIsNamedAfterDateAndHourInsideLogFolder)
{
    g_PIBLogger->Error("named");
    boost::log::core::get()->flush();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("log"))
        names.push_back(entry.path().filename().string());
    // Exactly one file is expected under log, and its name holds the date and hour.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(kuno_tollen_link_api_\d{4}-\d{2}-\d{2}_\d{2}\.log)")))
        << names[0];
}

TEST(CBLogger, SecondInitAddsNoSecondSinks)
{
    // A repeated Init still reports success, and one Error must print exactly one console line, so
    // no sink was added twice.
    EXPECT_TRUE(g_PIBLogger->Init());
    ::testing::internal::CaptureStdout();
    g_PIBLogger->Error("once");
    EXPECT_EQ(Lines(::testing::internal::GetCapturedStdout()).size(), 1u);
}

TEST(CBLogger, LevelGateDecidesWhichOperationsWrite)
{
    IBLogger& log = *g_PIBLogger;
    const std::function<void()> operations[] = {
        [&] { log.Info("%s", "gate"); },    [&] { log.Debug("%s", "gate"); },
        [&] { log.Warning("%s", "gate"); }, [&] { log.Error("%s", "gate"); },
        [&] { log.Fatal("%s", "gate"); }};
    const char* const names[] = {"info", "debug", "warning", "error", "fatal"};
    // Operations are ranked in the order of the array, info first and fatal last, and operation k
    // writes when level ≤ k−1. At level 3 only error (k=4) and fatal (k=5) write; at level 5
    // nothing does. IsOn(k) must agree with this in each case.
    for (int level = 0; level <= 5; ++level) {
        g_PIBLogger->SetLevel(level);
        for (int k = 1; k <= 5; ++k) {
            ::testing::internal::CaptureStdout();
            operations[k - 1]();
            const auto lines = Lines(::testing::internal::GetCapturedStdout());
            const bool expected = level <= k - 1;
            EXPECT_EQ(lines.size(), expected ? 1u : 0u) << "level " << level << " op " << names[k - 1];
            EXPECT_EQ(g_PIBLogger->IsOn(k), expected);
            if (expected && !lines.empty()) {
                EXPECT_NE(lines[0].find(std::string("[") + names[k - 1] + "] gate"), std::string::npos)
                    << lines[0];
            }
        }
    }
    // Restores level 3 for the tests that run afterwards.
    g_PIBLogger->SetLevel(3);
}

TEST(CBLogger, FilteredInfoUsesNoRecordNumber)
{
    g_PIBLogger->SetLevel(3);
    ::testing::internal::CaptureStdout();
    g_PIBLogger->Error("first");
    g_PIBLogger->Info("skipped %d", 1);
    g_PIBLogger->Error("second");
    const auto lines = Lines(::testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 2u);
    // The Info call filtered out at level 3 takes no record number, so the two Error lines carry
    // consecutive numbers.
    EXPECT_EQ(RecordId(lines[1]), RecordId(lines[0]) + 1);
}

TEST(CBLogger, NullOrEmptyFormatWritesAnEmptyMessage)
{
    ::testing::internal::CaptureStdout();
    g_PIBLogger->Error(nullptr);
    g_PIBLogger->Error("%s", "");
    const auto lines = Lines(::testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_EQ(line.substr(line.size() - 10), "- [error] ") << line;
}

} // namespace
