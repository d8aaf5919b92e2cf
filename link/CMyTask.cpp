#include "CMyTask.h"

#include "CMyTaskMethod.h"
#include "CrashThreadStack.h"

#include <ace/Time_Value.h>

#include <algorithm>
#include <memory>
#include <utility>

// Holds a job's bytes in the count until the job is gone (run or purged).
class CMyTask::ByteTicket final
{
public:
    ByteTicket(CMyTask& task, std::size_t bytes) : m_Task(task), m_Bytes(bytes) {}
    ~ByteTicket() { m_Task.ReleaseBytes(m_Bytes); }
    ByteTicket(const ByteTicket&) = delete;
    ByteTicket& operator=(const ByteTicket&) = delete;

private:
    CMyTask& m_Task;
    std::size_t m_Bytes;
};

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

void CMyTask::Enqueue(boost::function<void()> job, std::size_t bytes)
{
    if (bytes > 0) {
        {
            std::unique_lock<std::mutex> lock(m_ByteMutex);
            m_BytesFreed.wait(lock, [&] {
                return m_QueuedBytes == 0 || bytes <= m_ByteLimit - std::min(m_QueuedBytes, m_ByteLimit)
                       || thr_count() == 0;
            });
            m_QueuedBytes += bytes;
        }
        auto ticket = std::make_shared<ByteTicket>(*this, bytes);
        job = [job = std::move(job), ticket] { job(); };
    }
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
    // Producers waiting for room wait no longer: nothing runs until a restart.
    std::lock_guard<std::mutex> lock(m_ByteMutex);
    m_BytesFreed.notify_all();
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

std::size_t CMyTask::QueuedBytes() const
{
    std::lock_guard<std::mutex> lock(m_ByteMutex);
    return m_QueuedBytes;
}

void CMyTask::SetByteLimit(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_ByteMutex);
    m_ByteLimit = bytes;
    m_BytesFreed.notify_all();
}

void CMyTask::ReleaseBytes(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_ByteMutex);
    m_QueuedBytes -= bytes;
    m_BytesFreed.notify_all();
}

int CMyTask::svc()
{
    CrashThreadStack::armThisThread();
    for (;;) {
        std::unique_ptr<ACE_Method_Request> request(m_ActivationQueue.dequeue());
        if (!request || request->call() == -1)
            return 0;
    }
}
