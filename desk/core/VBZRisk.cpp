/*
 * Drives the link to the risk servers. One KUNORiskApi object is created on first need, registered
 * with a server list and the dispatcher's response object, and started once; a later login on an
 * object already running waits for the link instead. A login goes doLogin, then doBZLogin once the
 * link is up, then doLoginCompleted, which commits or drops the pending user while
 * doChangeConnState tracks the link. Close, cancel, query and history requests each take a fresh
 * id, and refusals or API failures go to the log and the error signal. Per-account position and
 * fund queries run later on the delayed-task thread behind a shared TaskGate.
 */
#include "VBZRisk.h"

#include "DeleyedHDThread.h"
#include "FieldCopy.h"
#include "KUNORiskApi.h"
#include "MLogMgr.h"
#include "NetConnectInfo.h"
#include "VBZRiskRsp.h"
#include "VConfig.h"
#include "VDispatcher.h"
#include "VRequst.h"
#include "VUserConfig.h"

#include <QDateTime>
#include <QThread>

#include <shared_mutex>
#include <vector>

using namespace kuno::risk;

namespace {

const char* const kNoRights = "权限不足、如需强平权限请申请风控用户并登陆";
const char* const kNoCancelRights = "权限不足、如需撤单权限请申请风控用户并登陆";
const char* const kLinkDown = "连接已断开...";
const char* const kCloseFailure = "请求强平账号:%1 失败,错误码;%2,错误信息:%3";
const char* const kCloseOneFailure = "请求强平账号:%1，合约:%2,方向:%3 失败,错误码;%4,错误信息:%5";
const char* const kFundsFailure = "请求查询账号:%1资金失败,错误码;%2,错误信息:%3";
const char* const kPositionsFailure = "请求查询账号:%1持仓失败,错误码;%2,错误信息:%3";
// Passed to the delayed-task thread as the delay for the per-account position and fund queries.
const int kDelaySeconds = 3;

// Every request in this file takes its id from the shared VRequst instance, never from a counter
// of its own.
int nextId()
{
    return VRequst::instance()->nextId();
}

// The side of a closing order as the positions view sends it.
QString sideText(char direction)
{
    // '1' gives the sell label, '0' the buy label, and any other byte the unknown label.
    switch (direction) {
    case '1': return QStringLiteral("卖");
    case '0': return QStringLiteral("买");
    default: return QStringLiteral("未知");
    }
}

} // namespace

// Outlives VBZRisk through the shared_ptr copies held by queued tasks. The destructor clears risk
// under the exclusive lock, while each task runs under the shared lock, so a task already running
// finishes first and any later task finds null and does nothing.
struct VBZRisk::TaskGate
{
    std::shared_mutex mutex;
    VBZRisk* risk = nullptr;
};

// The meta type registration lets LoginUser travel through queued signal connections.
VBZRisk::VBZRisk(QObject* parent) : QObject(parent), m_pGate(std::make_shared<TaskGate>())
{
    m_pGate->risk = this;
    qRegisterMetaType<LoginUser>("LoginUser");
}

VBZRisk::~VBZRisk()
{
    {
        // Blocks until a delayed task running under the shared lock returns, so no task calls into
        // this object after the pointer is cleared.
        std::unique_lock<std::shared_mutex> lock(m_pGate->mutex);
        m_pGate->risk = nullptr;
    }
    releaseApi();
    // The release order shows in the log.
    MLOG_INFO("VBZRisk released");
}

// Double-checked creation: the lock-free load serves the common case, and the second load under
// the mutex makes two racing callers share one object. Callers going through here get an object
// even after releaseApi; qryTradingAccount and doBzRecvAccountData only load the pointer and skip
// when there is none.
KUNORiskApi* VBZRisk::api()
{
    if (KUNORiskApi* api = m_pApi.load())
        return api;
    std::lock_guard<std::mutex> lock(m_oApiMutex);
    if (m_pApi.load() == nullptr)
        m_pApi = KUNORiskApi::createApi();
    return m_pApi.load();
}

void VBZRisk::releaseApi()
{
    std::lock_guard<std::mutex> lock(m_oApiMutex);
    // The pointer is cleared before release, so the next api() builds a fresh object rather than
    // returning the released one.
    if (KUNORiskApi* api = m_pApi.exchange(nullptr))
        api->release();
}

VBZRiskRsp* VBZRisk::riskRsp() const
{
    VDispatcher* dispatcher = VDispatcher::instance();
    return dispatcher != nullptr ? dispatcher->bzRiskRsp() : nullptr;
}

void VBZRisk::setLoginUser(const LoginUser& user)
{
    publishLoginUser(user);
}

// The signal goes out before the stored user changes, so a receiver connected directly that calls
// loginUser() still sees the previous user.
void VBZRisk::publishLoginUser(const LoginUser& user)
{
    emit onChangeLoginUser(user);
    std::lock_guard<std::mutex> lock(m_oUserMutex);
    m_oLoginUser = user;
}

QString VBZRisk::errorText(int code)
{
    // Empty when no API object exists; otherwise the API's message for the code is converted from
    // GBK bytes.
    KUNORiskApi* current = m_pApi.load();
    return current != nullptr ? gbkText(current->getErrorMsg(code, std::string())) : QString();
}

void VBZRisk::showFailure(const QString& text)
{
    MLOG_ERROR(text);
    emit onShowErrMsg(text);
}

bool VBZRisk::refusedForLoginType(const QString& refusal)
{
    // Only login type 1 is refused. The refusal is shown and logged, and true tells the caller not
    // to send.
    if (loginUser().loginType != 1)
        return false;
    showFailure(refusal);
    return true;
}

// Fails when the text needs more than N-1 bytes (the last byte is the terminator) or holds
// characters that cannot be sent. For a char[13] field, a 14-character account is refused with a
// limit of 12 in the message.
template <std::size_t N>
bool VBZRisk::copyId(char (&field)[N], const QString& text, const char* what, QString& refusal)
{
    if (copyToField(field, text, FieldUse::Identifier, what))
        return true;
    refusal = QStringLiteral("%1“%2”超出%3个字符或含有无法传送的字符，请求未发送")
                  .arg(QString::fromUtf8(what), text, QString::number(N - 1));
    return false;
}

// Copies the account into the chosen field of the record taken by value and sends it with the
// chosen API call and a fresh id. A nonzero result fills the failure format with account, code and
// error text, in that order.
template <class Record, std::size_t N>
void VBZRisk::sendForAccount(Record record, char (Record::*field)[N], const QString& account,
                             int (KUNORiskApi::*send)(const Record&, int), const char* failure)
{
    KUNORiskApi* current = api();
    QString refusal;
    if (!copyId(record.*field, account, "账号", refusal)) {
        showFailure(refusal);
        return;
    }
    const int result = (current->*send)(record, nextId());
    if (result != 0)
        showFailure(QString::fromUtf8(failure).arg(account, QString::number(result), errorText(result)));
}

// ---------------------------------------------------------------- login

void VBZRisk::doLogin(const QString& user, const QString& password, const int loginType)
{
    MLOG_DEBUG(QStringLiteral("发起登录请求"));
    // The server list is built only when no object exists; an object that already exists keeps the
    // servers it was registered with.
    if (m_pApi.load() == nullptr) {
        QList<NetConnectInfo> rows;
        {
            VLocalDb* db = g_pConfig ? g_pConfig->m_pLocalDb.get() : nullptr;
            const QString noDb = QStringLiteral("打开缓存数据(localdb)失败");
            // Without the local database the login fails with code 1 before any API object is
            // made.
            if (db == nullptr || !db->open()) {
                MLOG_ERROR(noDb);
                if (VBZRiskRsp* rsp = riskRsp())
                    rsp->loginError(1, noDb);
                return;
            }
            db->loadConnections(rows);
            db->close();
        }

        // The default server alone when one is set; else every enabled row,
        // fastest measured first.
        std::vector<ServerEntry> servers;
        const QString ipport = g_pUserConfig ? g_pUserConfig->ipport() : QString();
        // A configured ipport overrides the database rows entirely.
        if (!ipport.isEmpty()) {
            servers.push_back({gbkBytes(ipport), std::string(), std::string()});
        } else {
            for (const NetConnectInfo& row : rows) {
                // Only rows with status 1 are used. A row with port 9000 becomes "address:9000" in
                // GBK bytes, with the other two entry fields left empty.
                if (row.status == 1)
                    servers.push_back(
                        {gbkBytes(QStringLiteral("%1:%2").arg(row.address, QString::number(row.port))), {}, {}});
            }
        }
        // With no default server and no enabled row, the login fails with code 1 and no object is
        // created.
        if (servers.empty()) {
            const QString noServer = QStringLiteral("没有可用的网络地址，请添加一个网络并启用他");
            MLOG_INFO(noServer);
            if (VBZRiskRsp* rsp = riskRsp())
                rsp->loginError(1, noServer);
            return;
        }

        emit onShowProgressMsg(5, QStringLiteral("正在创建API接口..."));
        KUNORiskApi* created = api();
        MLOG_DEBUG(QStringLiteral("正在创建API接口..."));

        emit onShowProgressMsg(10, QStringLiteral("正在注册接口回调类..."));
        VBZRiskRsp* rsp = riskRsp();
        // The dispatcher's response object becomes the callback sink for every answer of this
        // object.
        m_pSpi = rsp;
        created->registerSpi(m_pSpi);
        MLOG_DEBUG(QStringLiteral("正在注册接口回调类..."));
        emit onShowProgressMsg(15, QStringLiteral("正在注册风控服务地址..."));
        MLOG_DEBUG(QStringLiteral("正在注册风控服务地址..."));
        created->registerServers(servers);
    }

    // Announced, but stored only when the login succeeds: until then the
    // idle lock and a re-login keep to the user logged in.
    m_oPendingUser = LoginUser{user, password, loginType, false};
    emit onChangeLoginUser(*m_oPendingUser);

    // With the link already up, the login request is sent at once.
    if (m_bLinkUp) {
        doBZLogin();
        return;
    }
    emit onShowProgressMsg(20, QStringLiteral("正在连接风控服务器..."));
    if (m_bLoginOnce) {
        // Logged in before, so the object is running and reconnects by
        // itself (a second start is refused): the login request follows
        // when the link is back.
        MLOG_DEBUG(QStringLiteral("正在连接风控服务器..."));
        return;
    }
    // First start of the object. A zero result means connecting has begun, and the login request
    // waits for the link.
    const int result = api()->reqStartKunoRiskSevr();
    if (result == 0) {
        MLOG_DEBUG(QStringLiteral("正在连接风控服务器..."));
        return;
    }
    // A start failure goes to the response object, and doLoginCompleted clears the pending user;
    // since no login has succeeded yet, it also releases the object.
    const QString text = errorText(result);
    MLOG_ERROR(QStringLiteral("启动接口出错...错误代码:%1,错误信息:%2").arg(QString::number(result), text));
    if (VBZRiskRsp* rsp = riskRsp())
        rsp->loginError(result, QStringLiteral("启动接口出错...%1").arg(text));
    doLoginCompleted(result, QStringLiteral("reqStartKunoRiskSevr启动接口出错..."));
}

void VBZRisk::doBZLogin()
{
    MLOG_DEBUG(QStringLiteral("发起登录请求..."));
    emit onShowProgressMsg(30, QStringLiteral("正在验证用户名和密码..."));
    // A pending user means the dialog asked. Otherwise this is a re-login with the stored user,
    // for example after the link comes back.
    const bool forDialog = m_oPendingUser.has_value();
    const LoginUser user = forDialog ? *m_oPendingUser : loginUser();
    Login login;
    login.UserName = gbkBytes(user.user);
    login.PassWord = gbkBytes(user.password);
    const int id = nextId();
    // The response object is told the id of a dialog login request.
    if (forDialog)
        if (VBZRiskRsp* rsp = riskRsp())
            rsp->setDialogLogin(id);
    const int result = api()->reqLoginKunoRiskServ(login, id);
    if (result != 0)
        showFailure(QStringLiteral("请求登录失败,错误码;%1,错误信息:%2").arg(QString::number(result), errorText(result)));
}

void VBZRisk::doLoginCompleted(int code, const QString& message)
{
    MLOG_DEBUG(QStringLiteral("登录完成...nErrCode=%1,sErrMsg=%2").arg(QString::number(code), message));
    // Moving out of an optional leaves it engaged with a moved-from value; the reset below is what
    // makes a later doBZLogin use the stored user.
    const std::optional<LoginUser> pending = std::move(m_oPendingUser);
    m_oPendingUser.reset();
    if (code == 0) {
        // exchange returns the previous value, so again is true on every successful login after
        // the first, and only those re-query the orders.
        const bool again = m_bLoginOnce.exchange(true);
        LoginUser user = pending.value_or(loginUser());
        user.online = true;
        publishLoginUser(user);
        if (again)
            queryOrdersAgain();
        return;
    }
    // After an earlier success nothing is released. A refused dialog user makes the views show the
    // stored user again.
    if (m_bLoginOnce) {
        // A refused switch of user: the user logged in stays.
        if (pending)
            emit onChangeLoginUser(loginUser());
        return;
    }
    if (m_pApi.load() == nullptr)
        return;
    // A failed first login gives the object back, so the next attempt builds
    // the server list from the settings again.
    releaseApi();
    // m_bLoginOnce is still false here, so this only clears m_bLinkUp.
    doChangeConnState(false);
}

void VBZRisk::queryOrdersAgain()
{
    // Orders may have moved on while the link was away: all of them again.
    CThostFtdcQryOrderField query{};
    QString err;
    reqQryOrder(query, err);
}

void VBZRisk::doChangeConnState(bool up)
{
    MLOG_DEBUG(QStringLiteral("连接状态改变..flag=%1").arg(up ? 1 : 0));
    m_bLinkUp = up;
    LoginUser user = loginUser();
    // Nothing is published when the online flag already matches or no login ever succeeded.
    // Example: after a login the link drops, so online is true and up is false; the user is
    // republished offline and the reconnect message shows.
    if (user.online == up || !m_bLoginOnce)
        return;
    user.online = up;
    publishLoginUser(user);
    emit onShowInfoMsg(up ? QStringLiteral("恢复连接...") : QStringLiteral("与服务器失去连接,正在重连..."));
}

void VBZRisk::doBZSubscribeChildAccount()
{
    {
        // Every login walks the tree anew, on this link or a new one.
        std::lock_guard<std::mutex> lock(m_oWalkMutex);
        // Emptying the set lets doBzRecvAccountData subscribe every account's positions again
        // after this login.
        m_oWalkSubscribed.clear();
    }
    // Instrument JSON is asked alongside the subscription, but only when the link is up.
    reqTdInstrumentJsonData();
    MLOG_DEBUG(QStringLiteral("发起订阅账号请求..."));
    emit onShowProgressMsg(40, QStringLiteral("正在获取资金账号..."));
    const int result = api()->reqSubscribeChildAcct(nextId());
    if (result != 0)
        showFailure(
            QStringLiteral("请求查询子账号失败,错误码;%1,错误信息:%2").arg(QString::number(result), errorText(result)));
}

// ------------------------------------------------------------- requests

void VBZRisk::closeAccount(const QString& account, bool banOpen)
{
    MLOG_DEBUG(QStringLiteral("发起强平请求..."));
    // The close-all request is refused for login type 1 before the account is copied.
    if (refusedForLoginType(QString::fromUtf8(kNoRights)))
        return;
    // Only the account: the server closes every position of it.
    sendForAccount(InputOrder{}, &InputOrder::InvestorID, account,
                   banOpen ? &KUNORiskApi::reqInputOrderBanOpen : &KUNORiskApi::reqInputOrder, kCloseFailure);
}

void VBZRisk::doBZClosePosition(const QString& account)
{
    closeAccount(account, false);
}

void VBZRisk::doBZCloseBanOpen(const QString& account)
{
    closeAccount(account, true);
}

void VBZRisk::doBZClosePosition(const QString& account, const QString& instrument, const char& direction,
                                const char& offsetFlag, const int& volume)
{
    MLOG_DEBUG(QStringLiteral("发起强平请求..."));
    KUNORiskApi* current = api();
    if (refusedForLoginType(QString::fromUtf8(kNoRights)))
        return;
    InputOrder order{};
    QString refusal;
    // The account is checked first, so a bad account is reported even when the instrument is bad
    // too.
    if (!copyId(order.InvestorID, account, "账号", refusal) || !copyId(order.InstrumentID, instrument, "合约", refusal)) {
        showFailure(refusal);
        return;
    }
    order.Direction = direction;
    // Only the first byte of the combined offset flag is set; the zero fill leaves the rest empty.
    order.CombOffsetFlag[0] = offsetFlag;
    order.VolumeTotalOriginal = volume;
    const int result = current->reqInputOrder(order, nextId());
    if (result != 0)
        showFailure(QString::fromUtf8(kCloseOneFailure)
                        .arg(account, instrument, sideText(direction), QString::number(result), errorText(result)));
}

int VBZRisk::reqInputOrder(const InputOrder& order, QString& err)
{
    MLOG_DEBUG(QStringLiteral("发起强平合约方向数量请求..."));
    KUNORiskApi* current = api();
    if (refusedForLoginType(QString::fromUtf8(kNoRights)))
        return -1;
    const int result = current->reqInputOrder(order, nextId());
    if (result != 0) {
        const QString text = errorText(result);
        showFailure(QString::fromUtf8(kCloseOneFailure)
                        .arg(fieldText(order.InvestorID), fieldText(order.InstrumentID),
                             QString(QLatin1Char(order.Direction)), QString::number(result), text));
        // err receives only the API message, while the full text goes to the log and the signal.
        err = text;
    }
    return result;
}

int VBZRisk::reqOrderAction(CThostFtdcInputOrderActionField& action, QString& err)
{
    MLOG_DEBUG(QStringLiteral("发起报单操作请求..."));
    KUNORiskApi* current = api();
    // Cancels use their own refusal text. An API failure is only logged and returned through err,
    // never shown by the signal.
    if (refusedForLoginType(QString::fromUtf8(kNoCancelRights)))
        return -1;
    const int result = current->reqOrderAction(action, nextId());
    if (result != 0) {
        err = QStringLiteral("撤单失败-->账号:%1，合约:%2,失败,错误码;%3,错误信息:%4")
                  .arg(fieldText(action.InvestorID), fieldText(action.InstrumentID), QString::number(result),
                       errorText(result));
        MLOG_ERROR(err);
    }
    return result;
}

bool VBZRisk::refusesOrderActions()
{
    // Lets a caller learn of a refusal before building a cancel; the refusal is also shown.
    return refusedForLoginType(QString::fromUtf8(kNoCancelRights));
}

int VBZRisk::reqQryOrder(CThostFtdcQryOrderField& query, QString& err)
{
    MLOG_DEBUG(QStringLiteral("发起查询报单请求..."));
    // Order queries have no login-type check.
    const int result = api()->reqQryOrder(query, nextId());
    if (result != 0) {
        err = QStringLiteral("请求查询报单失败-->账号:%1，合约:%2 失败,错误码;%3,错误信息:%4")
                  .arg(fieldText(query.InvestorID), fieldText(query.InstrumentID), QString::number(result),
                       errorText(result));
        MLOG_ERROR(err);
    }
    return result;
}

void VBZRisk::doBZQryBanOpen()
{
    MLOG_DEBUG(QStringLiteral("发起查询强平并禁止开仓请求..."));
    // A default RiskAcctInfo asks with no account set.
    const int result = api()->reqQryBanOpen(RiskAcctInfo(), nextId());
    if (result != 0)
        showFailure(QStringLiteral("请求查询强平并禁止开仓失败,错误码;%2,错误信息:%3")
                        .arg(QString::number(result), errorText(result)));
}

void VBZRisk::doBZRemoveBanOpen(const QString& account)
{
    MLOG_DEBUG(QStringLiteral("发起解除强平并禁止开仓请求..."));
    KUNORiskApi* current = api();
    if (refusedForLoginType(QString::fromUtf8(kNoRights)))
        return;
    RiskAcctInfo info;
    // AcctID takes the GBK bytes whole, so no field-length check applies here.
    info.AcctID = gbkBytes(account);
    const int result = current->reqRemoveBanOpen(info, nextId());
    if (result != 0)
        showFailure(QStringLiteral("请求解除强平并禁止开仓账号:%1 失败,错误码;%2,错误信息:%3")
                        .arg(account, QString::number(result), errorText(result)));
}

void VBZRisk::doBZGetSettlementData(QString account)
{
    MLOG_DEBUG(QStringLiteral("发起获取投资结果结算请求..."));
    sendForAccount(Settlement_Data{}, &Settlement_Data::InvestorID, account, &KUNORiskApi::reqSettlementData,
                   "请求查询结账号:%1结算信息失败,错误码;%2,错误信息:%3");
}

void VBZRisk::getPositionFromQueue(const QString& account)
{
    // Asked again at every refresh: a server may answer the subscription
    // with the positions rather than push each change.
    MLOG_DEBUG(QStringLiteral("发起获取持仓请求..."));
    sendForAccount(InvestorPosition{}, &InvestorPosition::InvestorID, account,
                   &KUNORiskApi::reqSubscribeInvestorPosition, kPositionsFailure);
}

void VBZRisk::qryTradingAccount(const QString& account)
{
    // Only loads the pointer, so no object is created. Nothing happens when the account is empty
    // or the object is gone.
    KUNORiskApi* current = m_pApi.load();
    if (account.isEmpty() || current == nullptr)
        return;
    QThread::msleep(10);
    RiskAcctInfo info;
    info.AcctID = gbkBytes(account);
    const int result = current->reqQryTradingAccount(info, nextId());
    if (result != 0)
        showFailure(QString::fromUtf8(kFundsFailure).arg(account, QString::number(result), errorText(result)));
}

void VBZRisk::doBzRecvAccountData(RiskAccount account)
{
    KUNORiskApi* current = m_pApi.load();
    // Only new accounts; changes, deletions and moves need no query here.
    if (account.opCode != 0 || current == nullptr)
        return;
    RiskAcctInfo info;
    info.AcctID = gbkBytes(account.key);
    // A failed fund query is only logged, and the position subscription still follows.
    int result = current->reqQryTradingAccount(info, nextId());
    if (result != 0)
        MLOG_ERROR(QString::fromUtf8(kFundsFailure).arg(account.key, QString::number(result), errorText(result)));
    InvestorPosition position{};
    QString refusal;
    // An account that does not fit the position field is logged and neither subscribed nor marked.
    if (!copyId(position.InvestorID, account.key, "账号", refusal)) {
        MLOG_ERROR(refusal);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_oWalkMutex);
        // The mark goes in under the lock before sending, so two pushes for one account subscribe
        // once per login.
        if (m_oWalkSubscribed.contains(account.key))
            return;
        m_oWalkSubscribed.insert(account.key);
    }
    result = current->reqSubscribeInvestorPosition(position, nextId());
    if (result != 0) {
        MLOG_ERROR(QString::fromUtf8(kPositionsFailure).arg(account.key, QString::number(result), errorText(result)));
        std::lock_guard<std::mutex> lock(m_oWalkMutex);
        // Removing the mark after a failed send lets a later push for the account try again.
        m_oWalkSubscribed.remove(account.key);
    }
}

void VBZRisk::doBZCurrentAccountChange(const QString& account)
{
    if (account.isEmpty())
        return;
    MLOG_DEBUG(QStringLiteral("响应当前账号改变..."));
    // Settlement is asked at once, positions and funds only after the delay.
    doBZGetSettlementData(account);
    doBZGetInvPstData(account);
    doBZQryTradingAccount(account);
}

void VBZRisk::doBZCurrentAccountUpdate(const QString& account)
{
    if (account.isEmpty())
        return;
    MLOG_DEBUG(QStringLiteral("响应当前账号刷新..."));
    // A refresh repeats positions and funds but not settlement.
    doBZGetInvPstData(account);
    doBZQryTradingAccount(account);
}

void VBZRisk::doBZAccountCash(const QString& account)
{
    doBZQryTradingAccount(account);
}

void VBZRisk::doBZGetInvPstData(QString account)
{
    // The key carries the account, so bursts merge per account and different accounts never
    // replace each other. Example: account A1 gives "VBZRisk::getPositionFromQueue_A1".
    postDelayed(QStringLiteral("VBZRisk::getPositionFromQueue_%1").arg(account), &VBZRisk::getPositionFromQueue,
                account);
}

void VBZRisk::doBZQryTradingAccount(QString account)
{
    postDelayed(QStringLiteral("VBZRisk::qryTradingAccount_%1").arg(account), &VBZRisk::qryTradingAccount, account);
}

void VBZRisk::postDelayed(const QString& key, void (VBZRisk::*task)(const QString&), const QString& account)
{
    VDispatcher* dispatcher = VDispatcher::instance();
    DeleyedHDThread* delayed = dispatcher != nullptr ? dispatcher->delayedThread() : nullptr;
    if (delayed == nullptr)
        return;
    // A burst for one account within the delay leaves one task per key.
    const std::shared_ptr<TaskGate> gate = m_pGate;
    delayed->post(key, [gate, task, account] {
        // The shared lock is held for the whole task, so the destructor's exclusive lock waits for
        // it.
        std::shared_lock<std::shared_mutex> lock(gate->mutex);
        if (gate->risk != nullptr)
            (gate->risk->*task)(account);
    }, false, kDelaySeconds);
}

void VBZRisk::doBZQryLogin()
{
    MLOG_DEBUG(QStringLiteral("发起查询登录信息请求..."));
    KUNORiskApi* current = api();
    const int result = current->reqQryMdLogin(nextId());
    if (result != 0)
        MLOG_ERROR(QStringLiteral("请求查询登录信息错误:错误码;%1,错误信息:%2").arg(QString::number(result), errorText(result)));
}

void VBZRisk::doBZQryInstruments()
{
    MLOG_DEBUG(QStringLiteral("发起查询行情合约信息请求..."));
    KUNORiskApi* current = api();
    const int result = current->reqQryMdInstruments(nextId());
    if (result != 0)
        MLOG_ERROR(
            QStringLiteral("请求查询行情合约信息错误:错误码;%1,错误信息:%2").arg(QString::number(result), errorText(result)));
}

void VBZRisk::doBZSubscribeRiskInfo()
{
    MLOG_DEBUG(QStringLiteral("发起订阅风控信息请求..."));
    // The result is not checked; a failure here is neither logged nor shown.
    api()->reqSubscribeRiskInfo(nextId());
}

bool VBZRisk::reqTdInstrumentJsonData()
{
    KUNORiskApi* current = api();
    // With the link down it returns false without sending.
    if (!m_bLinkUp)
        return false;
    ReqBZDataInfo query;
    query.reqNo = nextId();
    query.bzNo = TdInstruments;
    const int result = current->reqBZData(query, query.reqNo);
    if (result == 0)
        return true;
    MLOG_ERROR(QStringLiteral("请求查询合约信息失败,错误码;%1,错误信息:%2").arg(QString::number(result), errorText(result)));
    return false;
}

// Shared by the four history requests: bzNo picks the kind, opening is an optional log line, and
// failure takes the code as %1 and the error text as %2.
bool VBZRisk::reqHistory(int bzNo, const char* opening, const char* failure, const QString& account, int& reqNo,
                         const QString& jsonData, QString& err)
{
    if (opening != nullptr)
        MLOG_DEBUG(QString::fromUtf8(opening));
    KUNORiskApi* current = api();
    // A down link fails at once with the disconnect text, and reqNo is left untouched.
    if (!m_bLinkUp) {
        err = QString::fromUtf8(kLinkDown);
        return false;
    }
    ReqBZDataInfo query;
    query.reqNo = nextId();
    query.bzNo = bzNo;
    // Time is the current moment in milliseconds since the epoch; user comes from the stored login
    // user, not the pending one.
    query.Time = QDateTime::currentMSecsSinceEpoch();
    query.user = gbkBytes(loginUser().user);
    query.account = gbkBytes(account);
    query.jsonData = gbkBytes(jsonData);
    // The caller matches the answer's reqNo with it, even when the API fails.
    reqNo = query.reqNo;
    const int result = current->reqBZData(query, query.reqNo);
    if (result == 0)
        return true;
    err = QString::fromUtf8(failure).arg(QString::number(result), errorText(result));
    MLOG_ERROR(err);
    return false;
}

bool VBZRisk::reqJsonData(const QString& account, int& reqNo, const QString& jsonData, QString& err)
{
    return reqHistory(SettlementHistory, "发起查询结算历史请求...", "请求查询结算历史失败,错误码;%1,错误信息:%2", account,
                      reqNo, jsonData, err);
}

bool VBZRisk::reqRiskMsgJsonData(const QString& account, int& reqNo, const QString& jsonData, QString& err)
{
    // Risk message history logs no opening line.
    return reqHistory(RiskMsgHistory, nullptr, "请求查询风控历史失败,错误码;%1,错误信息:%2", account, reqNo, jsonData,
                      err);
}

bool VBZRisk::reqTransTradingJsonData(const QString& account, int& reqNo, const QString& jsonData, QString& err)
{
    return reqHistory(TransTradingHistory, "发起查询转账请求...", "请求查询转账失败,错误码;%1,错误信息:%2", account,
                      reqNo, jsonData, err);
}

bool VBZRisk::reqTradRecordJsonData(const QString& account, int& reqNo, const QString& jsonData, QString& err)
{
    return reqHistory(TradRecordHistory, "发起查询成交记录请求...", "请求查询成交记录失败,错误码;%1,错误信息:%2",
                      account, reqNo, jsonData, err);
}
