#pragma once

#include <ace/Activation_Queue.h>
#include <ace/Task.h>
#include <boost/function.hpp>

// A first-in first-out job queue served by a fixed number of worker threads:
// one for the send task, four for the receive task.
class CMyTask final : public ACE_Task<ACE_MT_SYNCH>
{
public:
    explicit CMyTask(int threadNum);
    ~CMyTask() override;

    CMyTask(const CMyTask&) = delete;
    CMyTask& operator=(const CMyTask&) = delete;

    // Blocks while the queue stands at its high-water mark.
    void Enqueue(boost::function<void()> job);
    // Lets every job queued so far run, then ends the workers and joins them.
    void Stop();
    // Starts the workers again after a Stop (nothing when they run or the
    // task has no threads).
    void Restart();
    // Drops every job still queued without running it.
    void Purge();

    int ThreadNum() const { return m_ThreadNum; }
    size_t QueuedJobs();

    int svc() override;

private:
    void Activate();

    ACE_Activation_Queue m_ActivationQueue;
    int m_ThreadNum = 0;
};
