/*
 * Tests a delayed-task thread in which tasks are posted under a key with a delay in seconds. A
 * task runs once it is due, and a later post under the same key replaces the waiting task. With
 * restart set, a post also starts the delay again. The DelayedTasks cases call processDue by hand
 * against a FakeClock, so the worker thread never runs. The DelayedThread cases start the real
 * worker and check which thread runs the tasks, stopping while posts go on, and destruction.
 */
#include "DeleyedHDThread.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Drives the passes by hand, one every 10 ms of fake time, without the thread.
class DelayedTasks : public ::testing::Test
{
protected:
    void SetUp() override { m_oThread.setClock(m_oClock.function()); }

    void passesUntil(long ms)
    {
        // Runs one pass at each 10 ms step from m_iNow up to ms inclusive, and leaves m_iNow one
        // step past ms; from 0 with ms 990 that is 100 passes, and m_iNow ends at 1000.
        for (; m_iNow <= ms; m_iNow += 10) {
            m_oClock.advanceTo(m_iNow);
            m_oThread.processDue();
        }
    }

    // Runs the passes before ms, then moves the clock to ms without a pass, so a post made now
    // lands before the pass at ms.
    void at(long ms) { passesUntil(ms - 10); m_oClock.advanceTo(ms); m_iNow = ms; }

    FakeClock m_oClock;
    DeleyedHDThread m_oThread;
    long m_iNow = 0;
};

struct TaskRun
{
    long atMs;
    int value;
};

} // namespace

TEST_F(DelayedTasks, BurstsRunOnceWithTheLastTask)
{
    struct Post { long atMs; int value; };
    struct Case {
        const char* what;
        bool restart;
        std::vector<Post> posts;
        long expectedAtMs;
        int expectedValue;
    };
    // Delays are 3 s; in the last case the final restart at 2900 gives 2900 + 3000 = 5900, while
    // without restart a burst starting at 0 runs at 3000 with the newest value.
    const Case cases[] = {
        {"new key, delay 3", false, {{0, 1}}, 3000, 1},
        {"second post keeps the first stamp", false, {{0, 1}, {1000, 2}}, 3000, 2},
        {"restart starts the delay anew", true, {{0, 1}, {1000, 2}}, 4000, 2},
        {"many restarts", true, {{0, 1}, {500, 2}, {2900, 3}}, 5900, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleyedHDThread thread;
        FakeClock clock;
        thread.setClock(clock.function());
        std::vector<TaskRun> runs;
        long now = 0;
        size_t next = 0;
        for (; now <= 8000; now += 10) {
            clock.advanceTo(now);
            // Posts due at this step go in before the pass, so a task posted at a step can be
            // checked in that same step.
            for (; next < c.posts.size() && c.posts[next].atMs == now; ++next) {
                const int value = c.posts[next].value;
                thread.post("key", [&runs, value] { runs.push_back({0, value}); }, c.restart, 3);
            }
            const size_t before = runs.size();
            thread.processDue();
            // The task records 0, so the run is stamped here with the step at which the pass ran
            // it.
            if (runs.size() != before)
                runs.back().atMs = now;
        }
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].atMs, c.expectedAtMs);
        EXPECT_EQ(runs[0].value, c.expectedValue);
    }
}

TEST_F(DelayedTasks, TicksEvery200MsAreProcessedAboutOncePerSecondWithTheLatest)
{
    std::vector<TaskRun> runs;
    int latest = 0;
    for (int tick = 1; tick <= 25; ++tick) {
        at((tick - 1) * 200L);
        latest = tick;
        m_oThread.post("CtpMarket::doRecvDepthMarketDataInqueue_rb2105",
                       [&runs, &latest, this] { runs.push_back({m_iNow, latest}); }, false, 1);
    }
    // The 25 ticks span 0 to 4800 ms; without restart each burst runs about 1 s after its first
    // post, and the range of 4 to 6 runs allows for where the bursts split.
    passesUntil(6000);
    ASSERT_GE(runs.size(), 4u);
    ASSERT_LE(runs.size(), 6u);
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_GE(runs[i].atMs - runs[i - 1].atMs, 1000) << "run " << i;
    // Each run sees the newest tick, and the last tick is not lost.
    for (const TaskRun& run : runs)
        EXPECT_EQ(run.value, std::min(25L, run.atMs / 200 + 1));
    EXPECT_EQ(runs.back().value, 25);
}

TEST_F(DelayedTasks, IntAndVoidTasksAndKeysAreIndependent)
{
    std::vector<QString> ran;
    m_oThread.post("b", [&ran] { ran.push_back("b-void"); }, false, 1);
    // A task that returns an int is accepted, as well as a void one.
    m_oThread.post("a", [&ran] { ran.push_back("a-int"); return 7; }, true, 1);
    // An empty task under "c" must neither run nor disturb the other keys.
    m_oThread.post("c", DelayedHandle::VoidTask(), false, 1);
    passesUntil(990);
    EXPECT_TRUE(ran.empty());
    passesUntil(1000);
    // One pass goes through the keys in key order.
    EXPECT_EQ(ran, (std::vector<QString>{"a-int", "b-void"}));
    passesUntil(10000);
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(DelayedTasks, ThrowingTaskDoesNotStopTheOthers)
{
    int ran = 0;
    // "1-throws" sorts before "2-counts", so the throw comes first in the pass.
    m_oThread.post("1-throws", [] { throw std::runtime_error("task failed"); }, false, 1);
    m_oThread.post("2-counts", [&ran] { ++ran; }, false, 1);
    passesUntil(1000);
    EXPECT_EQ(ran, 1);
    // The second round throws a non-standard type.
    m_oThread.post("1-throws", [] { throw 42; }, true, 1);
    m_oThread.post("2-counts", [&ran] { ++ran; }, true, 1);
    passesUntil(2000);
    EXPECT_EQ(ran, 2);
}

TEST_F(DelayedTasks, TaskMayPostUnderItsOwnKey)
{
    int ran = 0;
    // The closure captures itself by reference and reposts under its own key from inside the pass,
    // once per run, until it has run 3 times.
    std::function<void()> again = [&] {
        if (++ran < 3)
            m_oThread.post("self", again, true, 1);
    };
    m_oThread.post("self", again, true, 1);
    passesUntil(5000);
    EXPECT_EQ(ran, 3);
}

TEST_F(DelayedTasks, PostAfterStopIsDropped)
{
    bool ran = false;
    // The thread is stopped without ever being started; a post with delay 0 after that must still
    // never run.
    m_oThread.stop();
    m_oThread.post("late", [&ran] { ran = true; }, false, 0);
    passesUntil(5000);
    EXPECT_FALSE(ran);
}

namespace {

// What the tasks point at; deleted by the test right after the stop.
struct Target
{
    std::atomic<int> calls{0};
    void touch() { calls.fetch_add(1); }
};

// Polls every 1 ms and gives up after about 5 s of real time.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(DelayedThread, RunsDueTasksOnItsOwnThread)
{
    DeleyedHDThread thread;
    std::atomic<bool> ran{false};
    std::atomic<bool> onWorker{false};
    // Comparing with &thread works because the thread object is itself the QThread the task should
    // run on.
    thread.post("now", [&] { onWorker = QThread::currentThread() == &thread; ran = true; }, false, 0);
    thread.start();
    ASSERT_TRUE(waitFor([&] { return ran.load(); }));
    EXPECT_TRUE(onWorker);
}

TEST(DelayedThread, StopWhileTasksAreQueuedRunsNothingAfterwards)
{
    auto thread = std::make_unique<DeleyedHDThread>();
    auto target = std::make_unique<Target>();
    Target* raw = target.get();
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    std::atomic<bool> posting{true};

    thread->start();
    // Two posters, like the market thread and the GUI thread, keep posting
    // due and not-yet-due tasks through the stop.
    std::vector<std::thread> posters;
    for (int p = 0; p < 2; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; posting; ++i) {
                // Each poster cycles through 50 keys, alternating delays of 0 and 1 s.
                thread->post(QString("key_%1_%2").arg(p).arg(i % 50), [&, raw] {
                    if (stopped)
                        afterStop.fetch_add(1);
                    raw->touch();
                }, false, i % 2);
                std::this_thread::yield();
            }
        });
    // Waiting for more than 100 runs makes the stop land while the worker is busy.
    ASSERT_TRUE(waitFor([&] { return raw->calls.load() > 100; }));

    thread->stop();
    // This is set only after stop has returned, so any task that sees it ran after the stop.
    stopped = true;
    EXPECT_TRUE(thread->isFinished());
    target.reset();   // a task still running now would touch freed memory
    std::this_thread::sleep_for(30ms);
    // Posting goes on for 30 ms after the stop, and those posts must be dropped.
    posting = false;
    for (auto& poster : posters)
        poster.join();
    thread.reset();
    EXPECT_EQ(afterStop.load(), 0);
}

TEST(DelayedThread, DestructorWaitsForARunningTaskToEnd)
{
    // A task longer than any fixed wait: the thread object must outlive it.
    auto thread = std::make_unique<DeleyedHDThread>();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    thread->post("slow", [&] {
        started = true;
        std::this_thread::sleep_for(1200ms);
        finished = true;
    }, false, 0);
    thread->start();
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    // The reset must block until the 1200 ms task returns, so finished is already true here.
    thread.reset();
    EXPECT_TRUE(finished);
}

TEST(DelayedThread, DestroyingAThreadThatNeverStartedIsFine)
{
    auto thread = std::make_unique<DeleyedHDThread>();
    // The task is still queued when a thread that was never started is destroyed.
    thread->post("never", [] {}, false, 0);
    thread.reset();
    SUCCEED();
}
