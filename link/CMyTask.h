#pragma once

#include <ace/Activation_Queue.h>
#include <ace/Task.h>
#include <boost/function.hpp>

#include <condition_variable>
#include <cstddef>
#include <mutex>

// A first-in first-out job queue served by a fixed number of worker threads:
// one for the send task, four for the receive task.
//
// Jobs that carry data (frames) say how many bytes they hold, and the queue
// is bounded by those bytes as well as by the number of jobs: at the limit the
// producer waits until the workers have run enough jobs, so nothing is lost
// and memory stays bounded. For the receive task the producer is the reactor
// thread, so while the limit holds no link is read and the servers are held
// back by TCP's own flow control; for the send task it is the caller of a
// request. A stopped task makes nobody wait: its queue is purged at restart.
class CMyTask final : public ACE_Task<ACE_MT_SYNCH>
{
public:
    explicit CMyTask(int threadNum);
    ~CMyTask() override;

    CMyTask(const CMyTask&) = delete;
    CMyTask& operator=(const CMyTask&) = delete;

    // Bytes a task may hold queued: far above any normal burst of frames.
    static const std::size_t kDefaultByteLimit = std::size_t(256) << 20;

    // Blocks while the queue stands at its high-water mark, or while the
    // job's bytes would take the queued bytes past the limit (a job larger
    // than the limit waits for an empty queue).
    void Enqueue(boost::function<void()> job, std::size_t bytes = 0);
    // Lets every job queued so far run, then ends the workers and joins them.
    void Stop();
    // Starts the workers again after a Stop (nothing when they run or the
    // task has no threads).
    void Restart();
    // Drops every job still queued without running it.
    void Purge();

    int ThreadNum() const { return m_ThreadNum; }
    size_t QueuedJobs();
    // Bytes of the jobs queued or running.
    std::size_t QueuedBytes() const;
    void SetByteLimit(std::size_t bytes);

    int svc() override;

private:
    class ByteTicket;

    void Activate();
    void ReleaseBytes(std::size_t bytes);

    ACE_Activation_Queue m_ActivationQueue;
    int m_ThreadNum = 0;

    mutable std::mutex m_ByteMutex;
    std::condition_variable m_BytesFreed;
    std::size_t m_QueuedBytes = 0;
    std::size_t m_ByteLimit = kDefaultByteLimit;
};
