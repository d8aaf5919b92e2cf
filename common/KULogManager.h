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
// from a maintenance thread of its own.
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
    void flush();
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
    void maintenanceLoop();
    void checkRotateLocked();
    std::pair<std::string, int> pathForDate(const std::string& date) const;
    std::string firstFileName(const std::string& date) const;
    std::string followUpName(const std::string& date, int index) const;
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
};

using KULogManagerSingleton = ACE_Singleton<KULogManager, ACE_SYNCH_MUTEX>;
