#pragma once

#include <ace/Reactor.h>
#include <ace/Thread.h>

#include <future>
#include <thread>

// Runs the process-wide reactor's event loop on a thread of its own, as the
// API object does, for as long as it lives.
class ReactorLoop final
{
public:
    ReactorLoop()
    {
        m_Thread = std::thread([this] {
            ACE_Reactor* reactor = ACE_Reactor::instance();
            reactor->owner(ACE_Thread::self());
            reactor->reset_reactor_event_loop();
            m_Running.set_value();
            reactor->run_reactor_event_loop();
        });
        m_Running.get_future().wait();
    }
    ~ReactorLoop()
    {
        ACE_Reactor::instance()->end_reactor_event_loop();
        m_Thread.join();
    }
    ReactorLoop(const ReactorLoop&) = delete;
    ReactorLoop& operator=(const ReactorLoop&) = delete;

private:
    std::promise<void> m_Running;
    std::thread m_Thread;
};
