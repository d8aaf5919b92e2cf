#pragma once

#include <mutex>
#include <utility>

// One cached item and the mutex that guards it: the only way to the item is
// a call that holds the mutex for its whole run.
template <class T>
class LockedItem final
{
public:
    template <class F>
    decltype(auto) with(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return std::forward<F>(f)(m_oItem);
    }

    template <class F>
    decltype(auto) with(F&& f) const
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return std::forward<F>(f)(m_oItem);
    }

    T copy() const
    {
        return with([](const T& item) { return item; });
    }

private:
    mutable std::mutex m_oMutex;
    T m_oItem{};
};
