/*
 * Implements the process-wide API object: requests go out through the base API, while answers and
 * pushes come back through the on… methods, which log each one, update the shared user state under
 * its own mutex and pass it on to the user's callback object when one is registered. Three order
 * requests block: GetReturnValue files a future under the request ID before sending, and
 * SetReturnValue, called from return-value and error answers, fills it. A heartbeat thread started
 * with the service sends on a fixed period until release interrupts it. Link rises and falls
 * adjust a shared link count that is sent back out as a user-state request.
 */
#include "MyZeptApiSpi.h"

#include "CrashThreadStack.h"
#include "CRecvMessageTask.h"
#include "IBaseFuns.h"
#include "IBLogger.h"
#include "IErrors.h"

#include <ace/OS_NS_netdb.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_unistd.h>
#include <ace/Reactor.h>
#include <boost/make_shared.hpp>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

using kuno::risk::RspInfo;

namespace {

// "这是心跳包!" in GBK.
const char* const kHeartbeatText = "\xD5\xE2\xCA\xC7\xD0\xC4\xCC\xF8\xB0\xFC!";
// Fixed request IDs for the user-state request sent on a link rise or fall, and for every
// heartbeat.
const int kLinkUpRequestID = -2;
const int kLinkDownRequestID = -3;
const int kHeartbeatRequestID = -1;

// ACE reads only "eth0" here; other names (enp0s3, ens33, ...) are common.
bool FirstAdapterAddress(unsigned char (&address)[6])
{
    // Fills address with the first six-byte hardware address found and returns true; when nothing
    // is found it returns false.
    ACE_OS::macaddr_node_t node;
    if (ACE_OS::getmacaddress(&node) == 0) {
        std::copy(std::begin(node.node), std::end(node.node), address);
        return true;
    }
    // Fallback: walks the system's interface list for a link-layer entry that is not loopback,
    // stopping at the first match.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // Only addresses of exactly six bytes fit the output; longer or shorter ones are skipped.
        if (link->sll_halen != 6)
            continue;
        std::copy(link->sll_addr, link->sll_addr + 6, address);
        found = true;
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace

KUNORiskApi* KUNORiskApi::createApi()
{
    // Every later call hands back the same object; only the first call starts the log and makes
    // the object.
    if (m_ProcessApi)
        return m_ProcessApi;
    g_PIBLogger->Init();
    m_ProcessApi = new MyZeptApiSpi();
    return m_ProcessApi;
}

MyZeptApiSpi::MyZeptApiSpi() = default;

MyZeptApiSpi::~MyZeptApiSpi() = default;

void MyZeptApiSpi::release()
{
    g_PIBLogger->Error("\xB5\xF7\xD3\xC3:BaseZeptApi::Release();");
    // From here on no callback reaches the program, whose object may be
    // freed as soon as this returns.
    m_Spi = nullptr;
    // Interrupted and joined before the base release, so no heartbeat is still being sent once it
    // starts; the interrupt lands in the thread's sleep.
    m_HeartbeatThread.interrupt();
    if (m_HeartbeatThread.joinable())
        m_HeartbeatThread.join();
    BaseZeptApi::release();
    g_PIBLogger->Error("\xB7\xB5\xBB\xD8:BaseZeptApi::Release();");
}

std::string MyZeptApiSpi::getErrorMsg(int code, std::string detail)
{
    return g_PIErrors->GetErrorMsg(code, detail);
}

int MyZeptApiSpi::registerSpi(KUNORiskSpi* spi)
{
    m_Spi = spi;
    // Library callbacks are routed to this object, which logs them and forwards them to spi;
    // returns 0 whatever spi is, null included.
    m_InitParams->spi = this;
    return 0;
}

int MyZeptApiSpi::reqStartKunoRiskSevr()
{
    // A joinable reactor-loop thread means the service was already started; a second call then
    // returns the UnDefined error's ID and changes nothing.
    if (m_StartReactorEventLoopThread.joinable()) {
        g_PIBLogger->Error("reqStartKunoRiskSevr : already started");
        return g_PIErrors->GetError("UnDefined", "")->ID;
    }
    // Later steps report their outcome as entries of the table loaded here.
    const auto loaded = g_PIErrors->LoadXML("");
    if (!g_PIErrors->IsSuccess(loaded))
        return loaded->ID;
    // Made here, before the threads that share it start; ACE makes it lazily
    // without ordering its first use on two threads.
    ACE_Reactor::instance();
    // The dispatcher gets the parameters and the receive workers start before the servers are set
    // up and the reactor loop runs.
    g_PCRecvMessageTask->DealMessage().SetInitParams(m_InitParams);
    g_PCRecvMessageTask->Open();
    const auto servers = m_ConnectManager.SetServer(m_InitParams);
    if (!g_PIErrors->IsSuccess(servers))
        return servers->ID;
    StartReactorEventLoop();
    // The heartbeat thread starts last, after the links and the reactor loop it sends over.
    m_HeartbeatThread = boost::thread(&MyZeptApiSpi::StartHeartbeatLoop, this);
    return g_PIErrors->GetSuccess("")->ID;
}

int MyZeptApiSpi::reqLoginKunoRiskServ(const kuno::risk::Login& login, int requestID)
{
    kuno::risk::Login copy = login;
    // The caller's record is copied so its Mac can be filled with the local adapter's address, or
    // left empty when none is found.
    copy.Mac = GetLocalMac();
    return BaseZeptApi::reqLoginKunoRiskServ(copy, requestID);
}

int MyZeptApiSpi::reqInputOrder(const kuno::risk::InputOrder& order, int requestID)
{
    // Blocks until the server's value, an error answer or the wait limit; returns the send's own
    // error at once if the send fails.
    return GetReturnValue(requestID, [&] { return BaseZeptApi::reqInputOrder(order, requestID); });
}

int MyZeptApiSpi::reqInputOrderBanOpen(const kuno::risk::InputOrder& order, int requestID)
{
    return GetReturnValue(requestID, [&] { return BaseZeptApi::reqInputOrderBanOpen(order, requestID); });
}

int MyZeptApiSpi::reqRemoveBanOpen(const kuno::risk::RiskAcctInfo& account, int requestID)
{
    return GetReturnValue(requestID, [&] { return BaseZeptApi::reqRemoveBanOpen(account, requestID); });
}

int MyZeptApiSpi::reqOrderAction(const kuno::risk::CThostFtdcInputOrderActionField& action, int requestID)
{
    // Does not block: the answer arrives later through the callback.
    return SendRequest("reqOrderAction", action, requestID, kuno::risk::SendToCurrent);
}

int MyZeptApiSpi::reqQryOrder(const kuno::risk::CThostFtdcQryOrderField& query, int requestID)
{
    return SendRequest("reqQryOrder", query, requestID, kuno::risk::SendToCurrent);
}

int MyZeptApiSpi::ReqHeartbeat(const kuno::risk::Heartbeat& beat)
{
    // Heartbeats go out with SendToAll and the fixed heartbeat request ID, unlike the user
    // requests sent with SendToCurrent.
    return SendRequest("Heartbeat", beat, kHeartbeatRequestID, kuno::risk::SendToAll);
}

bool MyZeptApiSpi::IsSuccess(const RspInfo& info)
{
    return g_PIErrors->IsSuccess(info.ID);
}

void MyZeptApiSpi::LogRsp(const std::string& name, const RspInfo& info, int requestID)
{
    const char* const format = "%s: RequestID=%d,RspInfo.ID=%d,in_RspInfo.Msg=%s";
    // Successful answers are logged at info level, failures at error level.
    if (IsSuccess(info))
        g_PIBLogger->Info(format, name.c_str(), requestID, info.ID, info.Msg.c_str());
    else
        g_PIBLogger->Error(format, name.c_str(), requestID, info.ID, info.Msg.c_str());
}

template <class T>
void MyZeptApiSpi::Forward(const char* name, void (KUNORiskSpi::*slot)(const T&, const RspInfo&, int),
                           const T& record, const RspInfo& info, int requestID)
{
    LogRsp(name, info, requestID);
    // The pointer is read once, since release may clear it meanwhile; a null means no callback is
    // made.
    if (KUNORiskSpi* spi = m_Spi.load())
        (spi->*slot)(record, info, requestID);
}

template <class T>
void MyZeptApiSpi::RelayAnswer(const char* name, void (KUNORiskSpi::*slot)(const T&, const RspInfo&, int),
                               const T& record, const RspInfo& info, int requestID)
{
    {
        // Every relayed answer sets the shared isLogin flag from its own outcome; the lock is let
        // go before forwarding, so a callback may read the shared state without deadlock.
        std::lock_guard<std::mutex> lock(m_ShareUserStateMutex);
        m_ShareUserState.isLogin = IsSuccess(info);
    }
    Forward(name, slot, record, info, requestID);
}

void MyZeptApiSpi::onConnected(const kuno::risk::ConnectedField& field, const RspInfo& info)
{
    LogRsp("onConnected", info, 0);
    if (KUNORiskSpi* spi = m_Spi.load())
        spi->onConnected(field, info);
}

void MyZeptApiSpi::onDisConnected(const kuno::risk::DisConnectedField& field, const RspInfo& info)
{
    LogRsp("onDisConnected", info, 0);
    if (KUNORiskSpi* spi = m_Spi.load())
        spi->onDisConnected(field, info);
}

void MyZeptApiSpi::onRspErrorInfo(const RspInfo& info, int requestID)
{
    LogRsp("onRspErrorInfo", info, requestID);
    // An error answer also ends a blocking request with that error's ID, if one is waiting on
    // requestID.
    SetReturnValue(requestID, info.ID);
    if (KUNORiskSpi* spi = m_Spi.load())
        spi->onRspErrorInfo(info, requestID);
}

void MyZeptApiSpi::onLoginKunoRiskServ(const kuno::risk::LoginResult& r, const RspInfo& i, int id)
{
    {
        std::lock_guard<std::mutex> lock(m_ShareUserStateMutex);
        m_ShareUserState.isLogin = IsSuccess(i);
        // A failed login clears the stored result instead of keeping the previous one.
        m_ShareUserState.m_LoginResult = m_ShareUserState.isLogin ? r : kuno::risk::LoginResult();
    }
    Forward("onLoginKunoRiskServ", &KUNORiskSpi::onLoginKunoRiskServ, r, i, id);
}

void MyZeptApiSpi::onSubscribeChildAcct(const kuno::risk::RiskAcctInfo& r, const RspInfo& i, int id)
{
    {
        std::lock_guard<std::mutex> lock(m_ShareUserStateMutex);
        m_ShareUserState.isSubscribeChildAcct = IsSuccess(i);
    }
    Forward("onSubscribeChildAcct", &KUNORiskSpi::onSubscribeChildAcct, r, i, id);
}

void MyZeptApiSpi::onSubscribeChildAcctData(const kuno::risk::RiskAcctInfoData& r, const RspInfo& i, int id)
{
    RelayAnswer("onSubscribeChildAcctData", &KUNORiskSpi::onSubscribeChildAcctData, r, i, id);
}

void MyZeptApiSpi::onSubscribeInvestorPosition(const kuno::risk::InvestorPosition& r, const RspInfo& i, int id)
{
    RelayAnswer("onSubscribeInvestorPosition", &KUNORiskSpi::onSubscribeInvestorPosition, r, i, id);
}

void MyZeptApiSpi::onSubscribeRiskInfo(const kuno::risk::RiskInfo& r, const RspInfo& i, int id)
{
    RelayAnswer("onSubscribeRiskInfo", &KUNORiskSpi::onSubscribeRiskInfo, r, i, id);
}

void MyZeptApiSpi::onInputOrder(const kuno::risk::InputOrder& r, const RspInfo& i, int id)
{
    RelayAnswer("onInputOrder", &KUNORiskSpi::onInputOrder, r, i, id);
}

void MyZeptApiSpi::onInputOrderBanOpen(const kuno::risk::InputOrder& r, const RspInfo& i, int id)
{
    RelayAnswer("onInputOrderBanOpen", &KUNORiskSpi::onInputOrderBanOpen, r, i, id);
}

void MyZeptApiSpi::onQryBanOpen(const kuno::risk::BanOpenInfo& r, const RspInfo& i, int id)
{
    RelayAnswer("onQryBanOpen", &KUNORiskSpi::onQryBanOpen, r, i, id);
}

void MyZeptApiSpi::onRemoveBanOpen(const kuno::risk::RiskAcctInfo& r, const RspInfo& i, int id)
{
    RelayAnswer("onRemoveBanOpen", &KUNORiskSpi::onRemoveBanOpen, r, i, id);
}

void MyZeptApiSpi::onSettlementData(const kuno::risk::Settlement_Data& r, const RspInfo& i, int id)
{
    RelayAnswer("onSettlementData", &KUNORiskSpi::onSettlementData, r, i, id);
}

void MyZeptApiSpi::onBZData(const kuno::risk::ReqBZDataInfo& r, const RspInfo& i, int id)
{
    RelayAnswer("onBZData", &KUNORiskSpi::onBZData, r, i, id);
}

void MyZeptApiSpi::onQryTradingAccount(const kuno::risk::TradingAccount& r, const RspInfo& i, int id)
{
    RelayAnswer("onQryTradingAccount", &KUNORiskSpi::onQryTradingAccount, r, i, id);
}

void MyZeptApiSpi::onQryMdLogin(const kuno::risk::RiskMdLoginData& r, const RspInfo& i, int id)
{
    RelayAnswer("onQryMdLogin", &KUNORiskSpi::onQryMdLogin, r, i, id);
}

void MyZeptApiSpi::onQryMdInstruments(const kuno::risk::RiskInstruments& r, const RspInfo& i, int id)
{
    RelayAnswer("onQryMdInstruments", &KUNORiskSpi::onQryMdInstruments, r, i, id);
}

void MyZeptApiSpi::onRtnTrad(const kuno::risk::CThostFtdcTradeField& r, const RspInfo& i, int id)
{
    RelayAnswer("onRtnTrad", &KUNORiskSpi::onRtnTrad, r, i, id);
}

void MyZeptApiSpi::onRtnCash(const kuno::risk::RiskAcctInfo& r, const RspInfo& i, int id)
{
    RelayAnswer("onRtnCash", &KUNORiskSpi::onRtnCash, r, i, id);
}

void MyZeptApiSpi::onRspQryOrder(const kuno::risk::CThostFtdcOrderField& r, const RspInfo& i, int id)
{
    RelayAnswer("onRspQryOrder", &KUNORiskSpi::onRspQryOrder, r, i, id);
}

void MyZeptApiSpi::onRtnOrder(const kuno::risk::CThostFtdcOrderField& r, const RspInfo& i, int id)
{
    RelayAnswer("onRtnOrder", &KUNORiskSpi::onRtnOrder, r, i, id);
}

void MyZeptApiSpi::OnMyRecReturnValue(const kuno::risk::ReturnValue& r, const RspInfo& i, int id)
{
    LogRsp("OnMyRecReturnValue", i, id);
    // A value that failed to verify or parse is no value: the wait ends with
    // the failure, never with a 0 that reads as done.
    SetReturnValue(id, IsSuccess(i) ? r.Value : i.ID);
}

void MyZeptApiSpi::OnMyConnected(const kuno::risk::ConnectedField&, const RspInfo&)
{
    ShareLinkChange(+1, kLinkUpRequestID);
}

void MyZeptApiSpi::OnMyDisConnected(const kuno::risk::DisConnectedField&, const RspInfo&)
{
    ShareLinkChange(-1, kLinkDownRequestID);
}

void MyZeptApiSpi::ShareLinkChange(int delta, int requestID)
{
    kuno::risk::ShareUserState state;
    {
        std::lock_guard<std::mutex> lock(m_ShareUserStateMutex);
        // Two links up and one falling takes the count from 2 to 1; the copy is sent after the
        // lock is released.
        m_ShareUserState.CurrentLinkNum += delta;
        state = m_ShareUserState;
    }
    ReqShareUserState(state, requestID);
}

int MyZeptApiSpi::GetReturnValue(int requestID, const std::function<int()>& send)
{
    // The waiter is filed before the send, so an answer that comes back before the wait starts
    // still finds it.
    const Waiter waiter = boost::make_shared<ACE_Future<int>>();
    {
        boost::unique_lock<boost::shared_mutex> lock(m_WaitersMutex);
        m_Waiters.emplace(requestID, waiter);
    }
    // Only this call's own waiter leaves the map with it.
    const auto forget = [&] {
        boost::unique_lock<boost::shared_mutex> lock(m_WaitersMutex);
        const auto found = m_Waiters.find(requestID);
        if (found != m_Waiters.end() && found->second == waiter)
            m_Waiters.erase(found);
    };
    // A nonzero send result is an error ID; it is returned at once and the waiter withdrawn.
    const int sent = send();
    if (sent != 0) {
        forget();
        return sent;
    }
    g_PIBLogger->Info("StartGetReturnValue : RequestID=%d,", requestID);
    const auto timeOut = g_PIErrors->GetError("Rsp_TimeOut", "");
    int result = timeOut->ID;
    const int waitMs = m_ReturnValueWaitMs;
    // The limit in milliseconds becomes seconds and microseconds: 5000 gives 5 s and 0 µs, 1500
    // gives 1 s and 500000 µs.
    ACE_Time_Value deadline = ACE_OS::gettimeofday() + ACE_Time_Value(waitMs / 1000, (waitMs % 1000) * 1000);
    int value = 0;
    // On time-out or failure, result keeps the Rsp_TimeOut entry's ID.
    if (waiter->get(value, &deadline) == 0)
        result = value;
    forget();
    g_PIBLogger->Info("EndGetReturnValue : RequestID=%d,GetReturnValue=%d,%s", requestID, result,
                      timeOut->Msg.c_str());
    return result;
}

void MyZeptApiSpi::SetReturnValue(int requestID, int value)
{
    // A value for a request ID with no waiter, because it timed out or never blocked, is dropped.
    boost::unique_lock<boost::shared_mutex> lock(m_WaitersMutex);
    const auto found = m_Waiters.find(requestID);
    // A future keeps the first value it was given.
    if (found != m_Waiters.end() && found->second->ready() == 0)
        found->second->set(value);
}

void MyZeptApiSpi::StartHeartbeatLoop()
{
    CrashThreadStack::armThisThread();
    kuno::risk::Heartbeat beat;
    beat.HeartbeatStr = kHeartbeatText;
    // Only the interrupt from release ends the loop, which it does quietly.
    try {
        for (;;) {
            // Each round sleeps m_HeartbeatSleeps times m_HeartbeatSleepMs, both read anew each
            // round, before a heartbeat: 10 and 1000 give about one heartbeat every ten seconds;
            // zero or fewer sleeps send without pause.
            for (int counter = m_HeartbeatSleeps; counter > 0; --counter)
                boost::this_thread::sleep_for(boost::chrono::milliseconds(m_HeartbeatSleepMs));
            ReqHeartbeat(beat);
        }
    } catch (const boost::thread_interrupted&) {
    }
}

void MyZeptApiSpi::SetHeartbeatPeriod(int sleepMs, int sleeps)
{
    // Takes effect from the next heartbeat round.
    m_HeartbeatSleepMs = sleepMs;
    m_HeartbeatSleeps = sleeps;
}

size_t MyZeptApiSpi::WaiterCount()
{
    // Counts blocking requests still waiting; each leaves as soon as its wait ends.
    boost::unique_lock<boost::shared_mutex> lock(m_WaitersMutex);
    return m_Waiters.size();
}

kuno::risk::ShareUserState MyZeptApiSpi::SharedUserState()
{
    std::lock_guard<std::mutex> lock(m_ShareUserStateMutex);
    // Returned as a copy, taken under the same lock the callbacks use.
    return m_ShareUserState;
}

std::string MyZeptApiSpi::FormatMac(const unsigned char (&address)[6])
{
    // 17 characters plus the terminator: bytes 00 1A 2B 3C 4D 5E print as 00-1A-2B-3C-4D-5E.
    char text[18] = {};
    std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    return text;
}

std::string MyZeptApiSpi::GetLocalMac()
{
    unsigned char address[6] = {};
    // An empty string when no adapter address is found.
    return FirstAdapterAddress(address) ? FormatMac(address) : std::string();
}
