/*
 * Keeps the installed maker under a mutex. CreateFtdcMdApi copies it out under the lock and calls
 * it after the lock is released, falling back to CNetMdApi::create when no maker is installed.
 */
#include "CThostFtdcMdApi.h"

#include "CNetMdApi.h"
#include "CtpMdApiMaker.h"

#include <mutex>

namespace {

std::mutex g_MakerMutex;
CtpMdApiMaker g_Maker;

} // namespace

CtpMdApiMaker setCtpMdApiMaker(CtpMdApiMaker maker)
{
    std::lock_guard<std::mutex> lock(g_MakerMutex);
    // The swap hands the replaced maker back through the parameter, so it is returned without a
    // second copy.
    std::swap(g_Maker, maker);
    return maker;
}

CThostFtdcMdApi* CThostFtdcMdApi::CreateFtdcMdApi(const char* pszFlowPath, const bool bIsUsingUdp,
                                                  const bool bIsMulticast)
{
    CtpMdApiMaker maker;
    {
        std::lock_guard<std::mutex> lock(g_MakerMutex);
        maker = g_Maker;
    }
    if (maker)
        return maker(pszFlowPath ? pszFlowPath : "", bIsUsingUdp, bIsMulticast);
    return CNetMdApi::create();
}
