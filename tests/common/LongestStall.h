#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>

// How long the thread it is made on answered nothing: a timer ticks every
// few milliseconds on the thread's event loop (a dialog's own loop too), and
// the longest gap between two ticks is kept. A stall still under way counts
// up to now.
class LongestStall final : public QObject
{
public:
    LongestStall()
    {
        m_clock.start();
        m_timer.start(5, this);
    }

    // From now on only.
    void restart()
    {
        m_nLast = m_clock.elapsed();
        m_nLongest = 0;
    }

    qint64 ms() const { return std::max(m_nLongest, m_clock.elapsed() - m_nLast); }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer.timerId())
            return;
        const qint64 now = m_clock.elapsed();
        m_nLongest = std::max(m_nLongest, now - m_nLast);
        m_nLast = now;
    }

private:
    QElapsedTimer m_clock;
    QBasicTimer m_timer;
    qint64 m_nLast = 0;
    qint64 m_nLongest = 0;
};
