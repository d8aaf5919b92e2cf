#include "KULogManager.h"

#include "CrashDump.h"
#include "CrashThreadStack.h"
#include "MFunctions.h"
#include "MLogMgr.h"

#include <ace/Log_Msg.h>
#include <ace/OS_NS_unistd.h>
#include <ace/Thread_Manager.h>

#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Holds ACE's own log lock: every copy of the log manager in the process
// writes through it, so no line lands half in the old file, half in the new.
class AceLogLock final
{
public:
    AceLogLock() { ACE_LOG_MSG->acquire(); }
    ~AceLogLock() { ACE_LOG_MSG->release(); }
    AceLogLock(const AceLogLock&) = delete;
    AceLogLock& operator=(const AceLogLock&) = delete;
};

constexpr int kSleepMs = 100;
constexpr int kCheckEverySeconds = 9;

// The back end whose held lines the exit and the crash filter write out:
// the last one that held a line.
std::atomic<KULogManager*> g_pHolding{nullptr};

void writeAll(const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

} // namespace

KULogManager::KULogManager()
{
    static const bool registered = [] {
        CrashDump::addLastWords(&KULogManager::writeHeldLines);
        ::pthread_atfork(nullptr, nullptr, &KULogManager::forgetHeldLines);
        return std::atexit(&KULogManager::writeHeldAtExit) == 0;
    }();
    (void)registered;
    if (ACE_Thread_Manager::instance()->spawn(&KULogManager::maintain, this,
                                              THR_NEW_LWP | THR_JOINABLE, &m_oThreadId) == -1) {
        ACE_ERROR((LM_ERROR, "Spawning Reactor.\n"));
        return;
    }
    m_bThreadSpawned = true;
    // ACE sets the new thread up (its log state) before it calls maintain;
    // a process that ended during that set-up hung at exit, the new thread
    // waiting for a lock the exiting one held while it joined the thread.
    std::unique_lock<std::mutex> lock(m_oStateMutex);
    m_oStarted.wait(lock, [this] { return m_bThreadStarted; });
}

KULogManager::~KULogManager()
{
    closeLog();
    KULogManager* self = this;
    g_pHolding.compare_exchange_strong(self, nullptr);
}

KULogManager* KULogManager::instance()
{
    return KULogManagerSingleton::instance();
}

void KULogManager::open(const char* folder, const char* prefix)
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    if (folder)
        m_sFolder = folder;
    if (prefix)
        m_sPrefix = prefix;
    if (!m_bSuspended)
        checkRotateLocked();
}

void KULogManager::checkRotate()
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    checkRotateLocked();
}

void KULogManager::checkRotateLocked()
{
    if (m_bSuspended)
        return;
    const std::string today = m_oDateSource ? m_oDateSource() : formatNow("%Y%m%d");
    std::string path;
    int index = m_nIndex;
    if (today == m_sDate) {
        struct stat info{};
        const long long size = ::stat(m_sPath.c_str(), &info) == 0 ? info.st_size : 0;
        if (size < static_cast<long long>(m_nMaxFileSizeKB) * 1024)
            return;
        ++index;
        path = followUpName(today, index);
    } else {
        std::tie(path, index) = pathForDate(today);
    }
    // A file that cannot be opened leaves the old one in use; the state stays
    // as it was, so the next check tries again.
    if (!redirectStderr(path))
        return;
    m_sDate = today;
    m_sPath = path;
    m_nIndex = index;
    purgeLocked();
}

bool KULogManager::redirectStderr(const std::string& path)
{
    constexpr int flags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        // The log folder is made when it is missing.
        std::error_code error;
        std::filesystem::create_directories(m_sFolder, error);
        fd = ::open(path.c_str(), flags, 0644);
    }
    if (fd < 0)
        return false;
    {
        // The lines held belong to the file they were written for.
        std::lock_guard<std::mutex> held(m_oHeldMutex);
        writeHeldLocked();
        AceLogLock lock;
        std::fflush(stderr);
        ::dup2(fd, STDERR_FILENO);
    }
    ::close(fd);
    m_bFileOpen = true;
    return true;
}

std::string KULogManager::nextLogPath(const std::string& date)
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    std::string path;
    std::tie(path, m_nIndex) = pathForDate(date);
    return path;
}

std::pair<std::string, int> KULogManager::pathForDate(const std::string& date) const
{
    std::vector<std::string> names;
    const std::string pattern = m_sPrefix + "-" + date + "*";
    listFiles(names, m_sFolder.c_str(), pattern.c_str(), ".log");
    int index = static_cast<int>(names.size());
    if (names.empty())
        return {firstFileName(date), index};

    // In name order a day's numbered files come before its first file.
    const std::string& newest = names.size() >= 2 ? names[names.size() - 2] : names.front();
    const std::size_t firstLength = m_sPrefix.size() + 1 + date.size() + 4;
    if (newest.size() == firstLength)
        return {firstFileName(date), index};
    std::vector<std::string> pieces;
    if (split(newest.c_str(), "-.", pieces) && pieces.size() > 3)
        index = std::atoi(pieces[2].c_str());
    return {followUpName(date, index), index};
}

std::string KULogManager::firstFileName(const std::string& date) const
{
    return m_sFolder + "/" + m_sPrefix + "-" + date + ".log";
}

std::string KULogManager::followUpName(const std::string& date, int index) const
{
    char number[16];
    std::snprintf(number, sizeof number, "%02d", index);
    return m_sFolder + "/" + m_sPrefix + "-" + date + "-" + number + ".log";
}

bool KULogManager::isDayFileName(const std::string& name) const
{
    // firstFileName and followUpName: "-", the date's eight digits, then
    // ".log" or "-", the number (two digits or more) and ".log".
    static const std::regex form(R"(-[0-9]{8}(-[0-9]{2,})?\.log)");
    return name.size() > m_sPrefix.size() && name.compare(0, m_sPrefix.size(), m_sPrefix) == 0
        && std::regex_match(name.begin() + static_cast<std::ptrdiff_t>(m_sPrefix.size()), name.end(), form);
}

void KULogManager::purgeOldLogs()
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    purgeLocked();
}

void KULogManager::purgeLocked()
{
    // Only the day files this writes: whatever else the user keeps in the
    // folder under a like name ("Tollen-20261105-incident.log", a ".log.gz")
    // is neither counted nor removed.
    std::vector<std::string> names;
    const std::string pattern = m_sPrefix + "-*";
    listFiles(names, m_sFolder.c_str(), pattern.c_str(), ".log");
    names.erase(std::remove_if(names.begin(), names.end(),
                               [this](const std::string& name) { return !isDayFileName(name); }),
                names.end());
    if (m_nMaxFiles < 1 || static_cast<int>(names.size()) <= m_nMaxFiles)
        return;
    const std::size_t firstLength = m_sDate.size() + m_sPrefix.size() + 5;
    int firstFiles = 0;
    for (std::size_t i = names.size(); i-- > 0;) {
        if (names[i].size() <= firstLength)
            ++firstFiles;
        if (firstFiles == m_nMaxFiles) {
            for (std::size_t j = 0; j < i; ++j)
                std::remove((m_sFolder + "/" + names[j]).c_str());
            return;
        }
    }
}

void KULogManager::flush()
{
    {
        std::lock_guard<std::mutex> held(m_oHeldMutex);
        writeHeldLocked();
    }
    AceLogLock lock;
    std::fflush(stderr);
}

void KULogManager::append(const char* data, std::size_t length)
{
    std::lock_guard<std::mutex> held(m_oHeldMutex);
    // The exit and the crash filter write out the lines of the one that holds
    // some: the program's back end (tests make others of their own).
    if (g_pHolding.load(std::memory_order_relaxed) != this)
        g_pHolding.store(this);
    std::size_t used = m_nHeld.load(std::memory_order_relaxed);
    if (used + length > kHeldBytes) {
        writeHeldLocked();
        used = 0;
    }
    if (length > kHeldBytes) {
        writeAll(data, length);
        return;
    }
    std::memcpy(m_aHeld + used, data, length);
    // Published after the bytes: the crash filter writes whole lines only.
    m_nHeld.store(used + length, std::memory_order_release);
}

void KULogManager::writeHeldLocked()
{
    const std::size_t used = m_nHeld.load(std::memory_order_relaxed);
    if (used == 0)
        return;
    writeAll(m_aHeld, used);
    m_nHeld.store(0, std::memory_order_release);
}

void KULogManager::writeHeldAtExit()
{
    KULogManager* manager = g_pHolding.load();
    if (manager == nullptr)
        return;
    std::lock_guard<std::mutex> held(manager->m_oHeldMutex);
    manager->writeHeldLocked();
}

void KULogManager::writeHeldLines()
{
    KULogManager* manager = g_pHolding.load();
    if (manager == nullptr)
        return;
    const std::size_t used = manager->m_nHeld.exchange(0, std::memory_order_acquire);
    writeAll(manager->m_aHeld, used);
}

void KULogManager::forgetHeldLines()
{
    // A forked child starts with a copy of its parent's lines: they are the
    // parent's to write.
    if (KULogManager* manager = g_pHolding.load())
        manager->m_nHeld.store(0);
}

void KULogManager::closeLog()
{
    if (m_bClosing.exchange(true))
        return;
    // The thread notices the flag within one sleep; joining it means it can
    // never touch a destroyed back end.
    if (m_bThreadSpawned)
        ACE_Thread_Manager::instance()->join(m_oThreadId);
    flush();
    // The standard error stream stays open: another copy of the log manager
    // in this process (pakrenew's) may still write to it.
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    m_bFileOpen = false;
}

void* KULogManager::maintain(void* self)
{
    CrashThreadStack::armThisThread();
    auto* manager = static_cast<KULogManager*>(self);
    {
        std::lock_guard<std::mutex> lock(manager->m_oStateMutex);
        manager->m_bThreadStarted = true;
    }
    manager->m_oStarted.notify_all();
    manager->maintenanceLoop();
    return nullptr;
}

void KULogManager::maintenanceLoop()
{
    std::time_t last = std::time(nullptr);
    m_bMaintenanceDone = false;
    while (!m_bClosing) {
        ACE_OS::sleep(ACE_Time_Value(0, kSleepMs * 1000));
        if (m_bClosing)
            break;
        const std::time_t now = std::time(nullptr);
        if (now - last > kCheckEverySeconds) {
            flush();
            {
                // Writers of this copy must not write while the stream switches.
                QMutexLocker writers(&MLogMgr::m_oMutex);
                checkRotate();
            }
            last = now;
        }
    }
    m_bMaintenanceDone = true;
}

void KULogManager::setSuspended(bool suspended)
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    m_bSuspended = suspended;
}

bool KULogManager::suspended() const
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    return m_bSuspended;
}

void KULogManager::setMaxFileSizeKB(int kilobytes)
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    m_nMaxFileSizeKB = kilobytes;
}

int KULogManager::maxFileSizeKB() const
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    return m_nMaxFileSizeKB;
}

void KULogManager::setMaxFiles(int days)
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    m_nMaxFiles = days;
}

int KULogManager::maxFiles() const
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    return m_nMaxFiles;
}

void KULogManager::setDateSource(DateSource source)
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    m_oDateSource = std::move(source);
}

std::string KULogManager::currentPath() const
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    return m_sPath;
}

std::string KULogManager::currentDate() const
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    return m_sDate;
}

bool KULogManager::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_oStateMutex);
    return m_bFileOpen;
}
