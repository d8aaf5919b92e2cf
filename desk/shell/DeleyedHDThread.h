#pragma once

#include "DelayedHandle.h"

#include <QMap>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <type_traits>

// Runs small tasks some seconds after they are posted, one pending task per
// key: a post under a key that has a pending task replaces it, so a burst of
// posts runs once, with the last task.
class DeleyedHDThread final : public QThread
{
    Q_OBJECT

public:
    using ClockFunction = std::function<DelayedHandle::TimePoint()>;

    explicit DeleyedHDThread(QObject* parent = nullptr);
    // Stops the loop and waits until it has ended before anything is freed.
    ~DeleyedHDThread() override;

    void post(const QString& key, DelayedHandle::IntTask task, bool restart, int delay);
    void post(const QString& key, DelayedHandle::VoidTask task, bool restart, int delay);
    // A lambda picks the overload by what it returns.
    template <class Task, class = std::enable_if_t<!std::is_same_v<std::decay_t<Task>, DelayedHandle::IntTask>
                                                   && !std::is_same_v<std::decay_t<Task>, DelayedHandle::VoidTask>>>
    void post(const QString& key, Task&& task, bool restart, int delay)
    {
        if constexpr (std::is_same_v<std::invoke_result_t<Task>, int>)
            post(key, DelayedHandle::IntTask(std::forward<Task>(task)), restart, delay);
        else
            post(key, DelayedHandle::VoidTask(std::forward<Task>(task)), restart, delay);
    }

    // One pass over the tasks: runs those that are due.
    void processDue();

    // Refuses posts from now on, ends the loop and waits for it, so that no
    // task runs after this returns. The shut-down calls it before it deletes
    // the objects the tasks point at.
    void stop();

    // The time source; tests replace the steady clock with their own.
    void setClock(ClockFunction clock);

protected:
    void run() override;

private:
    void store(const QString& key, DelayedHandle handle, bool hasTask, bool restart);
    DelayedHandle::TimePoint now() const;

    std::atomic<bool> m_bStopRequest{false};
    std::atomic<bool> m_bStopped{true};
    QMap<QString, DelayedHandle> m_oTasks;
    ClockFunction m_oClock;
};
