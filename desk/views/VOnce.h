#pragma once

#include <atomic>

// Lets the first call through, once, whatever thread makes it: a panel's one
// full query after start-up.
class VOnce final
{
public:
    bool claim() { return !m_bDone.exchange(true); }
    bool done() const { return m_bDone.load(); }

private:
    std::atomic_bool m_bDone{false};
};
