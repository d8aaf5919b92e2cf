// The close signals' bound, with a GUI thread that never gets back to its
// event loop: the signal alone must end the process.
#include "DeskTestApp.h"
#include "VCloseSignals.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

// Far above the one second the tests' bound takes.
constexpr int kBusyMs = 30000;

// The GUI thread busy without a look at its events.
void stayBusy(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QThread::msleep(5);
}

} // namespace

TEST(CloseSignals, TheHandlerArmsTheBoundBeforeTheEventLoopRuns)
{
    VCloseSignals closeSignals;
    ASSERT_EQ(::raise(SIGTERM), 0);
    // Nothing has read the pipe yet.
    const unsigned left = ::alarm(0);
    EXPECT_GE(left, 1u);
    EXPECT_LE(left, VCloseSignals::kGraceSeconds);
}

// However SIGALRM stood when the program started (the death test's child
// takes this process's disposition and mask, as a program takes its
// starter's), the bound ends the process while its GUI thread is busy; a
// release over in time takes the bound back.
TEST(CloseSignals, TheBoundEndsAProcessWhoseGuiThreadIsBusy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    const struct Case {
        const char* name;
        void (*before)(const sigset_t& alarm);
        void (*after)(const sigset_t& alarm);
    } cases[] = {
        {"as started", [](const sigset_t&) {}, [](const sigset_t&) {}},
        {"ignored", [](const sigset_t&) { ::signal(SIGALRM, SIG_IGN); },
         [](const sigset_t&) { ::signal(SIGALRM, SIG_DFL); }},
        {"blocked", [](const sigset_t& set) { ::pthread_sigmask(SIG_BLOCK, &set, nullptr); },
         [](const sigset_t& set) { ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr); }},
    };
    for (const Case& c : cases) {
        c.before(alarm);
        EXPECT_EXIT(
            {
                VCloseSignals closeSignals(1);
                ::kill(::getpid(), SIGTERM);
                stayBusy(kBusyMs);
                ::_exit(0);
            },
            ::testing::KilledBySignal(SIGALRM), "")
            << c.name;
        c.after(alarm);
    }
    EXPECT_EXIT(
        {
            {
                VCloseSignals closeSignals(1);
                // Handled before the release: on this thread, at once.
                ::raise(SIGTERM);
            }
            stayBusy(3000);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "released in time";
}
