#pragma once

#include "CHuxProtocol.h"
#include "InitParams.h"
#include "KunoRiskRecords.h"
#include "ReqCallBankFunInfo.h"

#include <boost/shared_ptr.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

// Dispatches every received frame to its callback by the request type in its
// header, keeps the pending requests with their time-out, and keeps the
// session every request carries.
class CDealMessage final
{
public:
    CDealMessage();
    ~CDealMessage();

    CDealMessage(const CDealMessage&) = delete;
    CDealMessage& operator=(const CDealMessage&) = delete;

    // Takes the callback object and the time-out; before the workers open.
    void SetInitParams(const boost::shared_ptr<InitParams>& params);
    void DealMessage(boost::shared_ptr<kuno::risk::PacketConnect> packet);

    void AddPending(const boost::shared_ptr<ReqCallBankFunInfo>& request);
    void RemovePending(int requestID);
    bool IsPending(int requestID);
    // Forgets every pending request: their API object has stopped.
    void DropPending();

    void SetSession(const std::string& session);
    std::string GetSession();

    void StartTimeoutThread();
    void StopTimeoutThread();
    // One scan of the pending requests as of the given clock reading.
    void CheckTimeout(long long nowMs);

private:
    template <class T, class Base>
    void BindHandler(const char* key, void (Base::*callback)(const T&, const kuno::risk::RspInfo&, int));
    template <class T>
    bool Verify(T& record, const kuno::risk::Header& header, const std::string& body);

    void InitHandlers();
    DealHandler GetHandler(unsigned int requestType) const;
    // Removes and returns the pending entry of the id; with a type, only when
    // the entry waits for that type.
    boost::shared_ptr<ReqCallBankFunInfo> TakePending(int requestID, const unsigned int* requestType);
    void DealRspInfo(const kuno::risk::Header& header, const std::string& body);
    void TraceRecvHeader(const char* label, const kuno::risk::Header& header,
                         const kuno::risk::PacketConnect& packet, bool decoded);
    void TimeoutThread();

    kuno::risk::CHuxProtocol m_Protocol;
    std::unordered_map<int, boost::shared_ptr<ReqCallBankFunInfo>> m_PendingMap;
    boost::shared_mutex m_PendingMutex;
    std::unordered_map<unsigned int, DealHandler> m_HandlerMap;
    std::atomic<MyZeptSpi*> m_Spi{nullptr};
    kuno::risk::RspInfo m_SuccessInfo;
    std::atomic<int> m_TimeOut{5};
    boost::shared_ptr<InitParams> m_InitParams;
    std::string m_Session;
    boost::shared_mutex m_SessionMutex;
    boost::thread m_TimeoutThread;
    unsigned int m_RspInfoType = 0;
};
