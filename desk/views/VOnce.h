#pragma once

#include <atomic>

// Lets the first call through, once for the whole process, whatever thread
// makes it: the panels' one full query after start-up.
class VOnce final
{
public:
    bool claim() { return !m_bDone.exchange(true); }
    bool done() const { return m_bDone.load(); }

private:
    std::atomic_bool m_bDone{false};
};
