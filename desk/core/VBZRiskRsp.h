#pragma once

#include "KUNORiskSpi.h"
#include "RiskAccount.h"
#include "RiskMetaTypes.h"

#include <QObject>
#include <QString>

#include <atomic>

// The callback side of the business API: the link library calls it on its
// own threads (link monitor, receive workers, time-out scan); it logs each
// call, keeps what the cache holds and re-emits the rest as Qt signals. The
// object and every receiver live on the GUI thread, so each signal emitted
// from a library thread arrives there queued, its record copied.
class VBZRiskRsp final : public QObject, public KUNORiskSpi
{
    Q_OBJECT

public:
    VBZRiskRsp();
    ~VBZRiskRsp() override;

    // Ends the login dialog's wait with a failure (or, code 0, a success).
    void loginError(int code, const QString& message);
    // The request id of a login the login dialog waits for (a switch of
    // user): its failure ends the dialog's wait even after the first login.
    void setDialogLogin(int requestID);

    void onConnected(const kuno::risk::ConnectedField& field, const kuno::risk::RspInfo& info) override;
    void onDisConnected(const kuno::risk::DisConnectedField& field, const kuno::risk::RspInfo& info) override;
    void onRspErrorInfo(const kuno::risk::RspInfo& info, int requestID) override;
    void onLoginKunoRiskServ(const kuno::risk::LoginResult& result, const kuno::risk::RspInfo& info,
                             int requestID) override;
    void onSubscribeChildAcct(const kuno::risk::RiskAcctInfo& account, const kuno::risk::RspInfo& info,
                              int requestID) override;
    void onSubscribeChildAcctData(const kuno::risk::RiskAcctInfoData& data, const kuno::risk::RspInfo& info,
                                  int requestID) override;
    void onSubscribeInvestorPosition(const kuno::risk::InvestorPosition& position, const kuno::risk::RspInfo& info,
                                     int requestID) override;
    void onSubscribeRiskInfo(const kuno::risk::RiskInfo& risk, const kuno::risk::RspInfo& info,
                             int requestID) override;
    void onInputOrder(const kuno::risk::InputOrder& order, const kuno::risk::RspInfo& info, int requestID) override;
    void onInputOrderBanOpen(const kuno::risk::InputOrder& order, const kuno::risk::RspInfo& info,
                             int requestID) override;
    void onQryBanOpen(const kuno::risk::BanOpenInfo& ban, const kuno::risk::RspInfo& info, int requestID) override;
    void onRemoveBanOpen(const kuno::risk::RiskAcctInfo& account, const kuno::risk::RspInfo& info,
                         int requestID) override;
    void onSettlementData(const kuno::risk::Settlement_Data& settlement, const kuno::risk::RspInfo& info,
                          int requestID) override;
    void onBZData(const kuno::risk::ReqBZDataInfo& data, const kuno::risk::RspInfo& info, int requestID) override;
    void onQryTradingAccount(const kuno::risk::TradingAccount& account, const kuno::risk::RspInfo& info,
                             int requestID) override;
    void onQryMdLogin(const kuno::risk::RiskMdLoginData& login, const kuno::risk::RspInfo& info,
                      int requestID) override;
    void onQryMdInstruments(const kuno::risk::RiskInstruments& instruments, const kuno::risk::RspInfo& info,
                            int requestID) override;
    void onRtnTrad(const kuno::risk::CThostFtdcTradeField& trade, const kuno::risk::RspInfo& info,
                   int requestID) override;
    void onRtnCash(const kuno::risk::RiskAcctInfo& account, const kuno::risk::RspInfo& info, int requestID) override;
    void onRspQryOrder(const kuno::risk::CThostFtdcOrderField& order, const kuno::risk::RspInfo& info,
                       int requestID) override;
    void onRtnOrder(const kuno::risk::CThostFtdcOrderField& order, const kuno::risk::RspInfo& info,
                    int requestID) override;

signals:
    void onChangeConnState(bool up);
    void onLoginCompleted(int code, const QString& message);
    void onBZLogin();
    void onBZSubscribeChildAccount();
    void onBZSubscribeRiskInfo();
    void onRecvRiskData(const kuno::risk::RiskInfo& risk);
    void onRecvSettlementData(const kuno::risk::Settlement_Data& settlement);
    void onRecvTradingAccountData(const kuno::risk::TradingAccount& account);
    void onRecvInvPstData(const kuno::risk::InvestorPosition& position);
    void onRecvAccountData(RiskAccount account);
    void onRecvBanOpenData(const kuno::risk::BanOpenInfo& ban);
    void onBZQryBanOpen();
    void onBZSettementJsonData(const kuno::risk::ReqBZDataInfo& data);
    void onBZRiskMsgJsonData(const kuno::risk::ReqBZDataInfo& data);
    void onBZTransTradingJsonData(const kuno::risk::ReqBZDataInfo& data);
    void onBZTradRecordJsonData(const kuno::risk::ReqBZDataInfo& data);
    void onBZTdInstrumentJsonData(const kuno::risk::ReqBZDataInfo& data);
    // A business data request answered with an error: the request's id and
    // the error's text, for the history panel that sent it.
    void onBZDataFailed(int requestID, const QString& message);
    // The market login data are in the cache (VBZData::mdLoginData).
    void onRecvMdLoginData();
    // kind 0: the risk servers' link
    void connInfo(const int kind, const QString& text);
    void onRtnTrad(const kuno::risk::CThostFtdcTradeField& trade);
    void onRtnCash(const QString& account);
    void onRecvOrder(const kuno::risk::CThostFtdcOrderField order);

private:
    // A local risk message (ID -1) to the risk message list.
    void riskMessage(const QString& item, const QString& details);
    // "Error message E": the failure text of an answer as a local risk message.
    void answerError(const kuno::risk::RspInfo& info);

    // Set by the first successful login answer; read on every library thread.
    std::atomic<bool> m_bLoginOnce{false};
    // The request id of the last login the dialog waited for whose answer
    // was a failure (the library's time-out included): the dialog has shown
    // it, so a late success for it logs nobody in. A re-login after a drop
    // is the program's own, and its late success is taken.
    std::atomic<int> m_iFailedLogin{0};
    std::atomic<int> m_iDialogLogin{0};
};
