#pragma once

#include "CConnectManager.h"
#include "CHuxProtocol.h"
#include "InitParams.h"
#include "KunoRiskRecords.h"
#include "MyZeptApi.h"
#include "SendType.h"

#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include <string>
#include <utility>
#include <vector>

// The request side of the API object: one builder per request, each turning
// a body into a signed frame and queueing it on the connection manager.
class BaseZeptApi : public MyZeptApi
{
public:
    BaseZeptApi();

    BaseZeptApi(const BaseZeptApi&) = delete;
    BaseZeptApi& operator=(const BaseZeptApi&) = delete;

    int MyReqExit(const kuno::risk::Exit& body, int requestID) override;
    int MySendReturnValue(const kuno::risk::ReturnValue& body, int requestID) override;
    int ReqShareUserState(const kuno::risk::ShareUserState& body, int requestID) override;
    int SendBitStr(std::string& frame, kuno::risk::SendType type) override;
    void SetSession(std::string session) override;
    std::string GetSession();

    void release() override;
    int registerServers(const std::vector<ServerEntry>& servers) override;
    int reqLoginKunoRiskServ(const kuno::risk::Login& login, int requestID) override;
    int reqSubscribeChildAcct(int requestID) override;
    int reqSubscribeInvestorPosition(const kuno::risk::InvestorPosition& position, int requestID) override;
    int reqSubscribeRiskInfo(int requestID) override;
    int reqInputOrder(const kuno::risk::InputOrder& order, int requestID) override;
    int reqInputOrderBanOpen(const kuno::risk::InputOrder& order, int requestID) override;
    int reqQryBanOpen(const kuno::risk::RiskAcctInfo& account, int requestID) override;
    int reqRemoveBanOpen(const kuno::risk::RiskAcctInfo& account, int requestID) override;
    int reqSettlementData(const kuno::risk::Settlement_Data& settlement, int requestID) override;
    int reqBZData(const kuno::risk::ReqBZDataInfo& query, int requestID) override;
    int reqQryTradingAccount(const kuno::risk::RiskAcctInfo& account, int requestID) override;
    int reqQryMdLogin(int requestID) override;
    int reqQryMdInstruments(int requestID) override;

    // The builders behind the slots that take only a request id.
    int reqSubscribeChildAcct(const kuno::risk::SubscribeChildAcct& body, int requestID);
    int reqSubscribeRiskInfo(const kuno::risk::SubscribeRiskInfo& body, int requestID);
    int reqQryMdLogin(const kuno::risk::RiskMdLoginData& body, int requestID);
    int reqQryMdInstruments(const kuno::risk::RiskInstruments& body, int requestID);

    // Queues a frame its builder encoded; an empty frame means the encoding
    // failed, and then nothing is queued and no pending entry stays behind.
    int QueueFrame(std::string frame, kuno::risk::SendType type, unsigned int requestType, int requestID,
                   bool pending);

    // For tests: the connection manager, to adjust its settings before the start.
    CConnectManager& ConnectManager() { return m_ConnectManager; }
    // For tests, before the start: how long a frame may take to leave.
    void SetWriteTimeOut(int milliseconds) { m_InitParams->WriteTimeOutMs = milliseconds; }

protected:
    ~BaseZeptApi() override;

    // Header, encoding and queueing of one request.
    template <class T>
    int SendRequest(const char* typeName, const T& body, int requestID, kuno::risk::SendType type,
                    bool pending = false)
    {
        kuno::risk::Header header;
        header.Session = GetSession();
        const unsigned int requestType = m_Protocol.GetStringHashCode(typeName);
        header.RequestType = static_cast<int>(requestType);
        header.RequestID = requestID;
        std::string frame;
        m_Protocol.EncodeMessage(body, header, frame);
        return QueueFrame(std::move(frame), type, requestType, requestID, pending);
    }

    // Stops the receive task, the connection manager and the reactor loop.
    void Release();
    void StartReactorEventLoop();

    boost::shared_ptr<InitParams> m_InitParams;
    kuno::risk::CHuxProtocol m_Protocol;
    boost::thread m_StartReactorEventLoopThread;
    CConnectManager m_ConnectManager;
};
