#include "VBZMarketThread.h"

VBZMarketThread::VBZMarketThread(QObject* parent) : QThread(parent) {}

VBZMarketThread::~VBZMarketThread()
{
    requestInterruption();
    wait();
}

bool VBZMarketThread::init()
{
    return true;
}

void VBZMarketThread::run()
{
    while (!isInterruptionRequested())
        msleep(10);
}
