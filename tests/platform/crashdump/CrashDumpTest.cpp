/*
 * Checks the crash dump handler on two levels. The first is the pure helpers, which build a dump
 * file name and split a time into calendar fields. The second is the installed handler, run in a
 * forked child that crashes in one of several ways. The parent checks that the child ended by the
 * expected signal, then reads the single dump found in a dump folder beside the bin folder given
 * to install. A last test checks that each thread gets one alternate signal stack of its own.
 */
#include "CrashDump.h"
#include "CrashThreadStack.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(CrashDump, FileNameFollowsThePattern)
{
    // Each case gives a time, a product and the expected name: product, dash, build, dash, date as
    // yyyymmdd, a dot, time as hhmmss and .dmp. For example, 2021-04-13 00:11:39 gives
    // 20210413.001139.
    struct Case { CrashTime time; const char* product; const char* expected; };
    const Case cases[] = {
        {{2021, 4, 13, 0, 11, 39}, "Tollen", "Tollen-5223-20210413.001139.dmp"},
        {{2021, 12, 31, 23, 59, 59}, "Tollen", "Tollen-5223-20211231.235959.dmp"},
        {{2000, 1, 1, 0, 0, 0}, "update", "update-5223-20000101.000000.dmp"},
    };
    for (const Case& c : cases) {
        char name[128];
        // The return value is the length written, not counting the terminator.
        EXPECT_EQ(CrashDump::dumpFileName(name, sizeof name, c.product, "5223", c.time),
                  std::strlen(c.expected));
        EXPECT_STREQ(name, c.expected);
    }
}

TEST(CrashDump, FileNameThatDoesNotFitIsRefused)
{
    // This name needs 31 characters plus a terminator, more than the 16 available. The call must
    // return 0 and leave an empty string, not a cut name; the buffer starts with other text so the
    // emptying shows.
    char name[16] = "untouched";
    EXPECT_EQ(CrashDump::dumpFileName(name, sizeof name, "Tollen", "5223", {2021, 1, 1, 0, 0, 0}), 0u);
    EXPECT_STREQ(name, "");
}

TEST(CrashDump, CivilTimeAgreesWithTheCLibrary)
{
    // Leap days, century years, the epoch, before the epoch and a far date.
    const std::time_t samples[] = {0, 951782400, 951868799, 1640995199, 1709164800,
                                   4102444800LL, -86401, 1618272699};
    // Offsets are in seconds: none, eight hours ahead, and five and a half hours behind. The
    // negative one can move the date back across midnight or the epoch.
    const long offsets[] = {0, 8 * 3600, -5 * 3600 - 1800};
    for (std::time_t sample : samples) {
        for (long offset : offsets) {
            // civilTime(sample, offset) must agree with gmtime_r of the already shifted time,
            // which means the offset is added to the seconds before the split.
            const std::time_t shifted = sample + offset;
            struct tm expected {};
            ASSERT_NE(gmtime_r(&shifted, &expected), nullptr);
            const CrashTime got = CrashDump::civilTime(sample, offset);
            SCOPED_TRACE(std::to_string(sample) + " offset " + std::to_string(offset));
            EXPECT_EQ(got.year, expected.tm_year + 1900);
            EXPECT_EQ(got.month, expected.tm_mon + 1);
            EXPECT_EQ(got.day, expected.tm_mday);
            EXPECT_EQ(got.hour, expected.tm_hour);
            EXPECT_EQ(got.minute, expected.tm_min);
            EXPECT_EQ(got.second, expected.tm_sec);
        }
    }
}

namespace {

// Volatile, so the store through it in nullWrite is kept and really faults.
volatile int* g_nowhere = nullptr;

void nullWrite() { *g_nowhere = 1; }
void raiseSegv() { std::raise(SIGSEGV); }
void callAbort() { std::abort(); }
// Thrown on a thread of its own, where nothing catches it.
void uncaughtOnThread()
{
    // An exception leaving a thread's function ends the process through std::terminate, hence the
    // SIGABRT expected for this case.
    std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
}
void segvOnThread()
{
    std::thread(nullWrite).join();
}
// Each call keeps a page of its own on the stack until the stack runs out.
__attribute__((noinline)) int overflow(volatile char* caller, long depth = 0)
{
    volatile char page[4096];
    page[0] = caller ? caller[0] : 1;
    if (depth > (1L << 40))  // never: the stack ends long before
        return page[0];
    // page is volatile and handed down, and the addition after the call stops this from becoming a
    // tail call that reuses the frame. Each level therefore really uses a new page of stack.
    return overflow(page, depth + 1) + page[0];
}
void overflowOnArmedThread()
{
    std::thread([] {
        // A thread the test starts arms its own alternate stack. The SIGSEGV from its overflow
        // then has a stack the handler can run on.
        CrashThreadStack::armThisThread();
        overflow(nullptr);
    }).join();
}
void overflowOnMainThread() { overflow(nullptr); }

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CrashChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pid and the test's name make the folder unique, so concurrent runs and the tests
        // here never share dumps.
        m_root = fs::temp_directory_path() / ("crashdump-" + std::to_string(::getpid()) + "-"
                                              + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "bin");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Runs fault in a child that installed the filter; returns how the child ended.
    int crashChild(void (*fault)())
    {
        const pid_t child = ::fork();
        if (child == 0) {
            // Core files are switched off in the child only, so the crash leaves just the
            // handler's dump.
            const struct rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            CrashDump::install("Tollen", "5223", (m_root / "bin").c_str());
            fault();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    std::vector<fs::path> dumps() const
    {
        std::vector<fs::path> found;
        // A missing dump folder means no dumps, not an error.
        if (fs::exists(m_root / "dump"))
            for (const auto& entry : fs::directory_iterator(m_root / "dump"))
                found.push_back(entry.path());
        return found;
    }

    fs::path m_root;
};

} // namespace

TEST_F(CrashChild, FatalSignalLeavesADumpAndEndsTheProcessByThatSignal)
{
    struct Case { const char* what; void (*fault)(); int signal; };
    const Case cases[] = {
        {"write through a null pointer", nullWrite, SIGSEGV},
        {"raised SIGSEGV", raiseSegv, SIGSEGV},
        {"abort", callAbort, SIGABRT},
        {"uncaught exception on a thread", uncaughtOnThread, SIGABRT},
        {"null write on a thread", segvOnThread, SIGSEGV},
        {"stack overflow", overflowOnMainThread, SIGSEGV},
        {"stack overflow on a thread the program started", overflowOnArmedThread, SIGSEGV},
    };
    // The pattern ties the name to the product and build passed to install in crashChild.
    const std::regex namePattern(R"(Tollen-5223-\d{8}\.\d{6}\.dmp)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is cleared for each case, so exactly one file shows that this case wrote its
        // own dump.
        fs::remove_all(m_root / "dump");
        const int status = crashChild(c.fault);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);

        const auto files = dumps();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(std::regex_match(files.front().filename().string(), namePattern))
            << files.front().filename();
        const std::string text = readFile(files.front());
        EXPECT_NE(text.find("build: 5223"), std::string::npos) << text;
        // The dump must name the signal in parentheses, spelled as signalName gives it.
        EXPECT_NE(text.find(std::string("(") + CrashDump::signalName(c.signal) + ")"), std::string::npos) << text;
        const auto backtrace = text.find("backtrace:\n");
        ASSERT_NE(backtrace, std::string::npos);
        // More than 20 characters after the backtrace heading stands for at least one frame.
        EXPECT_GT(text.size(), backtrace + 20) << "no frames in " << text;
        // A closing end line shows the handler finished writing the dump.
        EXPECT_NE(text.rfind("end\n"), std::string::npos);
    }
}

TEST_F(CrashChild, ExistingDumpFolderIsFine)
{
    // A dump folder that is already there must not keep the handler from writing into it.
    fs::create_directories(m_root / "dump");
    const int status = crashChild(raiseSegv);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(dumps().size(), 1u);
}

TEST(CrashThreadStack, EachThreadGetsItsOwnOnce)
{
    // Runs on a fresh thread, so any stack the main thread has armed plays no part.
    std::thread([] {
        CrashThreadStack::armThisThread();
        stack_t first{};
        ASSERT_EQ(::sigaltstack(nullptr, &first), 0);
        EXPECT_TRUE(CrashThreadStack::isArmed());
        // Arming the same thread again must keep the first stack, as the ss_sp comparison below
        // shows.
        CrashThreadStack::armThisThread();
        stack_t again{};
        ASSERT_EQ(::sigaltstack(nullptr, &again), 0);
        EXPECT_EQ(again.ss_sp, first.ss_sp) << "armed once per thread";
        // A thread started from an armed one still gets a stack of its own.
        std::thread([&first] {
            CrashThreadStack::armThisThread();
            stack_t other{};
            ASSERT_EQ(::sigaltstack(nullptr, &other), 0);
            EXPECT_NE(other.ss_sp, first.ss_sp);
        }).join();
    }).join();
}
