/*
 * Implements the market-data API inside the process: each request is recorded with its arguments
 * and answered with a result set per call name, 0 by default, and while answering is on, a
 * successful request is followed by queued callbacks. The raise methods queue any callback
 * directly. One worker thread started by Init() delivers queued events to the registered spi in
 * order, outside the lock, so callbacks may call back into the object. Release() stops the worker,
 * wakes Join() callers and deletes the object, at once or, when called from a callback, after that
 * callback returns.
 */
#include "CInProcMdApi.h"

#include "CrashThreadStack.h"
#include "FieldText.h"

#include <chrono>

using kuno::risk::CopyToField;
using kuno::risk::FieldUse;

namespace {

CThostFtdcRspInfoField success()
{
    return CThostFtdcRspInfoField{};
}

CThostFtdcSpecificInstrumentField specific(const std::string& id)
{
    CThostFtdcSpecificInstrumentField field{};
    CopyToField(field.InstrumentID, id, FieldUse::Display);
    return field;
}

// Pointer to the copy for the callback, null for an absent record.
template <class T>
T* orNull(std::optional<T>& record)
{
    // Points into the lambda's own copy, which is why the lambdas using it are mutable.
    return record ? &*record : nullptr;
}

} // namespace

CInProcMdApi* CInProcMdApi::create()
{
    return new CInProcMdApi;
}

CInProcMdApi::~CInProcMdApi() = default;

void CInProcMdApi::Release()
{
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        // Queued events are discarded, not delivered.
        m_Events.clear();
        m_Wake.notify_all();
        // Each Join() caller still uses the object, so deletion waits until all have counted
        // themselves out.
        m_Wake.wait(lock, [this] { return m_Joiners == 0; });
        if (m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id()) {
            // Released from inside a callback: the loop deletes the object
            // once that callback has returned.
            m_Thread.detach();
            m_SelfDelete = true;
            return;
        }
    }
    // The worker leaves its loop on m_Stopping; joining it first means no callback is still
    // running when the object is deleted.
    if (m_Thread.joinable())
        m_Thread.join();
    delete this;
}

void CInProcMdApi::Init()
{
    // Recorded before the start check, so each Init() call shows in calls() although only the
    // first starts the worker.
    record({"Init", {}, 0, {}});
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Started)
        return;
    m_Started = true;
    m_Thread = std::thread(&CInProcMdApi::deliverLoop, this);
    if (m_Answering)
        m_Events.emplace_back([](CThostFtdcMdSpi& spi) { spi.OnFrontConnected(); });
    m_Wake.notify_all();
}

// Blocks until Release() begins; the m_Joiners count lets Release wait for this call to return
// before deleting. Returns 0.
int CInProcMdApi::Join()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    ++m_Joiners;
    m_Wake.wait(lock, [this] { return m_Stopping; });
    --m_Joiners;
    m_Wake.notify_all();
    return 0;
}

void CInProcMdApi::RegisterFront(char* pszFrontAddress)
{
    record({"RegisterFront", {pszFrontAddress ? pszFrontAddress : ""}, 0, {}});
}

void CInProcMdApi::RegisterSpi(CThostFtdcMdSpi* pSpi)
{
    record({"RegisterSpi", {}, 0, {}});
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Spi = pSpi;
}

// A null field is still recorded but gets -1 and no answer; otherwise the result set for
// "ReqUserLogin" is returned, and only a 0 result with answering on queues an OnRspUserLogin
// echoing the broker and user IDs with a zeroed info.
int CInProcMdApi::ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID)
{
    Call call{"ReqUserLogin", {}, nRequestID, {}};
    if (pReqUserLoginField)
        call.login = *pReqUserLoginField;
    record(call);
    const int result = resultOf(call.name);
    if (result == 0 && pReqUserLoginField) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Answering) {
            CThostFtdcRspUserLoginField answer{};
            CopyToField(answer.BrokerID, kuno::risk::FieldString(call.login.BrokerID), FieldUse::Display);
            CopyToField(answer.UserID, kuno::risk::FieldString(call.login.UserID), FieldUse::Display);
            m_Events.emplace_back([answer, nRequestID](CThostFtdcMdSpi& spi) mutable {
                CThostFtdcRspInfoField info = success();
                spi.OnRspUserLogin(&answer, &info, nRequestID, true);
            });
            m_Wake.notify_all();
        }
    }
    return pReqUserLoginField ? result : -1;
}

int CInProcMdApi::SubscribeMarketData(char* ppInstrumentID[], int nCount)
{
    return subscription("SubscribeMarketData", ppInstrumentID, nCount);
}

int CInProcMdApi::UnSubscribeMarketData(char* ppInstrumentID[], int nCount)
{
    return subscription("UnSubscribeMarketData", ppInstrumentID, nCount);
}

int CInProcMdApi::subscription(const char* name, char* ids[], int count)
{
    // Rejected before recording: a negative count, or a null array with entries to read.
    if (count < 0 || (count > 0 && ids == nullptr))
        return -1;
    Call call{name, {}, 0, {}};
    for (int i = 0; i < count; ++i)
        call.args.emplace_back(ids[i] ? ids[i] : "");
    record(call);
    const int result = resultOf(call.name);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (result != 0 || !m_Answering)
        return result;
    // One callback per instrument in request order, each with request ID 0; only the last has
    // isLast true, so ids {"a", "b"} give (a, false) then (b, true). A count of 0 records the call
    // and queues nothing.
    const bool subscribe = call.name == "SubscribeMarketData";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        const bool last = i + 1 == call.args.size();
        m_Events.emplace_back([instrument = specific(call.args[i]), last, subscribe](CThostFtdcMdSpi& spi) mutable {
            CThostFtdcRspInfoField info = success();
            if (subscribe)
                spi.OnRspSubMarketData(&instrument, &info, 0, last);
            else
                spi.OnRspUnSubMarketData(&instrument, &info, 0, last);
        });
    }
    m_Wake.notify_all();
    return 0;
}

std::vector<CInProcMdApi::Call> CInProcMdApi::calls() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Calls;
}

void CInProcMdApi::setResult(const std::string& call, int result)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Results[call] = result;
}

void CInProcMdApi::setAnswering(bool on)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Answering = on;
}

void CInProcMdApi::raiseFrontConnected()
{
    queue([](CThostFtdcMdSpi& spi) { spi.OnFrontConnected(); });
}

void CInProcMdApi::raiseFrontDisconnected(int reason)
{
    queue([reason](CThostFtdcMdSpi& spi) { spi.OnFrontDisconnected(reason); });
}

void CInProcMdApi::raiseHeartBeatWarning(int timeLapse)
{
    queue([timeLapse](CThostFtdcMdSpi& spi) { spi.OnHeartBeatWarning(timeLapse); });
}

void CInProcMdApi::raiseRspUserLogin(std::optional<CThostFtdcRspUserLoginField> login,
                                     std::optional<CThostFtdcRspInfoField> info, int requestId, bool isLast)
{
    queue([=](CThostFtdcMdSpi& spi) mutable {
        spi.OnRspUserLogin(orNull(login), orNull(info), requestId, isLast);
    });
}

void CInProcMdApi::raiseRspError(std::optional<CThostFtdcRspInfoField> info, int requestId, bool isLast)
{
    queue([=](CThostFtdcMdSpi& spi) mutable { spi.OnRspError(orNull(info), requestId, isLast); });
}

void CInProcMdApi::raiseRspSubMarketData(std::optional<CThostFtdcSpecificInstrumentField> instrument,
                                         std::optional<CThostFtdcRspInfoField> info, int requestId, bool isLast)
{
    queue([=](CThostFtdcMdSpi& spi) mutable {
        spi.OnRspSubMarketData(orNull(instrument), orNull(info), requestId, isLast);
    });
}

void CInProcMdApi::raiseRspUnSubMarketData(std::optional<CThostFtdcSpecificInstrumentField> instrument,
                                           std::optional<CThostFtdcRspInfoField> info, int requestId, bool isLast)
{
    queue([=](CThostFtdcMdSpi& spi) mutable {
        spi.OnRspUnSubMarketData(orNull(instrument), orNull(info), requestId, isLast);
    });
}

void CInProcMdApi::raiseDepthMarketData(const CThostFtdcDepthMarketDataField& tick)
{
    queue([copy = tick](CThostFtdcMdSpi& spi) mutable { spi.OnRtnDepthMarketData(&copy); });
}

// False at once when Init() never ran; otherwise true once the queue is empty and no callback is
// running, or once stopping, and false when timeoutMs passes first.
bool CInProcMdApi::waitDelivered(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Started)
        return false;
    return m_Wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_Stopping || (m_Events.empty() && !m_Delivering); });
}

std::thread::id CInProcMdApi::callbackThread() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Thread.get_id();
}

int CInProcMdApi::joiners() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Joiners;
}

void CInProcMdApi::record(Call call)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(std::move(call));
}

// Call names never given to setResult answer 0.
int CInProcMdApi::resultOf(const std::string& call) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_Results.find(call);
    return found == m_Results.end() ? 0 : found->second;
}

void CInProcMdApi::queue(Event event)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Once Release() has begun, raised events are dropped.
    if (m_Stopping)
        return;
    m_Events.push_back(std::move(event));
    m_Wake.notify_all();
}

void CInProcMdApi::deliverLoop()
{
    CrashThreadStack::armThisThread();
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_Stopping || !m_Events.empty(); });
        if (m_Stopping)
            break;
        Event event = std::move(m_Events.front());
        m_Events.pop_front();
        // Read per event, so an event goes to whichever spi is registered when it is delivered;
        // with none registered the event is dropped.
        CThostFtdcMdSpi* spi = m_Spi;
        m_Delivering = true;
        // Unlocked while the callback runs so it may call the API again, Release() included;
        // m_Delivering keeps waitDelivered from reporting done meanwhile.
        lock.unlock();
        if (spi)
            event(*spi);
        lock.lock();
        m_Delivering = false;
        m_Wake.notify_all();
    }
    // Set by a Release() called from a callback: the object outlived that callback and is deleted
    // here, after the loop's last use of it.
    if (m_SelfDelete) {
        lock.unlock();
        delete this;
    }
}
