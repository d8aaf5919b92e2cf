#pragma once

#include "KunoRiskRecords.h"
#include "LoginUser.h"
#include "RiskAccount.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class KUNORiskApi;
class KUNORiskSpi;
class VBZRiskRsp;

// The desktop program's one gateway to the risk servers: it owns the
// business API object, drives the login, follows the link state and sends
// every business request. Answers come back through VBZRiskRsp, not here.
//
// Lives on the GUI thread; the delayed-task thread (funds and positions) and
// the market subscription thread (market login settings, instrument list)
// call some requests directly.
class VBZRisk final : public QObject
{
    Q_OBJECT

public:
    // The business numbers of the business-data request.
    enum BusinessNumber {
        SettlementHistory = 9527,
        RiskMsgHistory = 9528,
        TransTradingHistory = 9529,
        TradRecordHistory = 9530,
        TdInstruments = 9531,
    };

    explicit VBZRisk(QObject* parent = nullptr);
    ~VBZRisk() override;

    LoginUser loginUser() const
    {
        std::lock_guard<std::mutex> lock(m_oUserMutex);
        return m_oLoginUser;
    }
    // Emits onChangeLoginUser with the record, then stores it.
    void setLoginUser(const LoginUser& user);
    bool linkUp() const { return m_bLinkUp; }

    // Order from the close-position dialog: 0 when the server returned 0, -1
    // refused (login type 1), else the error code; on a failure err gets the
    // error text alone. Blocks up to 5 seconds for the server's value.
    int reqInputOrder(const kuno::risk::InputOrder& order, QString& err);
    // Cancel: 0 sent, -1 refused (login type 1), else the code with the full
    // failure text in err.
    int reqOrderAction(kuno::risk::CThostFtdcInputOrderActionField& action, QString& err);
    // True when this login may not cancel (login type 1); the refusal is
    // then logged and shown once, as reqOrderAction shows it.
    bool refusesOrderActions();
    // Order query: 0 sent, else the code with the full failure text in err.
    int reqQryOrder(kuno::risk::CThostFtdcQryOrderField& query, QString& err);
    // Instrument list with instrument data (business number 9531); true when
    // handed to the API. Only while the link is up.
    bool reqTdInstrumentJsonData();
    // History queries (9527 settlement, 9528 risk messages, 9529 transfers,
    // 9530 trades): true when handed to the API. reqNo receives the request id
    // the answer's reqNo carries back; err "连接已断开..." or the failure text.
    bool reqJsonData(const QString& account, int& reqNo, const QString& jsonData, QString& err);
    bool reqRiskMsgJsonData(const QString& account, int& reqNo, const QString& jsonData, QString& err);
    bool reqTransTradingJsonData(const QString& account, int& reqNo, const QString& jsonData, QString& err);
    bool reqTradRecordJsonData(const QString& account, int& reqNo, const QString& jsonData, QString& err);

    // The delayed tasks of a refresh, on the delayed-task thread.
    void getPositionFromQueue(const QString& account);
    void qryTradingAccount(const QString& account);

signals:
    void onShowProgressMsg(int percent, const QString& message);
    void onChangeLoginUser(const LoginUser& user);
    void onShowErrMsg(const QString& message);
    void onShowInfoMsg(const QString& message);

public slots:
    // The login sequence.
    void doLogin(const QString& user, const QString& password, const int loginType);
    void doBZLogin();
    void doLoginCompleted(int code, const QString& message);
    void doChangeConnState(bool up);
    void doBZSubscribeChildAccount();

    // Force close and the ban on opening; each blocks up to 5 seconds.
    void doBZClosePosition(const QString& account);
    void doBZCloseBanOpen(const QString& account);
    void doBZClosePosition(const QString& account, const QString& instrument, const char& direction,
                           const char& offsetFlag = 0, const int& volume = 0);
    void doBZQryBanOpen();
    void doBZRemoveBanOpen(const QString& account);

    // Account selection and refresh.
    void doBZCurrentAccountChange(const QString& account);
    void doBZCurrentAccountUpdate(const QString& account);
    void doBZAccountCash(const QString& account);
    void doBzRecvAccountData(RiskAccount account);
    void doBZGetSettlementData(QString account);
    void doBZGetInvPstData(QString account);
    void doBZQryTradingAccount(QString account);

    // Market data.
    void doBZQryLogin();
    void doBZQryInstruments();
    void doBZSubscribeRiskInfo();

private:
    // What a delayed task reaches VBZRisk through: cleared, under its lock,
    // when VBZRisk goes, so a task still pending then finds nothing and one
    // running holds the destructor until it is done.
    struct TaskGate;

    // The API object, made when missing.
    KUNORiskApi* api();
    void releaseApi();
    VBZRiskRsp* riskRsp() const;
    // Stores and announces the login user.
    void publishLoginUser(const LoginUser& user);
    // After a re-login: the orders, which a fresh link does not push again.
    void queryOrdersAgain();
    // True for login type 1; then the refusal is logged and shown.
    bool refusedForLoginType(const QString& refusal);
    QString errorText(int code);
    // Logs the failure text at error level and shows it.
    void showFailure(const QString& text);
    bool reqHistory(int bzNo, const char* opening, const char* failure, const QString& account, int& reqNo,
                    const QString& jsonData, QString& err);
    // The account (or instrument) copied into a record's field; when it does
    // not fit, the refusal text, and nothing may be sent.
    template <std::size_t N>
    bool copyId(char (&field)[N], const QString& text, const char* what, QString& refusal);
    // Sends the record with the account in its field; the account refused
    // or the API's failure (the text filled with account, code and the
    // code's text) is logged and shown.
    template <class Record, std::size_t N>
    void sendForAccount(Record record, char (Record::*field)[N], const QString& account,
                        int (KUNORiskApi::*send)(const Record&, int), const char* failure);
    void postDelayed(const QString& key, void (VBZRisk::*task)(const QString&), const QString& account);
    // Force close of a whole account, with or without the ban.
    void closeAccount(const QString& account, bool banOpen);

    std::atomic<KUNORiskApi*> m_pApi{nullptr};
    KUNORiskSpi* m_pSpi = nullptr;
    mutable std::mutex m_oUserMutex;
    LoginUser m_oLoginUser;
    // The user of a login the dialog asked for, until its answer: the login
    // user changes only when it succeeds (GUI thread only).
    std::optional<LoginUser> m_oPendingUser;
    std::atomic<bool> m_bLinkUp{false};
    std::atomic<bool> m_bLoginOnce{false};
    // Creation and release of the API object, which several threads ask for.
    std::mutex m_oApiMutex;
    std::shared_ptr<TaskGate> m_pGate;
    // The accounts whose positions this login's walk of the tree has
    // subscribed: an account the servers bring twice in one walk is asked
    // once. Refreshes ask again whatever it holds. The receive workers add
    // to it, the GUI thread empties it as a walk begins.
    std::mutex m_oWalkMutex;
    QSet<QString> m_oWalkSubscribed;
};
