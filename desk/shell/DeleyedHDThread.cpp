#include "DeleyedHDThread.h"

#include "CrashThreadStack.h"

#include <mutex>

namespace {
// Guards every task map; tasks themselves run outside it, so a task may post.
// A standard mutex: ThreadSanitizer sees its hand-overs, which it cannot in
// Qt's uninstrumented mutex.
std::mutex g_oTaskMutex;
using Lock = std::lock_guard<std::mutex>;
constexpr int kPollMs = 10;
constexpr int kIdleDelay = 3;
} // namespace

DeleyedHDThread::DeleyedHDThread(QObject* parent) : QThread(parent) {}

DeleyedHDThread::~DeleyedHDThread()
{
    stop();
    Lock lock(g_oTaskMutex);
    m_oTasks.clear();
}

void DeleyedHDThread::post(const QString& key, DelayedHandle::IntTask task, bool restart, int delay)
{
    const bool hasTask = static_cast<bool>(task);
    DelayedHandle handle;
    handle.setDelay(delay);
    handle.setIntTask(std::move(task));
    store(key, std::move(handle), hasTask, restart);
}

void DeleyedHDThread::post(const QString& key, DelayedHandle::VoidTask task, bool restart, int delay)
{
    const bool hasTask = static_cast<bool>(task);
    DelayedHandle handle;
    handle.setDelay(delay);
    handle.setVoidTask(std::move(task));
    store(key, std::move(handle), hasTask, restart);
}

void DeleyedHDThread::store(const QString& key, DelayedHandle handle, bool hasTask, bool restart)
{
    try {
        Lock lock(g_oTaskMutex);
        if (m_bStopRequest)
            return;
        handle.setStamp(now());
        const auto existing = m_oTasks.constFind(key);
        // Without restart a burst keeps the first stamp, so it runs once per delay.
        if (existing != m_oTasks.constEnd() && hasTask && !restart)
            handle.setStamp(existing->stamp());
        m_oTasks.insert(key, handle);
    } catch (...) {
        // The map is left as it was.
    }
}

void DeleyedHDThread::processDue()
{
    try {
        const DelayedHandle::TimePoint passTime = now();
        QString key;
        bool first = true;
        while (!m_bStopRequest) {
            DelayedHandle due;
            {
                Lock lock(g_oTaskMutex);
                auto it = first ? m_oTasks.begin() : m_oTasks.upperBound(key);
                if (it == m_oTasks.end())
                    return;
                first = false;
                key = it.key();
                if (!it->isDue(passTime))
                    continue;
                due = *it;
                // Emptied in the same locked step, so a task posted meanwhile is kept.
                DelayedHandle idle;
                idle.setDelay(kIdleDelay);
                idle.setStamp(now());
                *it = idle;
            }
            due.run();
        }
    } catch (...) {
        // Ends this pass only; the next one starts afresh.
    }
}

void DeleyedHDThread::stop()
{
    m_bStopRequest = true;
    if (QThread::currentThread() != this)
        wait();
}

void DeleyedHDThread::setClock(ClockFunction clock)
{
    Lock lock(g_oTaskMutex);
    m_oClock = std::move(clock);
}

DelayedHandle::TimePoint DeleyedHDThread::now() const
{
    return m_oClock ? m_oClock() : DelayedHandle::Clock::now();
}

void DeleyedHDThread::run()
{
    CrashThreadStack::armThisThread();
    m_bStopped = false;
    while (!m_bStopRequest) {
        msleep(kPollMs);
        processDue();
    }
    m_bStopped = true;
}
