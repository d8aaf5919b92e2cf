/*
 * Installs handlers for five fatal signals; on the first fault the handler writes a text dump into
 * a dump folder derived from the program folder, calls the registered last-words functions and
 * lets the signal end the process. install() puts every text the handler needs into static
 * buffers, reads the UTC offset and calls backtrace() once beforehand, so the handler touches only
 * those buffers and plain system calls. The Text appender builds each name and line in place
 * without allocation, and civilTime() turns the clock into calendar fields by arithmetic alone.
 */
#include "CrashDump.h"

#include "CrashThreadStack.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Everything the filter needs is prepared here at install time, so that the
// handler itself only copies bytes and makes plain system calls.
constexpr std::size_t kPathSize = PATH_MAX + 256;
// Capacity of the product and build buffers, terminator included, so each keeps at most 63
// characters; longer texts are cut.
constexpr std::size_t kTextSize = 64;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The handler records at most this many return addresses, the innermost ones, for deeper stacks.
constexpr int kMaxFrames = 64;

char g_product[kTextSize] = "Tollen";
char g_build[kTextSize] = "0";
char g_dumpDir[kPathSize] = "";   // ends with "/"
char g_dumpPath[kPathSize] = "";
// Seconds east of UTC, taken once at install and applied to every dump time.
long g_utcOffset = 0;
// Set by the first fault and never cleared, so a process writes at most one dump.
std::atomic_flag g_inFilter = ATOMIC_FLAG_INIT;

// Bounded appender over a fixed buffer; a text that does not fit marks it failed.
class Text final
{
public:
    // Terminates at once, so the buffer is a valid empty string even when nothing fits; size must
    // be at least 1.
    Text(char* buffer, std::size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

    Text& add(const char* text)
    {
        for (; *text != '\0'; ++text)
            put(*text);
        return *this;
    }

    // Writes value in the given base, padded with leading zeros to width: number(7, 2) gives "07"
    // and number(255, 1, 16) gives "ff". Digits are collected lowest first, then written in
    // reverse.
    Text& number(unsigned long value, int width = 1, unsigned base = 10)
    {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && count < 32);
        for (int pad = count; pad < width; ++pad)
            put('0');
        while (count > 0)
            put(digits[--count]);
        return *this;
    }

    Text& signedNumber(long value)
    {
        if (value < 0) {
            put('-');
            // Negating in unsigned arithmetic gives the magnitude even for the most negative long,
            // which has no positive long counterpart.
            return number(0UL - static_cast<unsigned long>(value));
        }
        return number(static_cast<unsigned long>(value));
    }

    bool ok() const { return !m_failed; }
    std::size_t length() const { return m_length; }

private:
    void put(char c)
    {
        // One byte is always kept for the terminator: with size 4 the buffer holds three
        // characters, and the fourth put fails, leaving the text cut short but terminated.
        if (m_length + 1 >= m_size) {
            m_failed = true;
            return;
        }
        m_buffer[m_length++] = c;
        m_buffer[m_length] = '\0';
    }

    char* m_buffer;
    std::size_t m_size;
    std::size_t m_length = 0;
    bool m_failed = false;
};

// Copies source into target, cut to size - 1 characters; a cut is not reported.
void copyText(char* target, std::size_t size, const char* source)
{
    Text(target, size).add(source);
}

void writeAll(int fd, const char* data, std::size_t length)
{
    // Loops because write may take only part of the data; an interrupted call is retried, while an
    // error or a zero-byte write ends the attempt and the rest is dropped.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

// Header lines, then one symbol line per stack frame, then "end". The header is built in one
// 256-byte buffer; when it does not fit, only the part that fit is written.
void writeDumpBody(int fd, const CrashInfo& info)
{
    char line[256];
    Text text(line, sizeof line);
    text.add(g_product).add(" crash dump\nbuild: ").add(g_build)
        .add("\nsignal: ").signedNumber(info.signal).add(" (").add(CrashDump::signalName(info.signal))
        .add(")\ncode: ").signedNumber(info.code)
        .add("\naddress: 0x").number(reinterpret_cast<std::uintptr_t>(info.address), 1, 16)
        .add("\nprocess: ").signedNumber(static_cast<long>(::getpid()))
        .add("\nthread: ").signedNumber(info.threadId)
        .add("\nbacktrace:\n");
    writeAll(fd, line, text.length());

    void* frames[kMaxFrames];
    // backtrace_symbols_fd writes the symbol lines straight to the file, so the symbol texts need
    // no allocation.
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "end\n");
}

// Up to four functions run after the dump; an empty slot is null. Atomic so addLastWords can fill
// a slot while a handler on another thread reads them.
std::atomic<void (*)()> g_lastWords[4] = {};

void onFatalSignal(int signal, siginfo_t* sigInfo, void*)
{
    const int savedErrno = errno;
    // One dump per process: a second fault (another thread, or the filter
    // itself) goes straight to the default handling.
    if (!g_inFilter.test_and_set()) {
        CrashInfo info;
        info.signal = signal;
        info.code = sigInfo != nullptr ? sigInfo->si_code : 0;
        // Only a fault the kernel raised has an address; a sent signal has none.
        info.address = sigInfo != nullptr && sigInfo->si_code > 0 ? sigInfo->si_addr : nullptr;
        info.threadId = static_cast<long>(::syscall(SYS_gettid));
        CrashDump::writeCrashDump(info);
        // Slots fill front to back, so these run in the order they were added.
        for (auto& words : g_lastWords) {
            if (void (*call)() = words.load())
                call();
        }
    }
    // End as the process would have: the default action of the same signal,
    // delivered as soon as the handler returns.
    struct sigaction fallback {};
    // Resetting to SIG_DFL before raising means the pending signal meets the default action rather
    // than this handler again.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

// Writes the folder of the running executable, read from /proc/self/exe, into out, or "." when the
// link cannot be read. An executable at "/app/bin/tool" gives "/app/bin", one at "/tool" gives
// "/".
void findProgramDir(char* out, std::size_t size)
{
    char exe[kPathSize];
    // One byte is held back because readlink does not terminate what it writes.
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) {
        copyText(out, size, ".");
        return;
    }
    exe[length] = '\0';
    char* slash = std::strrchr(exe, '/');
    if (slash != nullptr)
        *slash = '\0';
    copyText(out, size, exe[0] != '\0' ? exe : "/");
}

} // namespace

void CrashDump::install(const char* product, const char* build, const char* programDir)
{
    copyText(g_product, sizeof g_product, product);
    copyText(g_build, sizeof g_build, build);

    char dir[kPathSize];
    if (programDir != nullptr)
        copyText(dir, sizeof dir, programDir);
    else
        findProgramDir(dir, sizeof dir);
    // With programDir "/app/bin" the dump folder becomes "/app/bin/../dump/".
    Text(g_dumpDir, sizeof g_dumpDir).add(dir).add("/../dump/");

    // The local time zone is read here: its conversion is not safe inside a handler.
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local) != nullptr)
        g_utcOffset = local.tm_gmtoff;

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    // A stack overflow leaves no stack for the handler: it runs on the
    // thread's alternate one. Other threads arm theirs as they start.
    CrashThreadStack::armThisThread();

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
}

// Claims the first empty slot by compare-and-swap, so concurrent callers never take the same slot,
// and stops early when a slot already holds words. With all four slots holding other functions,
// the call has no effect.
void CrashDump::addLastWords(void (*words)())
{
    for (auto& slot : g_lastWords) {
        void (*expected)() = nullptr;
        if (slot.compare_exchange_strong(expected, words) || expected == words)
            return;
    }
}

const char* CrashDump::writeCrashDump(const CrashInfo& info)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Uses the offset read at install instead of converting through the time-zone library.
    const CrashTime time = civilTime(now.tv_sec, g_utcOffset);

    // Only the last level is created; an existing folder is fine.
    ::mkdir(g_dumpDir, 0755);

    // Room for two 63-character texts plus the date, separators and extension.
    char name[kTextSize * 3];
    if (dumpFileName(name, sizeof name, g_product, g_build, time) == 0)
        return nullptr;
    Text path(g_dumpPath, sizeof g_dumpPath);
    // A cut path would name the wrong file, so an overflow gives up instead.
    if (!path.add(g_dumpDir).add(name).ok())
        return nullptr;

    // O_TRUNC means a second dump in the same second with the same product and build replaces the
    // first.
    const int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    writeDumpBody(fd, info);
    ::close(fd);
    return g_dumpPath;
}

std::size_t CrashDump::dumpFileName(char* out, std::size_t size, const char* product,
                                    const char* build, const CrashTime& time)
{
    // Text writes a terminator on construction, which needs at least one byte.
    if (size == 0)
        return 0;
    Text name(out, size);
    // Each field is zero-padded to its width, so month 3 becomes "03" and second 7 becomes "07".
    name.add(product).add("-").add(build).add("-")
        .number(static_cast<unsigned long>(time.year), 4)
        .number(static_cast<unsigned long>(time.month), 2)
        .number(static_cast<unsigned long>(time.day), 2).add(".")
        .number(static_cast<unsigned long>(time.hour), 2)
        .number(static_cast<unsigned long>(time.minute), 2)
        .number(static_cast<unsigned long>(time.second), 2).add(".dmp");
    // On overflow the partial name is erased, so a caller never gets a cut file name.
    if (!name.ok()) {
        out[0] = '\0';
        return 0;
    }
    return name.length();
}

CrashTime CrashDump::civilTime(std::time_t seconds, long utcOffset)
{
    // Days to a proleptic Gregorian date, without the time-zone machinery.
    const long long local = static_cast<long long>(seconds) + utcOffset;
    long long days = local / 86400;
    long long secondOfDay = local % 86400;
    // Division truncates toward zero, so a time before the epoch needs a borrow: local = -1 gives
    // days -1 and secondOfDay 86399, the last second of the previous day.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Shifts the day count so each year starts in March, putting the leap day at a year's end;
    // 146097 is the number of days in 400 Gregorian years.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // For seconds 0 and offset 0 the shifted count is 719468: era 4, dayOfEra 135080, yearOfEra
    // 369, dayOfYear 306 and monthIndex 10, which give day 1, month 1 and year 369 + 1600 + 1 =
    // 1970.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;

    CrashTime time;
    time.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex 0 is March, and 10 and 11 are January and February, which fall in the next
    // calendar year; hence the +1 to the year.
    time.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay % 3600 / 60);
    time.second = static_cast<int>(secondOfDay % 60);
    return time;
}

const char* CrashDump::signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}
