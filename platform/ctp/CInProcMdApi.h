#pragma once

#include "CThostFtdcMdApi.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A market front inside the process. It records every call made on it and
// raises whatever callback its driver asks for, in order, on a thread of its
// own that starts with Init (callbacks raised before Init wait for it). With
// answering on it also plays a willing front: Init connects, every login
// succeeds and every subscribed id is confirmed.
class CInProcMdApi final : public CThostFtdcMdApi
{
public:
    struct Call
    {
        std::string name;                  // the operation, e.g. "SubscribeMarketData"
        std::vector<std::string> args;     // front address or instrument ids
        int requestId = 0;
        CThostFtdcReqUserLoginField login{};
    };

    static CInProcMdApi* create();

    void Release() override;
    void Init() override;
    int Join() override;
    void RegisterFront(char* pszFrontAddress) override;
    void RegisterSpi(CThostFtdcMdSpi* pSpi) override;
    int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) override;
    int SubscribeMarketData(char* ppInstrumentID[], int nCount) override;
    int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) override;

    std::vector<Call> calls() const;
    // What the named request returns from now on (0 unless set).
    void setResult(const std::string& call, int result);
    void setAnswering(bool on);

    // Each queues one callback; a null record in the real library is an empty
    // optional here.
    void raiseFrontConnected();
    void raiseFrontDisconnected(int reason);
    void raiseHeartBeatWarning(int timeLapse);
    void raiseRspUserLogin(std::optional<CThostFtdcRspUserLoginField> login,
                           std::optional<CThostFtdcRspInfoField> info, int requestId, bool isLast);
    void raiseRspError(std::optional<CThostFtdcRspInfoField> info, int requestId, bool isLast);
    void raiseRspSubMarketData(std::optional<CThostFtdcSpecificInstrumentField> instrument,
                               std::optional<CThostFtdcRspInfoField> info, int requestId, bool isLast);
    void raiseRspUnSubMarketData(std::optional<CThostFtdcSpecificInstrumentField> instrument,
                                 std::optional<CThostFtdcRspInfoField> info, int requestId, bool isLast);
    void raiseDepthMarketData(const CThostFtdcDepthMarketDataField& tick);

    // Returns once every callback queued so far has returned (false when the
    // object is not started or the wait ran out).
    bool waitDelivered(int timeoutMs = 5000);
    // The thread callbacks run on (default id before Init).
    std::thread::id callbackThread() const;
    // Threads waiting in Join.
    int joiners() const;

private:
    using Event = std::function<void(CThostFtdcMdSpi&)>;

    CInProcMdApi() = default;
    ~CInProcMdApi() override;

    void record(Call call);
    int resultOf(const std::string& call) const;
    void queue(Event event);
    void deliverLoop();
    int subscription(const char* name, char* ids[], int count);

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<Event> m_Events;
    std::vector<Call> m_Calls;
    std::map<std::string, int> m_Results;
    CThostFtdcMdSpi* m_Spi = nullptr;
    bool m_Answering = false;
    bool m_Started = false;
    bool m_Stopping = false;
    bool m_Delivering = false;
    bool m_SelfDelete = false;
    int m_Joiners = 0;
    std::thread m_Thread;
};
