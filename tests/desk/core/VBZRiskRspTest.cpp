// The callback side on its own: each callback made from a thread of its own,
// as the link library makes them, and what reaches the GUI thread.

#include "../DeskTestApp.h"
#include "FieldCopy.h"
#include "MFunctions.h"
#include "RiskSignalTrace.h"
#include "VBZData.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

using namespace kuno::risk;

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

// Builds a response info whose message goes through gbkBytes, as the callbacks receive it from the
// link library.
RspInfo info(int id, const QString& message)
{
    return {id, gbkBytes(message)};
}

class CallbackSide : public ::testing::Test
{
protected:
    // Calls on a thread of the link library's kind, then lets the GUI thread
    // take what was queued.
    void fromLinkThread(const std::function<void()>& call)
    {
        // Joining first makes the callback finish before settle gives the GUI thread its 50 to
        // deliver the queued signals.
        std::thread(call).join();
        RiskSignalTrace::settle(50);
    }
    QStringList take()
    {
        // Copies and then clears, so each take returns only the lines since the previous take.
        const QStringList lines = trace.lines;
        trace.lines.clear();
        return lines;
    }
    void loggedIn()
    {
        // A code 0 answer with request ID 1, whose trace lines are thrown away, puts a test in the
        // logged-in state.
        fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(0, "正确"), 1); });
        take();
    }

    // offThread counts signals the trace received outside the GUI thread; any nonzero count fails
    // every test of this fixture.
    void TearDown() override { EXPECT_EQ(trace.offThread, 0) << "every signal arrives on the GUI thread"; }

    VBZRisk risk;
    VBZRiskRsp rsp;
    // Members are built in declaration order, so trace is connected to risk and rsp only after
    // both exist.
    RiskSignalTrace trace{risk, rsp};
};

TEST_F(CallbackSide, ServerErrorsEndTheLoginWaitOnlyWhenTheyAreErrors)
{
    // The request ID 3 passed to onRspErrorInfo below appears in this text, next to the code and
    // the message.
    const QString text7 = "响应请求错误，请求ID=3，错误代码=7，错误消息=无权限";
    // Code 0 gives no line at all; a nonzero code reaches the login signal only before a login
    // succeeded, and 1025 puts a fixed item with the bare message, where 7 puts the whole
    // formatted text into the details.
    const struct
    {
        bool afterLogin;
        int code;
        QStringList lines;
    } cases[] = {
        // An entry with code 0 is no failure: it must not log anybody in.
        {false, 0, {}},
        {false, 7, {"login 7 无权限", "risk ID=-1 account= item= details=" + text7}},
        {false, 1025, {"login 1025 无权限", "risk ID=-1 account= item=发起强平失败 details=无权限"}},
        {true, 0, {}},
        {true, 7, {"risk ID=-1 account= item= details=" + text7}},
        {true, 1025, {"risk ID=-1 account= item=发起强平失败 details=无权限"}},
    };
    for (const auto& c : cases) {
        // A fresh response object and trace per case keep one case's login from leaking into the
        // next; only the fixture's risk object is shared.
        VBZRiskRsp fresh;
        RiskSignalTrace seen(risk, fresh);
        if (c.afterLogin)
            fromLinkThread([&] { fresh.onLoginKunoRiskServ(LoginResult(), info(0, "正确"), 1); });
        // Drops the lines of the optional login so the comparison covers only what the error
        // callback caused.
        seen.lines.clear();
        fromLinkThread([&] { fresh.onRspErrorInfo(info(c.code, "无权限"), 3); });
        EXPECT_EQ(seen.lines, c.lines) << c.code << (c.afterLogin ? " after the login" : " before it");
    }
}

TEST_F(CallbackSide, ALateSuccessForALoginThatFailedLogsNobodyIn)
{
    // A failed answer to request 5 goes to the state display and to the login signal, since no
    // login has succeeded yet.
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(2006, "应答超时"), 5); });
    EXPECT_EQ(take(), (QStringList{"state 0 登录失败:应答超时", "login 2006 应答超时"}));
    // A success for the request ID that already failed is expected to produce no line at all.
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(0, "正确"), 5); });
    EXPECT_EQ(take(), QStringList()) << "the answer to the login that timed out";
    // A new request ID 6 succeeds: the login signal, the account subscription and the ban query
    // come before the state line.
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(0, "正确"), 6); });
    EXPECT_EQ(take(), (QStringList{"login 0 登录成功", "subscribeAccounts", "queryBans", "state 0 登录成功"}));
    // After the first login a refused one is a risk message, not a dialog's failure.
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(1, "密码错误"), 7); });
    EXPECT_EQ(take(), (QStringList{"state 0 登录失败:密码错误", "risk ID=-1 account= item= details=密码错误"}));
}

// After the first login, a re-login after a drop is the program's own: its
// late success is taken. A login the dialog asked for (a switch of user)
// still reports to the dialog, and its late success is dropped.
TEST_F(CallbackSide, AfterTheFirstLoginOnlyTheDialogsLoginsReachTheDialog)
{
    const QStringList success = {"login 0 登录成功", "subscribeAccounts", "queryBans", "state 0 登录成功"};
    loggedIn();
    // Request 8 was never marked with setDialogLogin, so its failure becomes a risk message and
    // its later success is still taken.
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(2006, "应答超时"), 8); });
    EXPECT_EQ(take(), (QStringList{"state 0 登录失败:应答超时", "risk ID=-1 account= item= details=应答超时"}));
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(0, "正确"), 8); });
    EXPECT_EQ(take(), success) << "the re-login's late success";

    // setDialogLogin marks request 9 as the dialog's, so its failure reaches the login signal and
    // the success after that failure is dropped.
    rsp.setDialogLogin(9);
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(2006, "应答超时"), 9); });
    EXPECT_EQ(take(), (QStringList{"state 0 登录失败:应答超时", "login 2006 应答超时"}));
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(0, "正确"), 9); });
    EXPECT_EQ(take(), QStringList()) << "the dialog was told it failed";

    rsp.setDialogLogin(10);
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(1, "密码错误"), 10); });
    EXPECT_EQ(take(), (QStringList{"state 0 登录失败:密码错误", "login 1 密码错误"}));
    // The success carries ID 11, not the dialog's 10, so it counts as a login of its own and is
    // taken.
    fromLinkThread([this] { rsp.onLoginKunoRiskServ(LoginResult(), info(0, "正确"), 11); });
    EXPECT_EQ(take(), success) << "a later login of its own";
}

TEST_F(CallbackSide, LinkReportsBeforeAndAfterTheFirstLogin)
{
    fromLinkThread([this] { rsp.onConnected(ConnectedField(), info(2004, "连接失败")); });
    // Before any login a failed connect still reports link 1, then the error state, and sends no
    // bzLogin.
    EXPECT_EQ(take(), (QStringList{"link 1", "state 0 链接出错:连接失败"})) << "no login on a failed link";
    fromLinkThread([this] { rsp.onDisConnected(DisConnectedField(), info(2004, "连接失败")); });
    // Before the first login a drop also ends the login wait with its code; after it the same drop
    // gives only the link and state lines.
    EXPECT_EQ(take(), (QStringList{"link 0", "state 0 链接断开:连接失败", "login 2004 连接失败"}));
    loggedIn();
    fromLinkThread([this] { rsp.onDisConnected(DisConnectedField(), info(2004, "连接失败")); });
    EXPECT_EQ(take(), (QStringList{"link 0", "state 0 链接断开:连接失败"}));
    fromLinkThread([this] { rsp.onConnected(ConnectedField(), info(0, "正确")); });
    // Every good connect after a login sends bzLogin again, before the state line.
    EXPECT_EQ(take(), (QStringList{"link 1", "bzLogin", "state 0 链接成功"})) << "a new login every time";
}

TEST_F(CallbackSide, AccountsCarryTheirFieldsAndTheKey)
{
    RiskAcctInfo account;
    account.AcctID = "8002";
    account.AcctName = gbkBytes("李四");
    account.ParentAcctID = "8001";
    account.BIDS = "8001|8002";
    account.opCode = 3;
    RiskAccount received;
    // Connected with trace as context, so the lambda runs on the GUI thread and received is filled
    // by the time settle returns.
    QObject::connect(&rsp, &VBZRiskRsp::onRecvAccountData, &trace, [&](const RiskAccount& a) { received = a; });
    fromLinkThread([&] { rsp.onSubscribeChildAcct(account, info(0, "正确"), 4); });
    EXPECT_EQ(received.AcctID, "8002");
    EXPECT_EQ(received.AcctName, "李四");
    // The key is expected to copy the account ID, and the tree row to start null until the views
    // place the account.
    EXPECT_EQ(received.key, "8002");
    EXPECT_EQ(received.ParentAcctID, "8001");
    EXPECT_EQ(received.BIDS, "8001|8002");
    EXPECT_EQ(received.opCode, 3);
    EXPECT_EQ(received.treeRow, nullptr);
    // With code 9 the account is not emitted again; the take below holds the first call's account
    // line and one risk entry for the error.
    fromLinkThread([&] { rsp.onSubscribeChildAcct(account, info(9, "账号不存在"), 4); });
    EXPECT_EQ(take(), (QStringList{"account 8002 李四 op=3 parent=8001 BIDS=8001|8002",
                                   "risk ID=-1 account= item= details=账号不存在"}));
}

TEST_F(CallbackSide, PositionsAndFundsReachTheCacheOnlyWhenTheAnswerIsGood)
{
    // Value-initialized so every char array is zero-filled and strcpy leaves each ID terminated.
    InvestorPosition position{};
    std::strcpy(position.InvestorID, "8801");
    std::strcpy(position.InstrumentID, "rb2505");
    position.PosiDirection = '2';
    position.Position = 3;
    InvPstRecord cached{};
    fromLinkThread([&] { rsp.onSubscribeInvestorPosition(position, info(0, "正确"), 2); });
    ASSERT_TRUE(g_pBZData->getPosition("8801", "rb2505", '2', cached));
    EXPECT_EQ(cached.Position, 3);
    // A zero position is expected to remove the cached entry rather than store a zero.
    position.Position = 0;
    fromLinkThread([&] { rsp.onSubscribeInvestorPosition(position, info(0, "正确"), 2); });
    EXPECT_FALSE(g_pBZData->getPosition("8801", "rb2505", '2', cached)) << "closed: removed";
    position.Position = 5;
    // A nonzero code leaves the cache untouched: the entry removed above stays absent although the
    // record now says 5.
    fromLinkThread([&] { rsp.onSubscribeInvestorPosition(position, info(8, "查询失败"), 2); });
    EXPECT_FALSE(g_pBZData->getPosition("8801", "rb2505", '2', cached)) << "a failed answer never touches the cache";
    EXPECT_EQ(take(), (QStringList{"position 8801 rb2505 2 3", "position 8801 rb2505 2 0",
                                   "risk ID=-1 account= item= details=查询失败"}))
        << "a closed position is still emitted, so the views drop it";

    TradingAccount funds{};
    std::strcpy(funds.AccountID, "8801");
    funds.PreBalance = 1000;
    fromLinkThread([&] { rsp.onQryTradingAccount(funds, info(8, "查询失败"), 3); });
    TradingAccount stored{};
    g_pBZData->getTradingAccount(stored, "8801");
    // The failed answer stored nothing, so the zero-initialized record stays at 0.
    EXPECT_EQ(stored.PreBalance, 0);
    fromLinkThread([&] { rsp.onQryTradingAccount(funds, info(0, "正确"), 3); });
    g_pBZData->getTradingAccount(stored, "8801");
    EXPECT_EQ(stored.PreBalance, 1000);
    // Only the good funds answer is emitted; the failed one adds no risk line either.
    EXPECT_EQ(take(), QStringList{"funds 8801 1000.00"}) << "a failed funds answer is only logged";
}

TEST_F(CallbackSide, TheInstrumentListDropsEmptyParts)
{
    RiskInstruments instruments;
    // The empty part between the two separators and the one after the last must not become
    // entries.
    instruments.Instruments = "zz2601||zz2602|";
    fromLinkThread([&] { rsp.onQryMdInstruments(instruments, info(0, "正确"), 1); });
    const QStringList ids = g_pBZData->instrumentIDs();
    EXPECT_TRUE(ids.contains("zz2601") && ids.contains("zz2602"));
    EXPECT_FALSE(ids.contains(QString()));
    RiskMdLoginData login;
    login.User = "md01";
    fromLinkThread([&] { rsp.onQryMdLogin(login, info(0, "正确"), 1); });
    // The md login record is kept in the shared data object, read back through g_pBZData.
    EXPECT_EQ(g_pBZData->mdLoginData().User, "md01");
}

TEST_F(CallbackSide, ARiskMessageWithAnErrorIsTwoEntriesAndIdZeroNone)
{
    RiskInfo risk;
    risk.ID = 4;
    risk.AccountID = "8001";
    risk.Item = gbkBytes("风险度");
    // A nonzero code with a nonzero ID gives two entries: the error first, then the record itself.
    fromLinkThread([&] { rsp.onSubscribeRiskInfo(risk, info(5, "部分失败"), 0); });
    EXPECT_EQ(take(), (QStringList{"risk ID=-1 account= item= details=部分失败",
                                   "risk ID=4 account=8001 item=风险度 details="}));
    risk.ID = 0;
    // With ID 0 only the error entry remains; the record itself is dropped.
    fromLinkThread([&] { rsp.onSubscribeRiskInfo(risk, info(5, "部分失败"), 0); });
    EXPECT_EQ(take(), QStringList{"risk ID=-1 account= item= details=部分失败"});
}

TEST_F(CallbackSide, NoticesAndOrdersPassOnlyWhenGood)
{
    CThostFtdcTradeField trade{};
    std::strcpy(trade.InvestorID, "8001");
    RiskAcctInfo cash;
    cash.AcctID = "8002";
    CThostFtdcOrderField order{};
    std::strcpy(order.InvestorID, "8003");
    std::strcpy(order.InstrumentID, "cu2503");
    order.OrderStatus = '3';
    // Each callback is made once with code 0 and once with 6; only the code 0 round appears, and
    // the order twice because both the query answer and the push emit it.
    for (const int code : {0, 6}) {
        fromLinkThread([&] {
            rsp.onRtnTrad(trade, info(code, "x"), 0);
            rsp.onRtnCash(cash, info(code, "x"), 0);
            rsp.onRspQryOrder(order, info(code, "x"), 9);
            rsp.onRtnOrder(order, info(code, "x"), 0);
        });
    }
    EXPECT_EQ(take(), (QStringList{"trade 8001", "cash 8002", "order 8003 cu2503 status=3",
                                   "order 8003 cu2503 status=3"}));
}

} // namespace
