#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// One delayed task: due `delay` seconds after its stamp. The stamp is taken
// on a steady clock, so a burst that straddles midnight or a change of the
// wall clock behaves like any other.
class DelayedHandle final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using IntTask = std::function<int()>;
    using VoidTask = std::function<void()>;

    explicit DelayedHandle(QObject* parent = nullptr);
    // Copies delay, stamp and tasks; the QObject part is a fresh object.
    DelayedHandle(const DelayedHandle& other);
    DelayedHandle& operator=(const DelayedHandle& other);

    void setDelay(int seconds) { m_iDelay = seconds; }
    int delay() const { return m_iDelay; }
    void setStamp(TimePoint stamp) { m_oStamp = stamp; }
    TimePoint stamp() const { return m_oStamp; }

    void setIntTask(IntTask task) { m_oIntTask = std::move(task); }
    void setVoidTask(VoidTask task) { m_oVoidTask = std::move(task); }
    VoidTask voidTask() const { return m_oVoidTask; }

    bool isDue(TimePoint now) const;
    // Int task first, then void task; whatever either throws is dropped.
    void run() const;

private:
    int m_iDelay = 3;
    TimePoint m_oStamp = Clock::now();
    IntTask m_oIntTask;
    VoidTask m_oVoidTask;
};
