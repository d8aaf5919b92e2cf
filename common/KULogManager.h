#pragma once

#include <ace/OS_NS_Thread.h>
#include <ace/Singleton.h>
#include <ace/Synch_Traits.h>
#include <ace/Thread_Mutex.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

// Back end of the log: points the process's standard error stream (where
// ACE's log writes) at the current day file, starts a follow-up file when
// the file outgrows its limit, purges old days and flushes every 10 seconds
// from a maintenance thread of its own. The front end's lines wait in memory
// until then (or until a flush, a switch of file, a full buffer, the exit or
// a crash dump), so that no thread that logs waits for the disk.
class KULogManager final
{
public:
    using DateSource = std::function<std::string()>;

    KULogManager();
    ~KULogManager();
    KULogManager(const KULogManager&) = delete;
    KULogManager& operator=(const KULogManager&) = delete;

    // The process-wide back end of this copy of the log manager.
    static KULogManager* instance();

    void open(const char* folder, const char* prefix);
    void checkRotate();
    std::string nextLogPath(const std::string& date);
    void purgeOldLogs();
    // Writes out the lines held, then the standard error stream.
    void flush();
    // Holds whole lines for the next flush.
    void append(const char* data, std::size_t length);
    void closeLog();

    void setSuspended(bool suspended);
    bool suspended() const;
    void setMaxFileSizeKB(int kilobytes);
    int maxFileSizeKB() const;
    void setMaxFiles(int days);
    int maxFiles() const;
    // Where "today" comes from ("%Y%m%d"); the local clock unless replaced.
    void setDateSource(DateSource source);

    std::string currentPath() const;
    std::string currentDate() const;
    bool isOpen() const;

private:
    static void* maintain(void* self);
    // At exit and after a crash dump: the lines held, written without lock
    // or allocation (a crash may have stopped a thread holding the lock).
    static void writeHeldLines();
    static void writeHeldAtExit();
    static void forgetHeldLines();
    void writeHeldLocked();
    void maintenanceLoop();
    void checkRotateLocked();
    std::pair<std::string, int> pathForDate(const std::string& date) const;
    std::string firstFileName(const std::string& date) const;
    std::string followUpName(const std::string& date, int index) const;
    // Whether a name in the folder is one of the two above, of any date.
    bool isDayFileName(const std::string& name) const;
    void purgeLocked();
    bool redirectStderr(const std::string& path);

    mutable std::mutex m_oStateMutex;
    std::string m_sFolder = ".";
    std::string m_sPrefix = "ku";
    std::string m_sDate;
    std::string m_sPath;
    int m_nMaxFileSizeKB = 8192;
    int m_nMaxFiles = 15;
    int m_nIndex = 0;
    bool m_bSuspended = true;
    bool m_bFileOpen = false;
    DateSource m_oDateSource;

    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bMaintenanceDone{false};
    bool m_bThreadSpawned = false;
    bool m_bThreadStarted = false;  // guarded by m_oStateMutex
    std::condition_variable m_oStarted;
    ACE_thread_t m_oThreadId{};

    static constexpr std::size_t kHeldBytes = 64 * 1024;
    std::mutex m_oHeldMutex;  // taken last: never held while taking another
    std::atomic<std::size_t> m_nHeld{0};
    char m_aHeld[kHeldBytes];
};

using KULogManagerSingleton = ACE_Singleton<KULogManager, ACE_SYNCH_MUTEX>;
