#pragma once
// What the test servers' programs share: their arguments, one log line at a
// time with the local time, and waiting for Ctrl-C or SIGTERM.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <pthread.h>
#include <sys/time.h>

namespace TestProgram {

inline bool Number(const char* text, long max, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > max)
        return false;
    out = value;
    return true;
}

// [--port N] [--scenario FILE] [--seconds N]; false on anything else.
struct Arguments
{
    long port = 0;    // 0: a free one
    long seconds = 0; // 0: until interrupted
    std::string scenarioFile;
};

inline bool ReadArguments(int argc, char** argv, Arguments& out)
{
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            if (!Number(argv[++i], 65535, out.port))
                return false;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            if (!Number(argv[++i], 7 * 24 * 3600, out.seconds))
                return false;
        } else if (std::strcmp(argv[i], "--scenario") == 0 && hasValue) {
            out.scenarioFile = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// One whole line at a time, with the local time, though several threads log.
inline void LogLine(const std::string& text)
{
    static std::mutex mutex;
    timeval now{};
    ::gettimeofday(&now, nullptr);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%H:%M:%S", &local);
    std::lock_guard<std::mutex> lock(mutex);
    std::printf("%s.%03ld %s\n", stamp, static_cast<long>(now.tv_usec / 1000), text.c_str());
    std::fflush(stdout);
}

// Blocks SIGINT and SIGTERM in this thread and every thread it starts later,
// so that only WaitForStopSignal takes them. Call before starting threads.
inline sigset_t BlockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

// Waits up to 200 ms; true when a stop signal came.
inline bool WaitForStopSignal(const sigset_t& stopSignals)
{
    const timespec tick{0, 200 * 1000 * 1000};
    const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
    return signal == SIGINT || signal == SIGTERM;
}

} // namespace TestProgram
