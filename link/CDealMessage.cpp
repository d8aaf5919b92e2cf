/*
 * Turns each received packet into a callback. The header is decoded first; a frame whose struct
 * type is the RspInfo hash takes the error path, and any other is looked up by its request type in
 * a handler map built once in the constructor. Each handler decodes the body into its record and
 * calls the matching method of the callback object. Pending requests sit in a map keyed by request
 * id under a shared mutex. A matching answer, an error frame, RemovePending and the once-a-second
 * time-out scan each remove the entry under that lock, so a request answered by its own type is
 * never reported as timed out.
 */
#include "CDealMessage.h"

#include "CrashThreadStack.h"
#include "IBaseFuns.h"
#include "IBLogger.h"
#include "IErrors.h"
#include "MyZeptSpi.h"

#include <boost/chrono.hpp>
#include <boost/thread/locks.hpp>

#include <mutex>

using kuno::risk::Header;
using kuno::risk::PacketConnect;
using kuno::risk::RspInfo;

namespace {

// Falls back to a default RspInfo when the error table has no entry of that name.
RspInfo ErrorEntry(const char* name)
{
    const auto entry = g_PIErrors->GetError(name, "");
    return entry ? *entry : RspInfo();
}

// Taken at the first time-out of the process and kept unchanged afterwards.
const RspInfo& TimeOutEntry()
{
    // A function-local static is initialised once even when two scans reach it at the same moment.
    static const RspInfo entry = ErrorEntry("Rsp_TimeOut");
    return entry;
}

} // namespace

CDealMessage::CDealMessage()
{
    // Without a success entry, m_SuccessInfo stays default-constructed, and every normal answer
    // carries that.
    const auto success = g_PIErrors->GetSuccess("");
    if (success)
        m_SuccessInfo = *success;
    // DealMessage compares each header's struct type with this hash to tell error frames from
    // answers.
    m_RspInfoType = m_Protocol.GetStringHashCode("MyPB.RspInfo");
    // The handler map is filled only here, before any thread runs, so GetHandler reads it without
    // a lock.
    InitHandlers();
}

CDealMessage::~CDealMessage()
{
    // The thread calls CheckTimeout on this object, so it must be joined before any member is
    // destroyed.
    StopTimeoutThread();
}

template <class T, class Base>
void CDealMessage::BindHandler(const char* key, void (Base::*callback)(const T&, const RspInfo&, int))
{
    // The lambda keeps this, so no handler may outlive the object; a repeated key overwrites, and
    // the last binding wins.
    m_HandlerMap[m_Protocol.GetStringHashCode(key)] = [this, callback](const Header& header, const RspInfo& info,
                                                                       const std::string* body) {
        T record{};
        RspInfo result = info;
        // A null body (time-out or error path) skips decoding, so the callback gets a default
        // record with the given info; a body that fails decoding gets a default record and the
        // Client_DecodeFail entry instead.
        if (body && !Verify(record, header, *body)) {
            record = T{};
            result = ErrorEntry("Client_DecodeFail");
        }
        // Without a callback object the frame is dropped after decoding; the static_cast needs
        // MyZeptSpi to derive from each Base used below.
        if (MyZeptSpi* spi = m_Spi.load())
            (static_cast<Base*>(spi)->*callback)(record, result, header.RequestID);
    };
}

// A body from the network counts only when it carries a signature that
// matches and parses as its record; only such a frame may set the session.
template <class T>
bool CDealMessage::Verify(T& record, const Header& header, const std::string& body)
{
    if (!m_Protocol.DecodeMessage(record, header, body))
        return false;
    SetSession(header.Session);
    return true;
}

void CDealMessage::InitHandlers()
{
    using namespace kuno::risk;
    // Each key is hashed the same way as the header's request type: a frame whose RequestType
    // equals the hash of "onRtnOrder" reaches onRtnOrder with a CThostFtdcOrderField.
    BindHandler<LoginResult>("reqLoginKunoRiskServ", &KUNORiskSpi::onLoginKunoRiskServ);
    BindHandler<RiskAcctInfo>("onSubscribeChildAcct", &KUNORiskSpi::onSubscribeChildAcct);
    BindHandler<RiskAcctInfoData>("onSubscribeChildAcctData", &KUNORiskSpi::onSubscribeChildAcctData);
    BindHandler<InvestorPosition>("onSubscribeInvestorPosition", &KUNORiskSpi::onSubscribeInvestorPosition);
    BindHandler<RiskInfo>("onSubscribeRiskInfo", &KUNORiskSpi::onSubscribeRiskInfo);
    BindHandler<InputOrder>("onInputOrder", &KUNORiskSpi::onInputOrder);
    BindHandler<InputOrder>("onInputOrderBanOpen", &KUNORiskSpi::onInputOrderBanOpen);
    BindHandler<BanOpenInfo>("onQryBanOpen", &KUNORiskSpi::onQryBanOpen);
    BindHandler<RiskAcctInfo>("onRemoveBanOpen", &KUNORiskSpi::onRemoveBanOpen);
    BindHandler<Settlement_Data>("onSettlementData", &KUNORiskSpi::onSettlementData);
    BindHandler<ReqBZDataInfo>("onBZData", &KUNORiskSpi::onBZData);
    BindHandler<TradingAccount>("onQryTradingAccount", &KUNORiskSpi::onQryTradingAccount);
    BindHandler<RiskMdLoginData>("onQryMdLogin", &KUNORiskSpi::onQryMdLogin);
    BindHandler<RiskInstruments>("onQryMdInstruments", &KUNORiskSpi::onQryMdInstruments);
    BindHandler<CThostFtdcTradeField>("onRtnTrad", &KUNORiskSpi::onRtnTrad);
    BindHandler<RiskAcctInfo>("onRtnCash", &KUNORiskSpi::onRtnCash);
    BindHandler<CThostFtdcOrderField>("onRspQryOrder", &KUNORiskSpi::onRspQryOrder);
    BindHandler<CThostFtdcOrderField>("onRtnOrder", &KUNORiskSpi::onRtnOrder);
    // This one binding calls into AddZeptSpi rather than KUNORiskSpi.
    BindHandler<ReturnValue>("MySendReturnValue", &AddZeptSpi::OnMyRecReturnValue);
}

DealHandler CDealMessage::GetHandler(unsigned int requestType) const
{
    const auto found = m_HandlerMap.find(requestType);
    return found == m_HandlerMap.end() ? DealHandler() : found->second;
}

void CDealMessage::SetInitParams(const boost::shared_ptr<InitParams>& params)
{
    // A null params keeps the earlier callback object and time-out.
    if (!params)
        return;
    m_InitParams = params;
    m_Spi = params->spi;
    m_TimeOut = params->RequestTimeOut;
}

void CDealMessage::DealMessage(boost::shared_ptr<PacketConnect> packet)
{
    if (!packet)
        return;
    Header header;
    if (!m_Protocol.DecodeHeader(packet->HeadStr, header)) {
        // The dropped frame is logged with a default header, since none was decoded.
        TraceRecvHeader("DecodeHeaderFail", Header(), *packet, false);
        return;
    }
    TraceRecvHeader("DecodeHeaderSuccess", header, *packet, true);

    // Error frames are recognised before the request type is read, so an error naming any request
    // type goes to DealRspInfo.
    if (static_cast<unsigned int>(header.structType) == m_RspInfoType) {
        DealRspInfo(header, packet->BodyStr);
        return;
    }
    const auto requestType = static_cast<unsigned int>(header.RequestType);
    const DealHandler handler = GetHandler(requestType);
    // A frame of an unknown type is dropped, and a pending entry with its id stays until it times
    // out.
    if (handler.empty())
        return;
    // Only the answer of the pending request's own type ends its wait.
    TakePending(header.RequestID, &requestType);
    // A decode failure inside the handler replaces this success info.
    handler(header, m_SuccessInfo, &packet->BodyStr);
}

void CDealMessage::DealRspInfo(const Header& header, const std::string& body)
{
    RspInfo info;
    // An error frame that does not decode is dropped, leaving its pending entry to time out.
    if (!Verify(info, header, body))
        return;
    const auto pending = TakePending(header.RequestID, nullptr);
    MyZeptSpi* spi = m_Spi.load();
    // The pending entry has already been removed, so without a callback object the request is
    // reported nowhere.
    if (!spi)
        return;
    // The error answers the pending request itself, whatever type it names.
    if (pending && !pending->CallBackFun.empty())
        pending->CallBackFun(header, info, nullptr);
    else
        spi->onRspErrorInfo(info, header.RequestID);
}

void CDealMessage::AddPending(const boost::shared_ptr<ReqCallBankFunInfo>& request)
{
    if (!request)
        return;
    const DealHandler handler = GetHandler(request->RequestType);
    // A request whose type has no handler is never registered, so it cannot time out and its error
    // goes to onRspErrorInfo.
    if (handler.empty())
        return;
    request->CallBackFun = handler;
    boost::unique_lock<boost::shared_mutex> lock(m_PendingMutex);
    // A second request with the same id replaces the first, which then is neither answered by
    // callback nor timed out.
    m_PendingMap[request->RequestID] = request;
}

void CDealMessage::RemovePending(int requestID)
{
    TakePending(requestID, nullptr);
}

boost::shared_ptr<ReqCallBankFunInfo> CDealMessage::TakePending(int requestID, const unsigned int* requestType)
{
    boost::unique_lock<boost::shared_mutex> lock(m_PendingMutex);
    const auto found = m_PendingMap.find(requestID);
    if (found == m_PendingMap.end())
        return {};
    // Example: id 7 waits for type A; an answer with id 7 and type B leaves the entry, which can
    // still time out.
    if (requestType && (!found->second || found->second->RequestType != *requestType))
        return {};
    auto request = found->second;
    m_PendingMap.erase(found);
    return request;
}

bool CDealMessage::IsPending(int requestID)
{
    boost::shared_lock<boost::shared_mutex> lock(m_PendingMutex);
    return m_PendingMap.count(requestID) != 0;
}

void CDealMessage::DropPending()
{
    boost::unique_lock<boost::shared_mutex> lock(m_PendingMutex);
    m_PendingMap.clear();
}

void CDealMessage::CheckTimeout(long long nowMs)
{
    // Expired entries leave the map under the lock; their callbacks run after
    // it is released, so a callback may send (and register) a new request.
    std::vector<boost::shared_ptr<ReqCallBankFunInfo>> expired;
    {
        boost::unique_lock<boost::shared_mutex> lock(m_PendingMutex);
        // The time-out, in seconds, is read once per scan.
        const int timeOut = m_TimeOut.load();
        for (auto entry = m_PendingMap.begin(); entry != m_PendingMap.end();) {
            const auto& request = entry->second;
            // Example: stamp 10000 ms, now 15000 ms, time-out 5 gives 5.0 >= 5, so it expires.
            // nowMs must come from the clock that set ClockStamp; a null entry never expires.
            if (request && static_cast<double>(nowMs - request->ClockStamp) / 1000.0 >= timeOut) {
                expired.push_back(request);
                entry = m_PendingMap.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    for (const auto& request : expired) {
        Header header;
        // Only session and id are set; every other header field keeps its default.
        header.Session = GetSession();
        header.RequestID = request->RequestID;
        if (!request->CallBackFun.empty())
            request->CallBackFun(header, TimeOutEntry(), nullptr);
    }
}

void CDealMessage::SetSession(const std::string& session)
{
    boost::unique_lock<boost::shared_mutex> lock(m_SessionMutex);
    m_Session = session;
}

std::string CDealMessage::GetSession()
{
    {
        boost::shared_lock<boost::shared_mutex> lock(m_SessionMutex);
        // The usual case takes only the shared lock, so readers do not block one another.
        if (!m_Session.empty())
            return m_Session;
    }
    boost::unique_lock<boost::shared_mutex> lock(m_SessionMutex);
    // Two callers that found it empty at once share the identifier made first.
    if (m_Session.empty())
        m_Session = g_PIBaseFuns->NewUniqueId();
    return m_Session;
}

void CDealMessage::StartTimeoutThread()
{
    // A second start while the thread runs does nothing.
    if (m_TimeoutThread.joinable())
        return;
    m_TimeoutThread = boost::thread([this] { TimeoutThread(); });
}

void CDealMessage::StopTimeoutThread()
{
    if (!m_TimeoutThread.joinable())
        return;
    m_TimeoutThread.interrupt();
    // The join waits for a scan already running, callbacks included.
    m_TimeoutThread.join();
}

void CDealMessage::TimeoutThread()
{
    CrashThreadStack::armThisThread();
    try {
        for (;;) {
            boost::this_thread::interruption_point();
            // The scan follows the sleep, so a request may be reported up to about a second after
            // its time-out: with 5 s, somewhere between 5 and 6 s.
            boost::this_thread::sleep_for(boost::chrono::seconds(1));
            CheckTimeout(ProcessClockMs());
        }
    } catch (const boost::thread_interrupted&) {
    }
}

// Header fields and sizes only: a body may hold a password, so its bytes
// never reach the log.
void CDealMessage::TraceRecvHeader(const char* label, const Header& header, const PacketConnect& packet,
                                   bool decoded)
{
    // Success logs at info, failure at error; nothing is formatted when that level is off.
    const int severity = decoded ? BLogInfo : BLogError;
    if (!g_PIBLogger->IsOn(severity))
        return;
    const std::string text = g_PIBaseFuns->FormatString(
        "%s : Version=%d,Session=%s,RequestID=%d,RequestType=%s,StructType=%s,DateTime=%s,HeadLen=%zu,BodyLen=%zu",
        label, header.Version, header.Session.c_str(), header.RequestID,
        g_PIBaseFuns->GetStringByHashCode(static_cast<unsigned int>(header.RequestType)).c_str(),
        g_PIBaseFuns->GetStringByHashCode(static_cast<unsigned int>(header.structType)).c_str(),
        header.DataTime.c_str(), packet.HeadStr.size(), packet.BodyStr.size());
    if (decoded)
        g_PIBLogger->Info("%s", text.c_str());
    else
        g_PIBLogger->Error("%s", text.c_str());
}
