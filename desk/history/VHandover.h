#pragma once

#include <mutex>
#include <utility>

// A worker's result on its way to the GUI thread: the worker puts it here
// under the lock and posts its generation; the GUI thread takes it while the
// generation is still the one put last.
template <class T>
class VHandover final
{
public:
    void put(int generation, T value)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_nGeneration = generation;
        m_oValue = std::move(value);
    }

    // False when a later result was put since.
    bool take(int generation, T& value)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        if (m_nGeneration != generation)
            return false;
        value = std::move(m_oValue);
        m_oValue = T();
        return true;
    }

private:
    std::mutex m_oMutex;
    int m_nGeneration = 0;
    T m_oValue;
};
