/*
 * Tests CMyTask, a pool of worker threads that drains one shared job queue. Jobs go in through
 * Enqueue, optionally with a byte size counted against the limit set by SetByteLimit. Stop,
 * Restart and Purge control the pool, while thr_count, QueuedJobs and QueuedBytes report its
 * state. JobLog records which job ran on which thread and lets a test wait for a count. Gate holds
 * jobs inside their workers until the test opens it, which pins jobs in flight.
 */
#include "CMyTask.h"
#include "CrashThreadStack.h"
#include "Eventually.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Records jobs as they run; lets a test hold the workers at a gate.
class JobLog final
{
public:
    void Add(int id)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Recording the thread id as well lets a test count how many distinct workers ran jobs.
        m_Ids.push_back(id);
        m_Threads.insert(std::this_thread::get_id());
        // Waking every waiter lets WaitFor re-check its count after each job.
        m_Changed.notify_all();
    }
    std::vector<int> Ids()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Ids;
    }
    size_t ThreadCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Threads.size();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The ten-second bound turns a stalled pool into a false return and a test failure instead
        // of a hang.
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Ids.size() >= count; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<int> m_Ids;
    std::set<std::thread::id> m_Threads;
};

class Gate final
{
public:
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Once opened, the gate stays open, so any later Pass returns at once.
        m_Opened.wait(lock, [&] { return m_Open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Opened.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Opened;
    bool m_Open = false;
};

TEST(CMyTask, OneWorkerRunsJobsInQueueOrder)
{
    JobLog log;
    // With a single worker nothing runs concurrently, so jobs must finish in exactly the order
    // they were queued.
    auto task = boost::make_shared<CMyTask>(1);
    for (int i = 0; i < 200; ++i)
        task->Enqueue([&log, i] { log.Add(i); });
    ASSERT_TRUE(log.WaitFor(200));
    const auto ids = log.Ids();
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ids[static_cast<size_t>(i)], i);
}

TEST(CMyTask, FourWorkersRunJobsInParallel)
{
    JobLog log;
    Gate gate;
    std::atomic<int> waiting{0};
    auto task = boost::make_shared<CMyTask>(4);
    // With four workers, the four gated jobs can only all be waiting at once if four threads hold
    // them.
    EXPECT_EQ(task->thr_count(), 4u);
    for (int i = 0; i < 4; ++i)
        task->Enqueue([&, i] {
            ++waiting;
            gate.Pass();
            log.Add(i);
        });
    // All four jobs can only be waiting at once if four threads run them.
    Eventually([&] { return waiting >= 4; }, 5000);
    EXPECT_EQ(waiting.load(), 4);
    gate.Open();
    ASSERT_TRUE(log.WaitFor(4));
    // Four distinct thread ids confirm that separate workers ran the jobs.
    EXPECT_EQ(log.ThreadCount(), 4u);
}

TEST(CMyTask, StopDrainsEveryJobQueuedBeforeIt)
{
    JobLog log;
    Gate gate;
    auto task = boost::make_shared<CMyTask>(2);
    // Two gated jobs occupy both workers, so all 50 logged jobs are still queued when Stop is
    // called.
    task->Enqueue([&] { gate.Pass(); });
    task->Enqueue([&] { gate.Pass(); });
    for (int i = 0; i < 50; ++i)
        task->Enqueue([&log, i] { log.Add(i); });
    // The gate opens 20 ms later, while Stop is waiting on the workers.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Open();
    });
    task->Stop();
    opener.join();
    // Stop returned only after every job queued before it had run.
    EXPECT_EQ(log.Ids().size(), 50u);
    EXPECT_EQ(task->thr_count(), 0u);
    EXPECT_EQ(task->QueuedJobs(), 0u) << "no stop request may be left behind";
}

TEST(CMyTask, StopOnStoppedTaskReturnsAndQueuesNothing)
{
    auto task = boost::make_shared<CMyTask>(3);
    task->Stop();
    // A second Stop on a stopped pool returns at once and queues nothing.
    task->Stop();
    EXPECT_EQ(task->thr_count(), 0u);
    EXPECT_EQ(task->QueuedJobs(), 0u);
}

TEST(CMyTask, WorkersRunAgainAfterARestart)
{
    JobLog log;
    auto task = boost::make_shared<CMyTask>(4);
    task->Stop();
    task->Enqueue([&log] { log.Add(1); });
    // Jobs queued while stopped stay in the queue until Restart brings the workers back.
    EXPECT_EQ(task->QueuedJobs(), 1u) << "a stopped task keeps what is queued";
    task->Restart();
    EXPECT_EQ(task->thr_count(), 4u);
    ASSERT_TRUE(log.WaitFor(1));
    for (int i = 2; i <= 40; ++i)
        task->Enqueue([&log, i] { log.Add(i); });
    ASSERT_TRUE(log.WaitFor(40));
    task->Restart(); // running: nothing changes
    EXPECT_EQ(task->thr_count(), 4u);
}

TEST(CMyTask, PurgeDropsQueuedJobsUnrun)
{
    JobLog log;
    auto task = boost::make_shared<CMyTask>(1);
    task->Stop();
    for (int i = 0; i < 5; ++i)
        task->Enqueue([&log, i] { log.Add(i); });
    // Purge drops the five jobs unrun. Restart then Stop would run anything left over, so an empty
    // log proves they are gone.
    task->Purge();
    EXPECT_EQ(task->QueuedJobs(), 0u);
    task->Restart();
    task->Stop();
    EXPECT_TRUE(log.Ids().empty());
}

TEST(CMyTask, TaskWithoutThreadsNeverRunsItsJobs)
{
    JobLog log;
    auto task = boost::make_shared<CMyTask>(0);
    EXPECT_EQ(task->thr_count(), 0u);
    task->Enqueue([&log] { log.Add(1); });
    // A pool built with zero threads stays at zero after Restart, so its job is never picked up.
    task->Restart();
    EXPECT_EQ(task->thr_count(), 0u);
    // The short sleep gives any worker a chance to run the job before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(log.Ids().empty());
    EXPECT_EQ(task->QueuedJobs(), 1u);
}

TEST(CMyTask, DestroyingARunningTaskEndsItsWorkers)
{
    JobLog log;
    {
        auto task = boost::make_shared<CMyTask>(4);
        for (int i = 0; i < 10; ++i)
            task->Enqueue([&log, i] { log.Add(i); });
    }
    // All ten ids are in the log once the task is destroyed, so its destruction waited for the
    // queued jobs to run.
    EXPECT_EQ(log.Ids().size(), 10u);
}

// A worker that overflows its stack still leaves a crash dump: the filter runs
// on the worker's own alternate signal stack.
TEST(CMyTask, WorkersHaveAnAlternateSignalStack)
{
    std::atomic<int> armed{0};
    auto task = boost::make_shared<CMyTask>(4);
    for (int i = 0; i < 16; ++i)
        task->Enqueue([&armed] { armed += CrashThreadStack::isArmed(); });
    task->Stop();
    EXPECT_EQ(armed.load(), 16);
}

// Frames count by their bytes: at the limit the producer waits for the
// workers instead of piling up memory, and no job is lost.
TEST(CMyTask, ProducersWaitAtTheByteLimitUntilTheWorkersCatchUp)
{
    JobLog log;
    Gate gate;
    auto task = boost::make_shared<CMyTask>(1);
    task->SetByteLimit(100);
    // The first job blocks at the gate while its 40 bytes still count, so the second job brings
    // the total to 80.
    task->Enqueue([&] { gate.Pass(); log.Add(0); }, 40);
    task->Enqueue([&] { log.Add(1); }, 40);
    EXPECT_EQ(task->QueuedBytes(), 80u) << "a running job still holds its bytes";
    // A third 40-byte job would make 120 bytes, over the limit of 100, so its Enqueue blocks on
    // another thread.
    auto third = std::async(std::launch::async, [&] { task->Enqueue([&] { log.Add(2); }, 40); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "120 > 100 bytes";
    EXPECT_LE(task->QueuedBytes(), 100u);
    // When the first job ends, its bytes are released and the blocked Enqueue can go in.
    gate.Open();
    third.get();
    // A job larger than the limit goes in once the queue is empty.
    task->Enqueue([&] { log.Add(3); }, 1000);
    ASSERT_TRUE(log.WaitFor(4));
    EXPECT_EQ(log.Ids(), (std::vector<int>{0, 1, 2, 3}));
    // Bytes are released after a job returns, so the count reaches zero a moment after the last
    // log entry.
    EXPECT_TRUE(Eventually([&] { return task->QueuedBytes() == 0; }));
}

TEST(CMyTask, PurgedOrStoppedJobsHoldNoBytes)
{
    auto task = boost::make_shared<CMyTask>(1);
    task->SetByteLimit(100);
    task->Stop();
    for (int i = 0; i < 5; ++i)
        task->Enqueue([] {}, 60);  // a stopped task makes nobody wait
    // Five 60-byte jobs make 300 bytes, above the limit, and none of them blocked because the pool
    // was stopped.
    EXPECT_EQ(task->QueuedBytes(), 300u);
    task->Purge();
    EXPECT_EQ(task->QueuedBytes(), 0u);
}

} // namespace
