#pragma once

#include "BaseZeptApi.h"
#include "MyZeptSpi.h"

#include <ace/Future.h>
#include <boost/shared_ptr.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

// The one concrete API object: the requests of BaseZeptApi, the relays that
// stand between the library and the program's callback object, the wait for
// the server's return value of force-close and ban requests, the heartbeat,
// and the object's start and release.
class MyZeptApiSpi final : public BaseZeptApi, public MyZeptSpi
{
public:
    MyZeptApiSpi();

    // API slots with bodies of their own.
    void release() override;
    std::string getErrorMsg(int code, std::string detail) override;
    int registerSpi(KUNORiskSpi* spi) override;
    int reqStartKunoRiskSevr() override;
    int reqLoginKunoRiskServ(const kuno::risk::Login& login, int requestID) override;
    int reqInputOrder(const kuno::risk::InputOrder& order, int requestID) override;
    int reqInputOrderBanOpen(const kuno::risk::InputOrder& order, int requestID) override;
    int reqRemoveBanOpen(const kuno::risk::RiskAcctInfo& account, int requestID) override;
    int reqOrderAction(const kuno::risk::CThostFtdcInputOrderActionField& action, int requestID) override;
    int reqQryOrder(const kuno::risk::CThostFtdcQryOrderField& query, int requestID) override;

    // Relays.
    void onConnected(const kuno::risk::ConnectedField& field, const kuno::risk::RspInfo& info) override;
    void onDisConnected(const kuno::risk::DisConnectedField& field, const kuno::risk::RspInfo& info) override;
    void onRspErrorInfo(const kuno::risk::RspInfo& info, int requestID) override;
    void onLoginKunoRiskServ(const kuno::risk::LoginResult& r, const kuno::risk::RspInfo& i, int id) override;
    void onSubscribeChildAcct(const kuno::risk::RiskAcctInfo& r, const kuno::risk::RspInfo& i, int id) override;
    void onSubscribeChildAcctData(const kuno::risk::RiskAcctInfoData& r, const kuno::risk::RspInfo& i,
                                  int id) override;
    void onSubscribeInvestorPosition(const kuno::risk::InvestorPosition& r, const kuno::risk::RspInfo& i,
                                     int id) override;
    void onSubscribeRiskInfo(const kuno::risk::RiskInfo& r, const kuno::risk::RspInfo& i, int id) override;
    void onInputOrder(const kuno::risk::InputOrder& r, const kuno::risk::RspInfo& i, int id) override;
    void onInputOrderBanOpen(const kuno::risk::InputOrder& r, const kuno::risk::RspInfo& i, int id) override;
    void onQryBanOpen(const kuno::risk::BanOpenInfo& r, const kuno::risk::RspInfo& i, int id) override;
    void onRemoveBanOpen(const kuno::risk::RiskAcctInfo& r, const kuno::risk::RspInfo& i, int id) override;
    void onSettlementData(const kuno::risk::Settlement_Data& r, const kuno::risk::RspInfo& i, int id) override;
    void onBZData(const kuno::risk::ReqBZDataInfo& r, const kuno::risk::RspInfo& i, int id) override;
    void onQryTradingAccount(const kuno::risk::TradingAccount& r, const kuno::risk::RspInfo& i, int id) override;
    void onQryMdLogin(const kuno::risk::RiskMdLoginData& r, const kuno::risk::RspInfo& i, int id) override;
    void onQryMdInstruments(const kuno::risk::RiskInstruments& r, const kuno::risk::RspInfo& i, int id) override;
    void onRtnTrad(const kuno::risk::CThostFtdcTradeField& r, const kuno::risk::RspInfo& i, int id) override;
    void onRtnCash(const kuno::risk::RiskAcctInfo& r, const kuno::risk::RspInfo& i, int id) override;
    void onRspQryOrder(const kuno::risk::CThostFtdcOrderField& r, const kuno::risk::RspInfo& i, int id) override;
    void onRtnOrder(const kuno::risk::CThostFtdcOrderField& r, const kuno::risk::RspInfo& i, int id) override;
    void OnMyRecReturnValue(const kuno::risk::ReturnValue& r, const kuno::risk::RspInfo& i, int id) override;
    void OnMyConnected(const kuno::risk::ConnectedField& field, const kuno::risk::RspInfo& info) override;
    void OnMyDisConnected(const kuno::risk::DisConnectedField& field, const kuno::risk::RspInfo& info) override;

    void LogRsp(const std::string& name, const kuno::risk::RspInfo& info, int requestID);
    // Sends with the given builder, then waits for the server's value for the
    // request id; the time-out entry's ID when none comes in time.
    int GetReturnValue(int requestID, const std::function<int()>& send);
    void SetReturnValue(int requestID, int value);
    int ReqHeartbeat(const kuno::risk::Heartbeat& beat);
    void StartHeartbeatLoop();

    // "%02X-%02X-%02X-%02X-%02X-%02X" of the first network adapter's address;
    // empty when none can be read.
    static std::string GetLocalMac();
    static std::string FormatMac(const unsigned char (&address)[6]);

    // Test settings, to be made before the start: how long the return-value
    // wait lasts, and the heartbeat's period as a number of sleeps.
    void SetReturnValueWait(int milliseconds) { m_ReturnValueWaitMs = milliseconds; }
    void SetHeartbeatPeriod(int sleepMs, int sleeps);
    size_t WaiterCount();
    kuno::risk::ShareUserState SharedUserState();

private:
    ~MyZeptApiSpi() override;

    template <class T>
    void Forward(const char* name, void (KUNORiskSpi::*slot)(const T&, const kuno::risk::RspInfo&, int),
                 const T& record, const kuno::risk::RspInfo& info, int requestID);
    // Slots 6-21: the answer's outcome is the login state the servers hear of.
    template <class T>
    void RelayAnswer(const char* name, void (KUNORiskSpi::*slot)(const T&, const kuno::risk::RspInfo&, int),
                     const T& record, const kuno::risk::RspInfo& info, int requestID);
    // Changes the link count and sends the whole state to every server.
    void ShareLinkChange(int delta, int requestID);
    bool IsSuccess(const kuno::risk::RspInfo& info);

    using Waiter = boost::shared_ptr<ACE_Future<int>>;
    std::unordered_map<int, Waiter> m_Waiters;
    boost::shared_mutex m_WaitersMutex;
    // Atomic: the release clears it while library threads may still read it.
    std::atomic<KUNORiskSpi*> m_Spi{nullptr};
    kuno::risk::ShareUserState m_ShareUserState;
    // Written on the receive workers and the time-out thread, sent from the
    // link monitor.
    std::mutex m_ShareUserStateMutex;
    boost::thread m_HeartbeatThread;

    std::atomic<int> m_ReturnValueWaitMs{5000};
    int m_HeartbeatSleepMs = 1000;
    int m_HeartbeatSleeps = 30;
};
