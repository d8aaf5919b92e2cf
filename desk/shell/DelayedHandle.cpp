/*
 * Copying, due test and run of one delayed task: a copy takes delay, stamp and both tasks, but its
 * QObject part starts without a parent.
 */
#include "DelayedHandle.h"

DelayedHandle::DelayedHandle(QObject* parent) : QObject(parent) {}

DelayedHandle::DelayedHandle(const DelayedHandle& other)
    : QObject(nullptr),
      m_iDelay(other.m_iDelay),
      m_oStamp(other.m_oStamp),
      m_oIntTask(other.m_oIntTask),
      m_oVoidTask(other.m_oVoidTask)
{
}

DelayedHandle& DelayedHandle::operator=(const DelayedHandle& other)
{
    // Only the task data is copied; this object's name and parent stay as they were.
    m_iDelay = other.m_iDelay;
    m_oStamp = other.m_oStamp;
    m_oIntTask = other.m_oIntTask;
    m_oVoidTask = other.m_oVoidTask;
    return *this;
}

bool DelayedHandle::isDue(TimePoint now) const
{
    // Inclusive: with delay 3, a stamp exactly 3 s old is already due.
    return now - m_oStamp >= std::chrono::seconds(m_iDelay);
}

void DelayedHandle::run() const
{
    try {
        if (m_oIntTask)
            m_oIntTask();
        if (m_oVoidTask)
            m_oVoidTask();
    } catch (...) {
        // A failing task must not take the thread or the other tasks with it.
    }
}
