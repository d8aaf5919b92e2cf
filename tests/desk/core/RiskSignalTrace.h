/*
 * Turns each signal of a VBZRisk facade and a VBZRiskRsp callback object into one text line
 * appended to lines, and keeps risk records and business data records whole in their own lists.
 * The constructor makes every connection with the trace as context, so a signal emitted on another
 * thread is queued to the thread the trace lives on and add runs there. add counts any line that
 * still arrives on another thread in offThread. Callers read lines through starting and has, and
 * drive the event loop with waitFor or settle until the expected lines appear or a quiet period
 * ends.
 */
#pragma once
// Every signal of the request facade and the callback side as one line of
// text, in the order the GUI thread receives them, with the records of some
// kept whole. The session tests read it; the headless probe prints it.

#include "EventLoopWait.h"
#include "FieldCopy.h"
#include "QStringPrinter.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <functional>
#include <ostream>

class RiskSignalTrace final : public QObject
{
public:
    // Each lambda formats its signal's arguments after a fixed leading word such as progress,
    // user, error, link, login, state, risk or account, so a test can pick one kind of line with
    // starting. The connections use this as context, so Qt removes them when the trace is
    // destroyed.
    RiskSignalTrace(VBZRisk& risk, VBZRiskRsp& rsp)
    {
        connect(&risk, &VBZRisk::onShowProgressMsg, this,
                [this](int percent, const QString& text) { add(QStringLiteral("progress %1 %2").arg(percent).arg(text)); });
        connect(&risk, &VBZRisk::onChangeLoginUser, this, [this](const LoginUser& user) {
            add(QStringLiteral("user %1 type=%2 online=%3").arg(user.user).arg(user.loginType).arg(user.online));
        });
        connect(&risk, &VBZRisk::onShowErrMsg, this, [this](const QString& text) { add("error " + text); });
        connect(&risk, &VBZRisk::onShowInfoMsg, this, [this](const QString& text) { add("info " + text); });

        connect(&rsp, &VBZRiskRsp::onChangeConnState, this, [this](bool up) { add(QStringLiteral("link %1").arg(up)); });
        connect(&rsp, &VBZRiskRsp::onLoginCompleted, this, [this](int code, const QString& text) {
            add(QStringLiteral("login %1 %2").arg(code).arg(text));
        });
        connect(&rsp, &VBZRiskRsp::onBZLogin, this, [this] { add("bzLogin"); });
        connect(&rsp, &VBZRiskRsp::onBZSubscribeChildAccount, this, [this] { add("subscribeAccounts"); });
        connect(&rsp, &VBZRiskRsp::onBZQryBanOpen, this, [this] { add("queryBans"); });
        connect(&rsp, &VBZRiskRsp::connInfo, this, [this](int kind, const QString& text) {
            add(QStringLiteral("state %1 %2").arg(kind).arg(text));
        });
        // The risk record goes whole into risks before its line is added, so a test can check
        // fields the line leaves out. Its char-array text fields pass through gbkText.
        connect(&rsp, &VBZRiskRsp::onRecvRiskData, this, [this](const kuno::risk::RiskInfo& risk) {
            risks << risk;
            add(QStringLiteral("risk ID=%1 account=%2 item=%3 details=%4")
                    .arg(QString::number(risk.ID), gbkText(risk.AccountID), gbkText(risk.Item), gbkText(risk.Details)));
        });
        connect(&rsp, &VBZRiskRsp::onRecvAccountData, this, [this](const RiskAccount& account) {
            add(QStringLiteral("account %1 %2 op=%3 parent=%4 BIDS=%5")
                    .arg(account.AcctID, account.AcctName, QString::number(account.opCode), account.ParentAcctID,
                         account.BIDS));
        });
        connect(&rsp, &VBZRiskRsp::onRecvInvPstData, this, [this](const kuno::risk::InvestorPosition& position) {
            add(QStringLiteral("position %1 %2 %3 %4")
                    .arg(fieldText(position.InvestorID), fieldText(position.InstrumentID),
                         QString(QLatin1Char(position.PosiDirection)), QString::number(position.Position)));
        });
        connect(&rsp, &VBZRiskRsp::onRecvTradingAccountData, this, [this](const kuno::risk::TradingAccount& funds) {
            // PreBalance is printed with two decimals, so a balance of 1000000 shows as
            // 1000000.00.
            add(QStringLiteral("funds %1 %2").arg(fieldText(funds.AccountID)).arg(funds.PreBalance, 0, 'f', 2));
        });
        connect(&rsp, &VBZRiskRsp::onRecvSettlementData, this, [this](const kuno::risk::Settlement_Data& line) {
            add(QStringLiteral("settlement %1 %2").arg(fieldText(line.InvestorID), fieldText(line.TradingDay)));
        });
        connect(&rsp, &VBZRiskRsp::onRecvBanOpenData, this, [this](const kuno::risk::BanOpenInfo& ban) {
            add(QStringLiteral("ban %1 type=%2").arg(gbkText(ban.AcctID)).arg(ban.BanOpenType));
        });
        connect(&rsp, &VBZRiskRsp::onRecvOrder, this, [this](const kuno::risk::CThostFtdcOrderField& order) {
            add(QStringLiteral("order %1 %2 status=%3")
                    .arg(fieldText(order.InvestorID), fieldText(order.InstrumentID),
                         QString(QLatin1Char(order.OrderStatus))));
        });
        // onRtnTrad and onRtnCash are overloaded signals; qOverload picks the overload with this
        // argument type so connect gets one member pointer.
        connect(&rsp, qOverload<const kuno::risk::CThostFtdcTradeField&>(&VBZRiskRsp::onRtnTrad), this,
                [this](const kuno::risk::CThostFtdcTradeField& trade) { add("trade " + fieldText(trade.InvestorID)); });
        connect(&rsp, qOverload<const QString&>(&VBZRiskRsp::onRtnCash), this,
                [this](const QString& account) { add("cash " + account); });
        // These five signals share one argument type and one line format. They are listed as
        // member-pointer and label pairs and connected by the loop below, so another signal of
        // this type needs only a new pair.
        const std::pair<void (VBZRiskRsp::*)(const kuno::risk::ReqBZDataInfo&), const char*> business[] = {
            {&VBZRiskRsp::onBZSettementJsonData, "settlementHistory"},
            {&VBZRiskRsp::onBZRiskMsgJsonData, "riskHistory"},
            {&VBZRiskRsp::onBZTransTradingJsonData, "transferHistory"},
            {&VBZRiskRsp::onBZTradRecordJsonData, "tradeHistory"},
            {&VBZRiskRsp::onBZTdInstrumentJsonData, "instruments"},
        };
        for (const auto& [signal, name] : business) {
            const QString label = QString::fromUtf8(name);
            // label is captured by value, because the loop variable it comes from does not outlive
            // the loop. bzNo and reqNo are printed in decimal ahead of the JSON text, and the
            // record is kept whole in businessData.
            connect(&rsp, signal, this, [this, label](const kuno::risk::ReqBZDataInfo& data) {
                businessData << data;
                add(QStringLiteral("%1 bzNo=%2 reqNo=%3 %4")
                        .arg(label, QString::number(data.bzNo), QString::number(data.reqNo), gbkText(data.jsonData)));
            });
        }
    }

    // Each line as it arrives, besides keeping it.
    std::function<void(const QString&)> onLine;

    // The trace only ever appends, so a caller can count matching lines before an action and wait
    // for the count to grow.
    QStringList lines;
    // Lines that arrived on another thread than the trace's own (the GUI
    // thread's): every signal is to be delivered there.
    int offThread = 0;
    QList<kuno::risk::RiskInfo> risks;
    QList<kuno::risk::ReqBZDataInfo> businessData;

    // Keeps arrival order; for example, starting("risk ") gives only the risk lines.
    QStringList starting(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }
    bool has(const QString& line) const { return lines.contains(line); }

    // Runs the GUI thread's events until the condition holds; false when the
    // time is up.
    static bool waitFor(const std::function<bool()>& condition, int ms = 10000) { return waitUntil(condition, ms); }
    // Runs the events for a while, for what must not come.
    static void settle(int ms) { waitUntil([] { return false; }, ms); }

private:
    // With the queued delivery set up in the constructor, this runs on the trace's own thread, and
    // offThread stays 0 as long as every line is delivered there.
    void add(const QString& line)
    {
        if (QThread::currentThread() != thread())
            ++offThread;
        lines << line;
        // An empty onLine is skipped. The callback runs after the line is stored, so it finds the
        // line already in lines.
        if (onLine)
            onLine(line);
    }
};
