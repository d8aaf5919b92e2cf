#pragma once

#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP close the program the way closing its window
// does. The handler only writes the signal's number into a pipe; the GUI
// thread reads it, closes the top-level windows and ends every event loop,
// and the normal release path then saves the layout and header states and
// flushes the logs. A process whose release is not over kGraceSeconds after
// the signal is ended by SIGALRM. SIGINT or SIGHUP ignored by whoever started
// the program (nohup, a background job) stays ignored. The previous handlers come back with the destructor.
class VCloseSignals final
{
public:
    static constexpr unsigned kGraceSeconds = 15;

    VCloseSignals();
    ~VCloseSignals();
    VCloseSignals(const VCloseSignals&) = delete;
    VCloseSignals& operator=(const VCloseSignals&) = delete;

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_pNotifier;
};
