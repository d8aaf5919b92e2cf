#pragma once

#include "RiskMetaTypes.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CThostFtdcMdApi;
class CtpMarket;
class VBZRisk;

// Brings the market-data feed up after the login to the risk servers. init()
// creates the market-data API object and registers the feed as its callback
// sink. Once started, the thread runs a cycle every 3 seconds: it makes sure
// the market login settings (local group "Market", else asked once from the
// servers) and the instrument list are present, starts the API on the front
// address once, and subscribes every instrument the front has not yet
// confirmed, giving up after 10 attempts; then it ends. It also turns the
// servers' instrument JSON into the cache's instrument table and list.
class VBZMarketThread final : public QThread
{
    Q_OBJECT

public:
    explicit VBZMarketThread(QObject* parent = nullptr);
    // Stops the cycle at once (a sleep is cut short), waits for the thread,
    // then releases the API object, whose threads end with it.
    ~VBZMarketThread() override;

    bool init();
    // Ends the cycle at once (a sleep or a wait for the GUI thread is cut
    // short) and waits for the thread.
    void stop();

    // The time between two cycles (3 seconds); tests shorten it.
    void setCyclePeriod(int ms) { m_nCycleMs = ms; }
    // The process-wide wait and attempt counters start again from 0 (tests).
    static void resetCounters();

signals:
    void connInfo(const int kind, const QString& text);

public slots:
    void doBZTdInstrumentJsonData(const kuno::risk::ReqBZDataInfo& answer);
    // After a login to the risk servers: with the feed started, its link
    // down and no local front, the servers are asked for the market login
    // again, as the front may have moved.
    void doRiskLogin();
    // The servers' market login arrived: a front not yet known is added to
    // the started API, which tries its fronts in turn.
    void doMdLoginData();

protected:
    void run() override;

private slots:
    // On the GUI thread, for readPassword.
    void readPasswordNow();

private:
    void loop();
    void loadMdLgin();
    void waitInstruments();
    void initMdApi();
    // Hands the cached market login to the feed; the copy returned keeps the
    // address, its password wiped.
    kuno::risk::RiskMdLoginData applyMdLogin();
    void subscribe();
    // Sleeps the cycle period; false when a stop was asked meanwhile.
    bool pause();
    // The "Market" password from the secret store, read on the GUI thread;
    // false when a stop came first or the store did not answer.
    bool readPassword(QString* password);

    CtpMarket* m_pCtpMarket = nullptr;
    CThostFtdcMdApi* m_pMdApi = nullptr;
    std::atomic<bool> m_bLoginLoaded{false};
    bool m_bInstrumentsReady = false;
    std::atomic<bool> m_bApiStarted{false};
    // The front comes from the local "Market" settings.
    std::atomic<bool> m_bLocalFront{false};
    // The last instrument list answer could not be read.
    std::atomic<bool> m_bInstrumentsFailed{false};
    // A list was stored and said so: the loading wait is over. GUI thread
    // only, like the slot that stores the lists.
    bool m_bListLoaded = false;
    // The addresses given to the API.
    std::mutex m_oFrontsMutex;
    std::vector<std::string> m_oFronts;
    bool m_bSubscribed = false;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
    VBZRisk* m_pBZRisk = nullptr;

    std::atomic<int> m_nCycleMs{3000};
    // Guards the hand-over of the password too.
    std::mutex m_oWakeMutex;
    std::condition_variable m_oWake;
    bool m_bPasswordRead = false;
    bool m_bPasswordAnswered = false;
    QString m_sPassword;
    // The store did not answer for the user's own front's password.
    std::atomic<bool> m_bNoPassword{false};
    // The last read of the "Market" settings found the file held by another
    // program: the market waits for it.
    std::atomic<bool> m_bSettingsHeld{false};
};
