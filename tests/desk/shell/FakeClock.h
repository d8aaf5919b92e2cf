#pragma once

#include "DeleyedHDThread.h"

#include <atomic>
#include <chrono>

// A clock the test moves by hand, so that seconds of delay cost nothing.
class FakeClock final
{
public:
    DelayedHandle::TimePoint now() const { return m_oBase + std::chrono::milliseconds(m_iMs.load()); }
    void advanceTo(long ms) { m_iMs = ms; }
    DeleyedHDThread::ClockFunction function() { return [this] { return now(); }; }

private:
    const DelayedHandle::TimePoint m_oBase = DelayedHandle::Clock::now();
    std::atomic<long> m_iMs{0};
};
