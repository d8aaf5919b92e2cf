#pragma once

#include <functional>
#include <utility>

// Runs its callable when it goes out of scope, so that the release runs on
// every way out of main.
class ExitGuard final
{
public:
    explicit ExitGuard(std::function<void()> onExit) : m_oOnExit(std::move(onExit)) {}
    ~ExitGuard()
    {
        if (!m_bDismissed && m_oOnExit)
            m_oOnExit();
    }
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;

private:
    bool m_bDismissed = false;
    std::function<void()> m_oOnExit;
};
