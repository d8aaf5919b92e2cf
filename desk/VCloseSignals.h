#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP close the program the way closing its window
// does. The handler only writes the signal's number into a pipe; the GUI
// thread reads it, closes the top-level windows and ends every event loop,
// and the normal release path then saves the layout and header states and
// flushes the logs. A process whose release is not over kGraceSeconds after
// the first signal is ended by SIGALRM, armed in the handler itself, so a GUI
// thread too busy to read the pipe cannot hold the end off. SIGINT or SIGHUP
// ignored by whoever started the program (nohup, a background job) stays
// ignored. The previous handlers come back with the destructor.
class VCloseSignals final
{
public:
    static constexpr unsigned kGraceSeconds = 15;

    // Tests shorten the bound.
    explicit VCloseSignals(unsigned graceSeconds = kGraceSeconds);
    ~VCloseSignals();
    VCloseSignals(const VCloseSignals&) = delete;
    VCloseSignals& operator=(const VCloseSignals&) = delete;

    // Whether a signal has been read. Ending the event loops ends only the
    // waits under way: whoever goes on after one asks.
    bool closeRequested() const { return m_bCloseRequested; }
    // Runs when a signal is read, before any window closes: the windows close
    // in no set order, a floating panel maybe before its main window.
    void setBeforeClose(std::function<void()> action) { m_oBeforeClose = std::move(action); }

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_pNotifier;
    bool m_bCloseRequested = false;
    std::function<void()> m_oBeforeClose;
};
