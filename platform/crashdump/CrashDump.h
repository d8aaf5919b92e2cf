#pragma once

#include <cstddef>
#include <ctime>

// The process's last word on a fatal fault: a filter that runs on the faulting
// thread, writes a dump file "<product>-<build>-YYYYMMDD.hhmmss.dmp" into the
// folder "../dump/" beside the program folder and then lets the process end as
// it would have without it. Everything that runs inside the filter is
// async-signal-safe: no allocation, no stdio, no locks.

// What the filter learns about the fault.
struct CrashInfo final
{
    int signal = 0;
    int code = 0;              // the kernel's reason code of the signal
    void* address = nullptr;   // faulting address, when the signal has one
    long threadId = 0;
};

// A broken-down local time, as the dump file name uses it.
struct CrashTime final
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class CrashDump final
{
public:
    // Remembers the product and build texts and the program folder (the
    // executable's own folder unless one is given), then installs the filter
    // for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
    static void install(const char* product, const char* build, const char* programDir = nullptr);

    // The filter itself; returns the path written, or nullptr when no file
    // could be made. Safe inside a signal handler.
    static const char* writeCrashDump(const CrashInfo& info);

    // A function the filter calls after the dump, such as one writing out log
    // lines still held in memory; it must be async-signal-safe. Up to four are
    // kept; one added twice is called once.
    static void addLastWords(void (*words)());

    // "<product>-<build>-YYYYMMDD.hhmmss.dmp" into out (always terminated);
    // returns its length, or 0 when it does not fit.
    static std::size_t dumpFileName(char* out, std::size_t size, const char* product,
                                    const char* build, const CrashTime& time);

    // Seconds since the epoch shifted by a UTC offset, as calendar fields.
    static CrashTime civilTime(std::time_t seconds, long utcOffset);

    // Name of a fatal signal ("SIGSEGV", ...), "signal" for any other.
    static const char* signalName(int signal);
};
