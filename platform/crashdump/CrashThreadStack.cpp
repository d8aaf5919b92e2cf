/*
 * Gives each calling thread its own alternate signal stack, created on that thread's first
 * armThisThread() call and switched off when the thread ends.
 */
#include "CrashThreadStack.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <memory>

namespace {

class ThreadStack final
{
public:
    ThreadStack()
    {
        if (CrashThreadStack::isArmed())
            return;
        // At least 64 KiB, more when the platform's minimum is larger; if the kernel refuses the
        // stack, the memory is freed and the destructor does nothing.
        const std::size_t size = std::max<std::size_t>(64 * 1024, SIGSTKSZ);
        m_memory = std::make_unique<char[]>(size);
        stack_t stack{};
        stack.ss_sp = m_memory.get();
        stack.ss_size = size;
        if (::sigaltstack(&stack, nullptr) != 0)
            m_memory.reset();
    }
    ~ThreadStack()
    {
        if (!m_memory)
            return;
        // Switched off before its memory goes, unless a signal runs on it.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    ThreadStack(const ThreadStack&) = delete;
    ThreadStack& operator=(const ThreadStack&) = delete;

private:
    std::unique_ptr<char[]> m_memory;
};

} // namespace

void CrashThreadStack::armThisThread()
{
    thread_local ThreadStack stack;
    (void)stack;
}

bool CrashThreadStack::isArmed()
{
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}
