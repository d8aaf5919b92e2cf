#pragma once

#include "KunoRiskRecords.h"
#include "KUNORiskSpi.h"
#include "ServerEntry.h"

#include <string>
#include <vector>

// The business API: one process-wide object from createApi, released with
// release. Every request returns the ID of an error-table entry, 0 for
// success; answers and pushes come back through the registered KUNORiskSpi.
class KUNORiskApi
{
public:
    KUNORiskApi() = default;
    KUNORiskApi(const KUNORiskApi&) {}
    KUNORiskApi& operator=(const KUNORiskApi&) { return *this; }

    static KUNORiskApi* createApi();

    // Shuts the library down and deletes the object; never from a callback.
    virtual void release();
    virtual std::string getErrorMsg(int code, std::string detail) = 0;
    virtual int registerSpi(KUNORiskSpi* spi) = 0;
    virtual int registerServers(const std::vector<ServerEntry>& servers) = 0;
    virtual int reqStartKunoRiskSevr() = 0;
    virtual int reqLoginKunoRiskServ(const kuno::risk::Login& login, int requestID) = 0;
    virtual int reqSubscribeChildAcct(int requestID) = 0;
    virtual int reqSubscribeInvestorPosition(const kuno::risk::InvestorPosition& position, int requestID) = 0;
    virtual int reqSubscribeRiskInfo(int requestID) = 0;
    // The three blocking requests wait up to 5 seconds for the server's value.
    virtual int reqInputOrder(const kuno::risk::InputOrder& order, int requestID) = 0;
    virtual int reqInputOrderBanOpen(const kuno::risk::InputOrder& order, int requestID) = 0;
    virtual int reqQryBanOpen(const kuno::risk::RiskAcctInfo& account, int requestID) = 0;
    virtual int reqRemoveBanOpen(const kuno::risk::RiskAcctInfo& account, int requestID) = 0;
    virtual int reqSettlementData(const kuno::risk::Settlement_Data& settlement, int requestID) = 0;
    virtual int reqBZData(const kuno::risk::ReqBZDataInfo& query, int requestID) = 0;
    virtual int reqQryTradingAccount(const kuno::risk::RiskAcctInfo& account, int requestID) = 0;
    virtual int reqQryMdLogin(int requestID) = 0;
    virtual int reqQryMdInstruments(int requestID) = 0;
    virtual int reqOrderAction(const kuno::risk::CThostFtdcInputOrderActionField& action, int requestID) = 0;
    virtual int reqQryOrder(const kuno::risk::CThostFtdcQryOrderField& query, int requestID) = 0;

protected:
    virtual ~KUNORiskApi() = default;

    // The process-wide object createApi hands out; null when there is none.
    static KUNORiskApi* m_ProcessApi;
};
