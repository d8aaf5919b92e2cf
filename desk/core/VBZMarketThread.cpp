#include "VBZMarketThread.h"

#include "CrashThreadStack.h"
#include "MLogMgr.h"

VBZMarketThread::VBZMarketThread(QObject* parent) : QThread(parent) {}

VBZMarketThread::~VBZMarketThread()
{
    requestInterruption();
    wait();
    // Stand-ins say when they go, so that the release order shows in the log.
    MLOG_INFO("VBZMarketThread released");
}

bool VBZMarketThread::init()
{
    return true;
}

void VBZMarketThread::run()
{
    CrashThreadStack::armThisThread();
    while (!isInterruptionRequested())
        msleep(10);
}
