#pragma once

#include "KunoRiskRecords.h"

// The callbacks the library makes to its user. They arrive on library
// threads, several at the same time; records are valid only during the call.
// The user overrides what it needs; every slot does nothing by default.
class KUNORiskSpi
{
public:
    virtual void onConnected(const kuno::risk::ConnectedField&, const kuno::risk::RspInfo&) {}
    virtual void onDisConnected(const kuno::risk::DisConnectedField&, const kuno::risk::RspInfo&) {}
    virtual void onRspErrorInfo(const kuno::risk::RspInfo&, int /*requestID*/) {}
    virtual void onLoginKunoRiskServ(const kuno::risk::LoginResult&, const kuno::risk::RspInfo&, int) {}
    virtual void onSubscribeChildAcct(const kuno::risk::RiskAcctInfo&, const kuno::risk::RspInfo&, int) {}
    virtual void onSubscribeChildAcctData(const kuno::risk::RiskAcctInfoData&, const kuno::risk::RspInfo&, int) {}
    virtual void onSubscribeInvestorPosition(const kuno::risk::InvestorPosition&, const kuno::risk::RspInfo&, int)
    {}
    virtual void onSubscribeRiskInfo(const kuno::risk::RiskInfo&, const kuno::risk::RspInfo&, int) {}
    virtual void onInputOrder(const kuno::risk::InputOrder&, const kuno::risk::RspInfo&, int) {}
    virtual void onInputOrderBanOpen(const kuno::risk::InputOrder&, const kuno::risk::RspInfo&, int) {}
    virtual void onQryBanOpen(const kuno::risk::BanOpenInfo&, const kuno::risk::RspInfo&, int) {}
    virtual void onRemoveBanOpen(const kuno::risk::RiskAcctInfo&, const kuno::risk::RspInfo&, int) {}
    virtual void onSettlementData(const kuno::risk::Settlement_Data&, const kuno::risk::RspInfo&, int) {}
    virtual void onBZData(const kuno::risk::ReqBZDataInfo&, const kuno::risk::RspInfo&, int) {}
    virtual void onQryTradingAccount(const kuno::risk::TradingAccount&, const kuno::risk::RspInfo&, int) {}
    virtual void onQryMdLogin(const kuno::risk::RiskMdLoginData&, const kuno::risk::RspInfo&, int) {}
    virtual void onQryMdInstruments(const kuno::risk::RiskInstruments&, const kuno::risk::RspInfo&, int) {}
    virtual void onRtnTrad(const kuno::risk::CThostFtdcTradeField&, const kuno::risk::RspInfo&, int) {}
    virtual void onRtnCash(const kuno::risk::RiskAcctInfo&, const kuno::risk::RspInfo&, int) {}
    virtual void onRspQryOrder(const kuno::risk::CThostFtdcOrderField&, const kuno::risk::RspInfo&, int) {}
    virtual void onRtnOrder(const kuno::risk::CThostFtdcOrderField&, const kuno::risk::RspInfo&, int) {}

protected:
    // The user owns its callback object; the library never deletes it.
    ~KUNORiskSpi() = default;
};
