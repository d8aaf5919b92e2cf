// A shared library carrying its own copy of the log manager, as pakrenew does
// inside the desktop program's process.
#include "KULogManager.h"
#include "MLogMgr.h"

#define LOG_COPY_EXPORT extern "C" __attribute__((visibility("default")))

LOG_COPY_EXPORT void* logCopyInstance()
{
    return MLogMgr::instance();
}

LOG_COPY_EXPORT void logCopySetInfo(bool on)
{
    MLogMgr::instance()->setInfo(on);
}

LOG_COPY_EXPORT bool logCopyIsInfo()
{
    return MLogMgr::instance()->isInfo();
}

LOG_COPY_EXPORT void logCopyInfo(const char* text)
{
    MLogMgr::instance()->outInfo(QString::fromUtf8(text), "LogCopy.cpp", "logCopyInfo", 1);
}

LOG_COPY_EXPORT void logCopyFlush()
{
    KULogManager::instance()->flush();
}
