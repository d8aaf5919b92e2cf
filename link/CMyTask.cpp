#include "CMyTask.h"

#include "CMyTaskMethod.h"

#include <ace/Time_Value.h>

#include <memory>
#include <utility>

namespace {
// ACE counts 8 bytes for each queued method request, so this admits
// 2,621,440 waiting jobs before a producer blocks.
const size_t kHighWaterMark = 0x1400000;
} // namespace

CMyTask::CMyTask(int threadNum) : m_ThreadNum(threadNum)
{
    Activate();
}

CMyTask::~CMyTask()
{
    // Workers must not outlive the queue they wait on.
    Stop();
    Purge();
}

void CMyTask::Activate()
{
    if (thr_count() > 0 || m_ThreadNum <= 0)
        return;
    m_ActivationQueue.queue()->high_water_mark(kHighWaterMark);
    activate(THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, m_ThreadNum);
}

void CMyTask::Restart()
{
    Activate();
}

void CMyTask::Enqueue(boost::function<void()> job)
{
    auto request = std::make_unique<CMyTaskMethod>(std::move(job));
    if (m_ActivationQueue.enqueue(request.get()) != -1)
        request.release();
}

void CMyTask::Stop()
{
    // One stop request per worker: each worker ends at the first one it takes,
    // so none is left behind to end the workers of a later restart.
    const size_t workers = thr_count();
    for (size_t i = 0; i < workers; ++i)
        Enqueue(boost::function<void()>());
    wait();
}

void CMyTask::Purge()
{
    ACE_Time_Value now = ACE_Time_Value::zero;
    while (ACE_Method_Request* request = m_ActivationQueue.dequeue(&now)) {
        delete request;
        now = ACE_Time_Value::zero;
    }
}

size_t CMyTask::QueuedJobs()
{
    return m_ActivationQueue.method_count();
}

int CMyTask::svc()
{
    for (;;) {
        std::unique_ptr<ACE_Method_Request> request(m_ActivationQueue.dequeue());
        if (!request || request->call() == -1)
            return 0;
    }
}
