#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls until the condition holds or the time runs out, so tests wait only as
// long as the library needs.
inline bool Eventually(const std::function<bool()>& test, int timeoutMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!test()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
