/*
 * Turns the business API's callbacks, which arrive on the link library's threads, into log lines,
 * cache updates and Qt signals for the GUI thread. Each handler logs the answer through RSP_LOG
 * and checks its status with ok. Most failures go into the risk message list as a local message
 * with ID -1. Three atomics carry the login state across those threads: m_bLoginOnce decides
 * whether a drop or an error still ends the login dialog's wait, m_iDialogLogin marks a user
 * switch the dialog waits for, and m_iFailedLogin drops a success that arrives after its failure
 * was already shown. Positions, funds, market login data and instruments go into g_pBZData before
 * a signal is sent, or with no signal at all.
 */
#include "VBZRiskRsp.h"

#include "FieldCopy.h"
#include "InvPstRecord.h"
#include "MLogMgr.h"
#include "VBZData.h"
#include "VSendEmailList.h"

#include <QStringList>

#include <cstring>
#include <string>

using namespace kuno::risk;

namespace {

// The callback side's lines name it, with the override's signature. A line's
// text is built only when its level is on: bursts of answers pass here.
#define RSP_LOG(level, write, text)                                                              \
    do {                                                                                        \
        MLogMgr* log = MLogMgr::instance();                                                     \
        if (log->level())                                                                       \
            log->write((text), QStringLiteral("vbzriskrsp"), QString::fromUtf8(Q_FUNC_INFO), __LINE__); \
    } while (false)
// The text argument is expanded inside the if, so it is built only when that level's switch is on.
#define RSP_DEBUG(text) RSP_LOG(isDebug, outDebug, text)
#define RSP_INFO(text) RSP_LOG(isInfo, outInfo, text)
#define RSP_ERROR(text) RSP_LOG(isError, outError, text)

// The text of an answer's status. Nearly every answer carries the same
// success text, so each library thread keeps its last one converted.
QString messageText(const RspInfo& info)
{
    // These are thread_local, so no lock is needed even though several library threads call this.
    // Comparing the raw bytes means gbkText runs only when the message changes: a run of successes
    // with the same text converts it once.
    thread_local std::string lastBytes;
    thread_local QString lastText;
    if (info.Msg != lastBytes) {
        lastText = gbkText(info.Msg);
        lastBytes = info.Msg;
    }
    return lastText;
}

// The log text of an answer: "... rsp.id=%1,rsp.msg=%2,requstid=%3", some
// with a fourth value; filled in one pass, whatever the server's text holds.
QString answerLine(const char* text, const RspInfo& info, int requestID)
{
    // All three values go into one multi-argument arg call, so a "%1" inside the server's message
    // is not replaced again, as a chain of single arg calls would do.
    return QString::fromUtf8(text).arg(QString::number(info.ID), messageText(info), QString::number(requestID));
}

QString answerLine(const char* text, const RspInfo& info, int requestID, const QString& fourth)
{
    return QString::fromUtf8(text).arg(QString::number(info.ID), messageText(info), QString::number(requestID),
                                       fourth);
}

// Only status ID 0 is a success; every other code, negative ones included, counts as a failure.
bool ok(const RspInfo& info)
{
    return info.ID == 0;
}

} // namespace

VBZRiskRsp::VBZRiskRsp()
{
    // The records travel queued from the library's threads.
    qRegisterMetaType<RiskAccount>("RiskAccount");
    // Queued signals copy their arguments, so each record type must be registered under the exact
    // spelling the signal signatures use, namespace included.
    qRegisterMetaType<BanOpenInfo>("kuno::risk::BanOpenInfo");
    qRegisterMetaType<CThostFtdcOrderField>("kuno::risk::CThostFtdcOrderField");
    qRegisterMetaType<CThostFtdcTradeField>("kuno::risk::CThostFtdcTradeField");
    qRegisterMetaType<InvestorPosition>("kuno::risk::InvestorPosition");
    qRegisterMetaType<ReqBZDataInfo>("kuno::risk::ReqBZDataInfo");
    qRegisterMetaType<RiskInfo>("kuno::risk::RiskInfo");
    qRegisterMetaType<Settlement_Data>("kuno::risk::Settlement_Data");
    qRegisterMetaType<TradingAccount>("kuno::risk::TradingAccount");
}

VBZRiskRsp::~VBZRiskRsp()
{
    // The release order shows in the log.
    MLOG_INFO("VBZRiskRsp released");
}

void VBZRiskRsp::loginError(int code, const QString& message)
{
    RSP_INFO(QStringLiteral("登录失败 code=%1,msg=%2").arg(QString::number(code), message));
    emit onLoginCompleted(code, message);
}

void VBZRiskRsp::setDialogLogin(int requestID)
{
    // Stored atomically because the login answer reads it on a library thread.
    m_iDialogLogin = requestID;
}

void VBZRiskRsp::riskMessage(const QString& item, const QString& details)
{
    RiskInfo risk;
    // ID -1 marks the entry as local rather than one of the server's. The texts are turned back
    // into GBK bytes because RiskInfo's fields are read with gbkText, as onSubscribeRiskInfo does.
    risk.ID = -1;
    risk.Item = gbkBytes(item);
    risk.Details = gbkBytes(details);
    emit onRecvRiskData(risk);
}

void VBZRiskRsp::answerError(const RspInfo& info)
{
    // The item is left empty and the answer's status text becomes the details.
    riskMessage(QString(), messageText(info));
}

void VBZRiskRsp::onConnected(const ConnectedField&, const RspInfo& info)
{
    const QString message = messageText(info);
    RSP_INFO(QStringLiteral("连接上服务器 rsp.id=%1,rsp.msg=%2").arg(QString::number(info.ID), message));
    // The link counts as up on every connect callback, even one whose status is a failure. Only a
    // successful connect starts the login through onBZLogin, and it does so again on each later
    // reconnect.
    emit onChangeConnState(true);
    if (ok(info)) {
        emit onBZLogin();
        emit connInfo(0, QStringLiteral("链接成功"));
        return;
    }
    const QString text = QStringLiteral("链接出错:%1").arg(message);
    emit connInfo(0, text);
    RSP_ERROR(text);
}

void VBZRiskRsp::onDisConnected(const DisConnectedField&, const RspInfo& info)
{
    const QString message = messageText(info);
    RSP_INFO(QStringLiteral("连接中断 rsp.id=%1,rsp.msg=%2").arg(QString::number(info.ID), message));
    emit onChangeConnState(false);
    emit connInfo(0, QStringLiteral("链接断开:%1").arg(message));
    // Before the first successful login, a drop also ends the dialog's wait with the drop's code.
    // After it, the next successful connect logs in again.
    if (!m_bLoginOnce)
        emit onLoginCompleted(info.ID, message);
}

void VBZRiskRsp::onRspErrorInfo(const RspInfo& info, int requestID)
{
    const QString message = messageText(info);
    const QString text = QStringLiteral("响应请求错误，请求ID=%1，错误代码=%2，错误消息=%3")
                             .arg(QString::number(requestID), QString::number(info.ID), message);
    RSP_ERROR(text);
    // A status of 0 is only logged: no signal and no risk message.
    if (info.ID == 0)
        return;
    // A history query answered with an error comes this way: its panel shows it.
    emit onBZDataFailed(requestID, message);
    // Only a failure ends the login dialog's wait: an "error" entry with code
    // 0 would otherwise log the user in without a login answer.
    if (!m_bLoginOnce)
        emit onLoginCompleted(info.ID, message);
    // Code 1025 is shown with its fixed item text and the server's message alone. Any other code
    // puts the whole logged line into the list.
    if (info.ID == 1025)
        riskMessage(QStringLiteral("发起强平失败"), message);
    else
        riskMessage(QString(), text);
}

void VBZRiskRsp::onLoginKunoRiskServ(const LoginResult&, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应登录请求 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    // An answer whose id matches the last failure the dialog already showed, for instance after
    // the library's time-out, is dropped. Id 0 never matches, so answers without an id always
    // pass.
    if (requestID != 0 && m_iFailedLogin == requestID) {
        RSP_ERROR(QStringLiteral("登录应答迟于失败(超时)到达，已忽略 requstid=%1").arg(requestID));
        return;
    }
    // The dialog waits for the first login and for a switch of user.
    const bool dialogWaits = !m_bLoginOnce || (requestID != 0 && m_iDialogLogin == requestID);
    if (ok(info)) {
        // This is set before the signals, so a later drop no longer reaches the dialog.
        // onLoginCompleted goes out on every success; a receiver that did not ask, such as
        // VLoginForm, ignores it.
        m_bLoginOnce = true;
        emit onLoginCompleted(0, QStringLiteral("登录成功"));
        emit onBZSubscribeChildAccount();
        emit onBZQryBanOpen();
        emit connInfo(0, QStringLiteral("登录成功"));
        return;
    }
    if (dialogWaits)
        m_iFailedLogin = requestID;
    const QString message = messageText(info);
    emit connInfo(0, QStringLiteral("登录失败:%1").arg(message));
    if (dialogWaits)
        loginError(info.ID, message);
    else
        answerError(info);
}

void VBZRiskRsp::onSubscribeChildAcct(const RiskAcctInfo& account, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应接收账号 rsp.id=%1,rsp.msg=%2,requstid=%3 账号:%4", info, requestID,
                        gbkText(account.AcctID)));
    if (!ok(info)) {
        answerError(info);
        return;
    }
    RiskAccount record;
    record.AcctID = gbkText(account.AcctID);
    record.AcctName = gbkText(account.AcctName);
    record.opCode = account.opCode;
    // The account id doubles as the record's key.
    record.key = record.AcctID;
    record.ParentAcctID = gbkText(account.ParentAcctID);
    record.BIDS = gbkText(account.BIDS);
    emit onRecvAccountData(record);
}

void VBZRiskRsp::onSubscribeChildAcctData(const RiskAcctInfoData&, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应接收所有账号 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
}

void VBZRiskRsp::onSubscribeInvestorPosition(const InvestorPosition& position, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应订阅持账号仓信息 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    if (!ok(info)) {
        answerError(info);
        return;
    }
    InvPstRecord record{};
    // InvPstRecord has InvestorPosition as a base: the position is copied byte for byte over that
    // part, and the rest stays value-initialised.
    std::memcpy(static_cast<InvestorPosition*>(&record), &position, sizeof(InvestorPosition));
    if (g_pBZData) {
        // A position of 0 or less removes the cache entry, but the signal below still carries the
        // record.
        if (position.Position > 0)
            g_pBZData->setPosition(record);
        else
            g_pBZData->removePosition(record);
    }
    emit onRecvInvPstData(position);
}

void VBZRiskRsp::onSubscribeRiskInfo(const RiskInfo& risk, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应订阅账号风控信息 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    // A failed status is reported, yet the record is still used: a non-zero risk ID goes on to the
    // list and to the mail queue.
    if (!ok(info))
        answerError(info);
    // Risk ID 0 carries no entry and is dropped.
    if (risk.ID == 0)
        return;
    emit onRecvRiskData(risk);
    // The content is HTML: the server's texts are escaped, and filled in one
    // pass so that a "%1" inside them stays as it is. The subject is a plain
    // header line.
    const QString content = QStringLiteral("风控编号：%1 <br/> 等级：%2 <br/> 条目：%3 <br/> 详细信息：%4")
                                .arg(QString::number(risk.ID), QString::number(risk.Level),
                                     gbkText(risk.Item).toHtmlEscaped(), gbkText(risk.Details).toHtmlEscaped());
    VSendEmailList::addEmail({QStringLiteral("收到账号（%1）的风控消息").arg(gbkText(risk.AccountID)), content});
}

void VBZRiskRsp::onInputOrder(const InputOrder&, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应报单录入请求 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    if (!ok(info))
        answerError(info);
}

void VBZRiskRsp::onInputOrderBanOpen(const InputOrder&, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应强平一个子账号的所有持仓并禁止其再次请求开仓操作 rsp.id=%1,rsp.msg=%2,requstid=%3",
                        info, requestID));
    if (!ok(info))
        answerError(info);
}

void VBZRiskRsp::onQryBanOpen(const BanOpenInfo& ban, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("查询禁止开仓的所有账号 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    if (ok(info))
        emit onRecvBanOpenData(ban);
    else
        answerError(info);
}

void VBZRiskRsp::onRemoveBanOpen(const RiskAcctInfo&, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应解除当前禁止开仓的所有账号 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    if (!ok(info))
        answerError(info);
}

void VBZRiskRsp::onSettlementData(const Settlement_Data& settlement, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("响应投资结算结果 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    if (ok(info))
        emit onRecvSettlementData(settlement);
    else
        answerError(info);
}

void VBZRiskRsp::onBZData(const ReqBZDataInfo& data, const RspInfo& info, int requestID)
{
    RSP_DEBUG(answerLine("收到业务数据 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    if (!ok(info)) {
        RSP_ERROR(answerLine("业务数据请求失败 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
        // The failure goes out with its request id, so only the panel that sent that request
        // reacts.
        emit onBZDataFailed(requestID, messageText(info));
        return;
    }
    // The business number picks the signal, matching VBZRisk::BusinessNumber 9527 to 9531; any
    // other number is logged and dropped.
    switch (data.bzNo) {
    case 9527: emit onBZSettementJsonData(data); break;
    case 9528: emit onBZRiskMsgJsonData(data); break;
    case 9529: emit onBZTransTradingJsonData(data); break;
    case 9530: emit onBZTradRecordJsonData(data); break;
    case 9531: emit onBZTdInstrumentJsonData(data); break;
    default:
        RSP_INFO(answerLine("--->收到不能解析的业务数据 rsp.id=%1,rsp.msg=%2,requstid=%3,业务编号：%4", info,
                            requestID, QString::number(data.bzNo)));
        break;
    }
}

void VBZRiskRsp::onQryTradingAccount(const TradingAccount& account, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("--->响应查询账号账号资金信息 rsp.id=%1,rsp.msg=%2,requstid=%3 账号:%4", info, requestID,
                        fieldText(account.AccountID)));
    // A failed funds answer is only logged: no risk message and no signal.
    if (!ok(info))
        return;
    // The cache is updated before the signal, so a receiver that reads g_pBZData sees the new
    // funds.
    if (g_pBZData)
        g_pBZData->setTradingAccount(account);
    emit onRecvTradingAccountData(account);
}

void VBZRiskRsp::onQryMdLogin(const RiskMdLoginData& login, const RspInfo& info, int requestID)
{
    RSP_INFO(answerLine("--->响应查询行情登录信息 rsp.id=%1,rsp.msg=%2,requstid=%3", info, requestID));
    // Without a cache no signal goes out either, since its receivers read the data from VBZData.
    if (ok(info) && g_pBZData) {
        g_pBZData->setMdLoginData(login);
        emit onRecvMdLoginData();
    }
}

void VBZRiskRsp::onQryMdInstruments(const RiskInstruments& instruments, const RspInfo& info, int requestID)
{
    const QString list = gbkText(instruments.Instruments);
    RSP_INFO(answerLine("--->响应查询合约信息 rsp.id=%1,rsp.msg=%2,requstid=%3 合约=%4", info, requestID, list));
    if (ok(info) && g_pBZData)
        g_pBZData->addInstrumentIDs(list.split(QLatin1Char('|'), Qt::SkipEmptyParts, Qt::CaseSensitive));
}

void VBZRiskRsp::onRtnTrad(const CThostFtdcTradeField& trade, const RspInfo& info, int)
{
    RSP_DEBUG(QStringLiteral("收到账号(%1)的成交通知").arg(fieldText(trade.InvestorID)));
    // On a failed status the trade is dropped; the only trace is the debug line above.
    if (ok(info))
        emit onRtnTrad(trade);
}

void VBZRiskRsp::onRtnCash(const RiskAcctInfo& account, const RspInfo& info, int)
{
    const QString id = gbkText(account.AcctID);
    RSP_DEBUG(QStringLiteral("收到账号(%1)的出入金通知").arg(id));
    // Only the account id travels on; receivers fetch anything else themselves.
    if (ok(info))
        emit onRtnCash(id);
}

void VBZRiskRsp::onRspQryOrder(const CThostFtdcOrderField& order, const RspInfo& info, int)
{
    RSP_DEBUG(QStringLiteral("响应查询账号(%1)报单").arg(fieldText(order.InvestorID)));
    // Query answers and pushed orders (onRtnOrder) leave through the same onRecvOrder signal, so
    // receivers treat both alike.
    if (ok(info))
        emit onRecvOrder(order);
}

void VBZRiskRsp::onRtnOrder(const CThostFtdcOrderField& order, const RspInfo& info, int)
{
    RSP_DEBUG(QStringLiteral("收到账号(%1)报单通知").arg(fieldText(order.InvestorID)));
    if (ok(info))
        emit onRecvOrder(order);
}
