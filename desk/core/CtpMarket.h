#pragma once

#include "CThostFtdcMdApi.h"
#include "MdLoginInfo.h"
#include "RiskMetaTypes.h"
#include "VBZData.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <list>
#include <mutex>
#include <string>

// The market-data feed: the callback sink of the market-data API. It logs in
// whenever the front connects, subscribes again every instrument the front
// has confirmed, stores every tick in the cache and has the delayed-task
// thread revalue the positions in the tick's instrument at most once a second
// per instrument, on its newest tick. Link states are emitted on the API's
// threads and reach the state display queued; the figures of recomputations
// are handed to the GUI thread and emitted there.
class CtpMarket final : public QObject, public CThostFtdcMdSpi
{
    Q_OBJECT

public:
    // Made on first use and kept for the life of the process.
    static CtpMarket* instance();
    static void release();

    // A null API is ignored.
    void setMdApi(CThostFtdcMdApi* api);
    // Forgets the API object before its owner releases it.
    void clearMdApi();
    void setLoginInfo(const MdLoginInfo& info);
    bool isLogin() const { return m_bLogin; }
    // Logged in on the present front connection (isLogin stays set for good).
    bool isLinkUp() const { return m_bLinkUp; }
    QStringList subscribedInstruments() const;
    // Replaces the instruments subscribed again at each login and subscribes
    // them now when a login has been asked for.
    bool setInstrumentIDs(const std::list<std::string>& ids);

    void OnFrontConnected() override;
    void OnFrontDisconnected(int nReason) override;
    void OnHeartBeatWarning(int nTimeLapse) override;
    void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin, CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                        bool bIsLast) override;
    void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
    void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument, CThostFtdcRspInfoField* pRspInfo,
                            int nRequestID, bool bIsLast) override;
    void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument, CThostFtdcRspInfoField* pRspInfo,
                              int nRequestID, bool bIsLast) override;
    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) override;

signals:
    void onRecvDepthMarketData(CThostFtdcDepthMarketDataField tick);
    void connInfo(int kind, const QString& text);
    void statistic(const QString& account, const double& useMargin, const double& commission,
                   const double& positionProfit, const double& marketValue);
    void onUpdatePositionProfit(const QString& account, const QString& instrumentID, const QString& direction,
                                double positionProfit, double lastPrice, double marketValue, double floatProfit);

private:
    CtpMarket();
    ~CtpMarket() override;

    void ReqUserLogin();
    void SubscribeMarketData();
    bool IsErrorRspInfo(CThostFtdcRspInfoField* pRspInfo);
    void addInstrumentID(const QString& id);
    // The posted tick only names the instrument, read once on arrival.
    void doRecvDepthMarketDataInqueue(CThostFtdcDepthMarketDataField tick, const QString& instrumentID);

    struct InstrumentMarks
    {
        QString instrumentID;
        QVector<AccountMarks> marks;
    };
    struct AccountSums
    {
        double useMargin = 0;
        double commission = 0;
        double positionProfit = 0;
        double marketValue = 0;
    };

private slots:
    // On the GUI thread: the figures of the recomputations handed over.
    void emitMarks();

private:
    std::atomic<bool> m_bLoginRequested{false};
    std::atomic<bool> m_bLogin{false};
    std::atomic<bool> m_bLinkUp{false};
    std::atomic<CThostFtdcMdApi*> m_pMdApi{nullptr};
    mutable std::mutex m_oLoginMutex;
    MdLoginInfo m_oLoginInfo{};
    // Guards both lists.
    mutable std::mutex m_oMutex;
    std::list<std::string> m_oInstrumentIDs;
    QStringList m_oConfirmed;
    // What waits for the GUI thread, bounded by what is held rather than by
    // the ticks received: the newest marks of each instrument and account,
    // and the newest sums of each account. Guarded by m_oMarksMutex.
    std::mutex m_oMarksMutex;
    QVector<InstrumentMarks> m_oPendingMarks;
    QHash<QString, int> m_oPendingIndex;  // instrument -> its entry above
    QHash<QString, AccountSums> m_oPendingSums;
};
