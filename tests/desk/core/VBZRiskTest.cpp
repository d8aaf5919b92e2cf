// The login sequence, the link state and every business request of the
// request facade, end to end through the link library against the test risk
// server on loopback.

#include "../DeskTestApp.h"
#include "LogTail.h"
#include "RiskSessionFixture.h"
#include "VSendEmailList.h"

#include <QDateTime>
#include <QMap>

#include <atomic>
#include <cstring>
#include <functional>

using namespace kuno::risk;

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

// The six progress steps of a login that builds a new API object; a later test compares against
// them to show the list was built again.
const QStringList kFirstLoginProgress = {
    "progress 5 正在创建API接口...",     "progress 10 正在注册接口回调类...", "progress 15 正在注册风控服务地址...",
    "progress 20 正在连接风控服务器...", "progress 30 正在验证用户名和密码...", "progress 40 正在获取资金账号...",
};

template <class T>
T decoded(const ReceivedRequest& request)
{
    // Zero-initialized, so on a failed decode the caller still gets a defined record while the
    // current test is marked failed with the type name.
    T record{};
    EXPECT_TRUE(request.Decode(record)) << request.TypeName;
    return record;
}

template <class T>
bool sameBytes(const T& a, const T& b)
{
    // Compares the raw bytes of the records, so every field, including the unused tail of each
    // char array, must match.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// ---------------------------------------------------------------- server list

TEST_F(RiskSession, TheDefaultAddressAloneIsUsedWhenSet)
{
    // A second server added as an enabled row; with the default address set nothing should ever
    // connect to it.
    CTestRiskServer other;
    addConnection("127.0.0.1", other.Port(), 100, 1);
    play(kUsers);
    risk->doLogin("risk01", "pw01", 0);
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return trace.has("login 0 登录成功"); }));
    ASSERT_NE(impl, nullptr);
    // Links() lists the links the connect manager holds; one means only the default address was
    // dialed.
    const auto links = impl->ConnectManager().Links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->GetServerAddr(), server.Address());
    EXPECT_EQ(other.Connections(), 0u) << "an enabled row is not used while a default address is set";
}

TEST_F(RiskSession, WithoutADefaultAddressTheEnabledRowsGoFastestFirst)
{
    CTestRiskServer slow, fast, off, broken;
    // Links are ordered by the third value, highest first, so the row with 50 comes before the one
    // with 10; rows with status 0 or 2 are never dialed.
    addConnection("127.0.0.1", slow.Port(), 10, 1);
    addConnection("127.0.0.1", off.Port(), 900, 0);
    addConnection("127.0.0.1", fast.Port(), 50, 1);
    addConnection("127.0.0.1", broken.Port(), 800, 2);
    risk->doLogin("risk01", "pw01", 0);
    // The servers count a connection once accepted; the link joins the list
    // only when the connect returns on our side, which can come later.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] {
        // Waits on both sides, since a server counts a connection at accept while the list grows
        // only when connect returns here.
        return slow.Connections() == 1 && fast.Connections() == 1 && impl->ConnectManager().Links().size() == 2;
    }));
    const auto links = impl->ConnectManager().Links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->GetServerAddr(), fast.Address());
    EXPECT_EQ(links[1]->GetServerAddr(), slow.Address());
    // A pause long enough for a late dial to a skipped row to show up in its server's count.
    RiskSignalTrace::settle(100);
    EXPECT_EQ(off.Connections() + broken.Connections(), 0u) << "rows with status 0 or 2 are skipped";
}

TEST_F(RiskSession, NoAddressAtAllEndsTheLoginWithoutAnApiObject)
{
    // The only row has status 0, so there is nothing to dial.
    addConnection("127.0.0.1", server.Port(), 10, 0);
    risk->doLogin("risk01", "pw01", 0);
    // Checked as soon as doLogin returns: the failure is reported synchronously, with no progress
    // and no user line.
    EXPECT_EQ(trace.lines, QStringList{"login 1 没有可用的网络地址，请添加一个网络并启用他"})
        << "failed at once, before any progress and before the user is published";
    // A null current() shows that no API object is left behind by the failed login.
    EXPECT_EQ(ProcessApi::current(), nullptr);
}

// -------------------------------------------------------------- login sequence

TEST_F(RiskSession, AFirstLoginReportsEachStepThenQueriesEveryNewAccount)
{
    // Four accounts, two of them new (no opCode) and two with opCode 1 and 2; only the two new
    // ones are to be queried.
    play(std::string(kUsers) + R"(,
        "accounts": [{"AcctID": "8002", "ParentAcctID": "8001", "BIDS": "8001|8002"},
                     {"AcctID": "8001", "BIDS": "8001"},
                     {"AcctID": "8003", "BIDS": "8001|8003", "opCode": 1},
                     {"AcctID": "8004", "BIDS": "8001|8004", "opCode": 2}])");
    login("risk01", "pw01");

    // Cuts the trace at the final state line, so account lines that follow it stay out of the
    // comparison.
    const int end = trace.lines.indexOf("state 0 登录成功");
    ASSERT_GE(end, 0);
    QStringList steps = trace.lines.mid(0, end + 1);
    // The link's state comes from the connect callback's thread, the login's
    // answer from a receive thread: only its place after the login's question
    // is fixed.
    EXPECT_GT(steps.indexOf("state 0 链接成功"), steps.indexOf("progress 30 正在验证用户名和密码..."));
    // The state line from the connect thread has exactly one place; removing it leaves a list
    // whose order is fixed.
    EXPECT_EQ(steps.removeAll("state 0 链接成功"), 1);
    EXPECT_EQ(steps,
              (QStringList{"progress 5 正在创建API接口...", "progress 10 正在注册接口回调类...",
                           "progress 15 正在注册风控服务地址...", "user risk01 type=0 online=0",
                           "progress 20 正在连接风控服务器...", "link 1", "bzLogin",
                           "progress 30 正在验证用户名和密码...", "login 0 登录成功", "user risk01 type=0 online=1",
                           "subscribeAccounts", "progress 40 正在获取资金账号...", "queryBans", "state 0 登录成功"}));
    EXPECT_TRUE(risk->loginUser().online);
    EXPECT_TRUE(risk->linkUp());

    // After the login: the instrument list, the accounts, the ban list.
    const auto logins = named("reqLoginKunoRiskServ");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(gbkText(decoded<Login>(logins[0]).UserName), "risk01");
    EXPECT_EQ(gbkText(decoded<Login>(logins[0]).PassWord), "pw01");
    ASSERT_TRUE(waitForNamed("reqBZData", 1));
    // The login's first business data request carries 9531, the number the instrument answer is
    // routed by in a later test.
    EXPECT_EQ(decoded<ReqBZDataInfo>(named("reqBZData")[0]).bzNo, 9531);
    EXPECT_EQ(named("reqSubscribeChildAcct").size(), 1u);

    // Each account arrives, in whatever order; only new ones (opCode 0) are
    // queried, funds and positions at once.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return trace.starting("account ").size() == 4; }));
    // The account has no name, hence the two spaces after its ID.
    EXPECT_TRUE(trace.has("account 8002  op=0 parent=8001 BIDS=8001|8002"));
    ASSERT_TRUE(waitForNamed("reqSubscribeInvestorPosition", 2));
    // Two position subscriptions are waited for; the pause gives a third, unexpected one time to
    // arrive before counting.
    RiskSignalTrace::settle(100);
    QStringList funds, positions;
    for (const auto& request : named("reqQryTradingAccount"))
        funds << gbkText(decoded<RiskAcctInfo>(request).AcctID);
    for (const auto& request : named("reqSubscribeInvestorPosition"))
        positions << fieldText(decoded<InvestorPosition>(request).InvestorID);
    // Sorted because the accounts, and so their queries, arrive in any order.
    funds.sort();
    positions.sort();
    EXPECT_EQ(funds, (QStringList{"8001", "8002"}));
    EXPECT_EQ(positions, (QStringList{"8001", "8002"}));
}

TEST_F(RiskSession, ASecondLoginWithTheLinkUpSendsTheLoginAtOnce)
{
    play(kUsers);
    login("risk01", "pw01");
    // mark splits the first login's lines from the second's.
    const int mark = trace.lines.size();
    login("risk02", "pw02");
    const QStringList after = trace.lines.mid(mark);
    // Only steps 30 and 40: the API object, the callbacks and the link of the first login are
    // reused.
    EXPECT_EQ(after.filter(QRegularExpression("^progress")),
              (QStringList{"progress 30 正在验证用户名和密码...", "progress 40 正在获取资金账号..."}));
    EXPECT_EQ(after.first(), "user risk02 type=0 online=0");
    EXPECT_EQ(risk->loginUser().user, "risk02");
    EXPECT_EQ(gbkText(decoded<Login>(named("reqLoginKunoRiskServ").back()).UserName), "risk02");
    // A single accepted connection on the server shows that no new link was made.
    EXPECT_EQ(server.Connections(), 1u) << "the same object and link";
}

TEST_F(RiskSession, ASecondLoginWithTheLinkDownWaitsForTheLinkThenLogsIn)
{
    play(kUsers);
    login("risk01", "pw01");
    // Suspending the server takes the link down, which the wait below observes.
    server.Suspend();
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return !risk->linkUp(); }));
    const int mark = trace.lines.size();
    risk->doLogin("risk02", "pw02", 0);
    // With the link down the login publishes the user and reports step 20, then waits for the link
    // instead of sending.
    EXPECT_EQ(trace.lines.mid(mark), (QStringList{"user risk02 type=0 online=0", "progress 20 正在连接风控服务器..."}));
    RiskSignalTrace::settle(100);
    // The one login request counted is the first login's; nothing was sent for risk02.
    EXPECT_EQ(named("reqLoginKunoRiskServ").size(), 1u) << "nothing to send it on";

    // When the link returns, the waiting login goes out and the steps 30 and 40 follow.
    server.Resume();
    // The state display hears of the success last, after the accounts' step.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return trace.lines.mid(mark).contains("state 0 登录成功"); }));
    EXPECT_TRUE(trace.lines.mid(mark).contains("login 0 登录成功"));
    EXPECT_EQ(trace.lines.mid(mark).filter(QRegularExpression("^progress")),
              (QStringList{"progress 20 正在连接风控服务器...", "progress 30 正在验证用户名和密码...",
                           "progress 40 正在获取资金账号..."}));
    EXPECT_EQ(gbkText(decoded<Login>(named("reqLoginKunoRiskServ").back()).UserName), "risk02");
    EXPECT_TRUE(risk->loginUser().online);
}

TEST_F(RiskSession, ALostLinkGivesOneNoticeAndItsReturnALoginAndASubscription)
{
    play(kUsers);
    login("risk01", "pw01");
    server.Suspend();
    // The notice comes with the user set offline, checked right after.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return trace.has("info 与服务器失去连接,正在重连..."); }));
    EXPECT_FALSE(risk->loginUser().online);
    // A longer pause lets repeated reconnect attempts show whether they repeat the notice; exactly
    // one notice and one link 0 are expected.
    RiskSignalTrace::settle(300);
    EXPECT_EQ(trace.lines.count("info 与服务器失去连接,正在重连..."), 1) << trace.lines.join('\n').toStdString();
    EXPECT_EQ(trace.lines.count("link 0"), 1);

    server.Resume();
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return trace.has("info 恢复连接..."); }));
    ASSERT_TRUE(waitForNamed("reqSubscribeChildAcct", 2));
    ASSERT_TRUE(waitForNamed("reqQryBanOpen", 2));
    // Two logins: the first and the re-login after the link returned, made with the same user.
    EXPECT_EQ(named("reqLoginKunoRiskServ").size(), 2u);
    EXPECT_EQ(gbkText(decoded<Login>(named("reqLoginKunoRiskServ").back()).UserName), "risk01");
    EXPECT_TRUE(risk->loginUser().online);
    EXPECT_EQ(trace.lines.count("info 恢复连接..."), 1);
    // Orders that moved during the outage are asked for again, all of them.
    ASSERT_TRUE(waitForNamed("reqQryOrder", 1));
    // An all-zero query asks for every order, and it must go out on the connection of the latest
    // login.
    EXPECT_TRUE(sameBytes(decoded<CThostFtdcQryOrderField>(named("reqQryOrder")[0]), CThostFtdcQryOrderField{}));
    EXPECT_EQ(named("reqQryOrder")[0].Connection, named("reqLoginKunoRiskServ").back().Connection);
}

// The link library answers a re-login itself after 5 seconds; when the
// server's success comes later, the desk takes it and subscribes again.
TEST_F(RiskSession, ALateReLoginAfterADropStillSubscribesAndAsksForTheOrders)
{
    // The server delays the login answer on its second connection by 7000, past the link library's
    // time-out described above.
    play(std::string(kUsers) + R"(, "slowLogins": [{"connection": 2, "delayMs": 7000}])");
    login("risk01", "pw01");
    EXPECT_TRUE(named("reqQryOrder").empty()) << "the first login leaves the orders to the orders panel";
    server.Suspend();
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return !risk->linkUp(); }));
    const int mark = trace.lines.size();
    server.Resume();

    // errorId maps a name to its code in the error table and errorText the code to its text; the
    // expected lines are built from them.
    const QString timeOut = errorText(errorId("Rsp_TimeOut"));
    ASSERT_TRUE(RiskSignalTrace::waitFor(
        [&] { return trace.lines.mid(mark).contains(QStringLiteral("state 0 登录失败:%1").arg(timeOut)); }, 15000));
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return named("reqSubscribeChildAcct").size() == 2; }, 10000))
        << trace.lines.mid(mark).join('\n').toStdString();
    ASSERT_TRUE(waitForNamed("reqQryBanOpen", 2));
    ASSERT_TRUE(waitForNamed("reqQryOrder", 1));
    // Every follow-up request must go on the re-login's connection, numbered 2 here.
    const int relogin = named("reqLoginKunoRiskServ").back().Connection;
    EXPECT_EQ(relogin, 2);
    for (const char* type : {"reqSubscribeChildAcct", "reqQryBanOpen", "reqQryOrder"})
        EXPECT_EQ(named(type).back().Connection, relogin) << type;
    EXPECT_TRUE(risk->loginUser().online);
    EXPECT_EQ(risk->loginUser().user, "risk01");

    // Nobody waited in the login dialog: the time-out went to the risk
    // messages, and only the success is reported.
    const QStringList after = trace.lines.mid(mark);
    EXPECT_TRUE(after.contains(QStringLiteral("risk ID=-1 account= item= details=%1").arg(timeOut)));
    EXPECT_EQ(after.filter(QRegularExpression("^login ")), QStringList{"login 0 登录成功"});
}

// A failed first login gives the API object back: the next login rebuilds
// the server list (progress 5 again) and goes through.
TEST_F(RiskSession, AFailedFirstLoginReleasesTheApiObject)
{
    // Suspended before use, so its address has nothing that answers.
    CTestRiskServer closed;
    const std::string closedAddress = closed.Address();
    closed.Suspend();
    // The codes come from the error table, which the first start loads.
    const struct
    {
        const char* name;
        std::string address;
        QString password;
        std::function<QString()> failure;
    } cases[] = {
        {"start error", "127.0.0.1:notaport", "pw01",
         [] {
             // Built inside a lambda so the lookup runs only after the first start has loaded the
             // error table.
             const int code = errorId("Client_SetServerIPError");
             return QStringLiteral("login %1 启动接口出错...%2").arg(code).arg(errorText(code));
         }},
        {"no server", closedAddress, "pw01",
         [] { return QStringLiteral("login %1 ").arg(errorId("ConnectFail")); }},
        {"refused", "", "wrong", [] { return QStringLiteral("login 1 用户名或密码错误"); }},
    };
    play(kUsers);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty address in a case means the fixture's own working server.
        g_pUserConfig->setIpport(QString::fromStdString(c.address.empty() ? server.Address() : c.address));
        trace.lines.clear();
        risk->doLogin("risk01", c.password, 0);
        // The trace and the session take the answer from one emit, each as
        // its own queued call: the API object given back is waited for too.
        ASSERT_TRUE(RiskSignalTrace::waitFor(
            [&] { return !trace.starting("login ").isEmpty() && ProcessApi::current() == nullptr; }))
            << "given back";
        const QString line = trace.starting("login ").first();
        // startsWith because the no server case fixes only the code and the space after it.
        EXPECT_TRUE(line.startsWith(c.failure())) << line.toStdString();
        EXPECT_FALSE(risk->linkUp());
        EXPECT_FALSE(risk->loginUser().online);
    }
    // Puts back the working address so the last login can succeed.
    g_pUserConfig->setIpport(QString::fromStdString(server.Address()));
    trace.lines.clear();
    login("risk01", "pw01");
    // All six steps from 5 again show that a new object and server list were built.
    EXPECT_EQ(trace.starting("progress"), kFirstLoginProgress) << "the list is built again";
}

// The link library answers a login itself after 5 seconds (checked each
// second); an answer that comes later logs nobody in.
TEST_F(RiskSession, ALoginAnswerAfterTheTimeOutLogsNobodyIn)
{
    play(kUsers);
    // Answers every login after 7000 with the request's own ID and session, so the frame is well
    // formed but arrives after the time-out.
    server.On("reqLoginKunoRiskServ", [](const ReceivedRequest& request) {
        LoginResult result;
        result.UserLoginName = "risk01";
        return ServerReply{CTestRiskServer::Delay(7000), CTestRiskServer::Frame("reqLoginKunoRiskServ", result,
                                                                                request.Header.RequestID,
                                                                                request.Header.Session)};
    });
    risk->doLogin("risk01", "pw01", 0);
    ASSERT_TRUE(RiskSignalTrace::waitFor(
        [&] { return !trace.starting("login ").isEmpty() && ProcessApi::current() == nullptr; }, 15000));
    // Exactly one login line, carrying the time-out code and its text.
    EXPECT_EQ(trace.starting("login "), QStringList{QStringLiteral("login %1 %2")
                                                        .arg(errorId("Rsp_TimeOut"))
                                                        .arg(errorText(errorId("Rsp_TimeOut")))});
    // The time-out fires between 5 and 6 seconds after the request and the answer at about 7; 2500
    // more covers its arrival.
    RiskSignalTrace::settle(2500);
    EXPECT_EQ(trace.starting("login ").size(), 1) << trace.lines.join('\n').toStdString();
    EXPECT_FALSE(risk->loginUser().online);
    EXPECT_TRUE(named("reqSubscribeChildAcct").empty());
}

// A switch of user is a login the dialog waits for: its refusal ends the
// wait with the reason, and the user logged in stays until a login succeeds.
TEST_F(RiskSession, ARefusedSwitchOfUserEndsTheDialogsWaitAndKeepsTheUserLoggedIn)
{
    play(kUsers);
    login("risk01", "pw01");
    const int mark = trace.lines.size();
    // A wrong password for another user while the link is up and risk01 is logged in.
    risk->doLogin("risk02", "wrong", 0);
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return !trace.lines.mid(mark).filter(QRegularExpression("^login ")).isEmpty(); }));
    RiskSignalTrace::settle(100);
    const QStringList after = trace.lines.mid(mark);
    EXPECT_EQ(after.filter(QRegularExpression("^login ")), QStringList{"login 1 用户名或密码错误"});
    EXPECT_TRUE(after.contains("state 0 登录失败:用户名或密码错误"));
    EXPECT_TRUE(after.filter(QRegularExpression("^risk ")).isEmpty()) << "told to the dialog instead";
    // The last line publishes the user still logged in again, so the menu does not keep showing
    // risk02.
    EXPECT_EQ(after.last(), "user risk01 type=0 online=1") << "the user menu names who is logged in";
    EXPECT_EQ(risk->loginUser().user, "risk01");
    EXPECT_EQ(risk->loginUser().password, "pw01") << "the idle lock still expects this one";
    EXPECT_NE(ProcessApi::current(), nullptr) << "nothing given back after the first login";
    EXPECT_TRUE(risk->linkUp());

    login("risk02", "pw02");
    EXPECT_EQ(risk->loginUser().user, "risk02");
    EXPECT_EQ(risk->loginUser().password, "pw02");
    EXPECT_TRUE(risk->loginUser().online);

    // A failed completion after the first login must neither give the object back nor change the
    // user.
    risk->doLoginCompleted(7, "later failure");
    EXPECT_NE(ProcessApi::current(), nullptr);
    EXPECT_EQ(risk->loginUser().user, "risk02");
    risk->doBZQryBanOpen();
    // The third ban query: one from each login and this one, all on the same object.
    EXPECT_TRUE(waitForNamed("reqQryBanOpen", 3)) << "the same object still sends";
}

// A switch whose answer times out ends the dialog's wait with the time-out;
// the answer that comes after it logs nobody in.
TEST_F(RiskSession, ATimedOutSwitchOfUserEndsTheDialogsWaitAndItsLateAnswerIsIgnored)
{
    play(kUsers);
    // Atomic because the handler runs on the server's thread.
    std::atomic<int> logins{0};
    server.On("reqLoginKunoRiskServ", [&logins](const ReceivedRequest& request) {
        Login login;
        request.Decode(login);
        LoginResult result;
        result.UserLoginName = login.UserName;
        // The first login is answered at once and every later one after 7000, so only the switch
        // times out.
        return ServerReply{CTestRiskServer::Delay(++logins == 1 ? 0 : 7000),
                           CTestRiskServer::Frame("reqLoginKunoRiskServ", result, request.Header.RequestID,
                                                  request.Header.Session)};
    });
    login("risk01", "pw01");
    const int mark = trace.lines.size();
    risk->doLogin("risk02", "pw02", 0);
    ASSERT_TRUE(RiskSignalTrace::waitFor(
        [&] { return !trace.lines.mid(mark).filter(QRegularExpression("^login ")).isEmpty(); }, 15000));
    const int timeOut = errorId("Rsp_TimeOut");
    EXPECT_EQ(trace.lines.mid(mark).filter(QRegularExpression("^login ")),
              QStringList{QStringLiteral("login %1 %2").arg(timeOut).arg(errorText(timeOut))});
    RiskSignalTrace::settle(2500);
    EXPECT_EQ(trace.lines.mid(mark).filter(QRegularExpression("^login ")).size(), 1)
        << trace.lines.mid(mark).join('\n').toStdString();
    EXPECT_EQ(risk->loginUser().user, "risk01");
    // One subscription only, the first login's; the late success subscribed nothing.
    EXPECT_EQ(named("reqSubscribeChildAcct").size(), 1u);
}

// ------------------------------------------------------------------- requests

TEST_F(RiskSession, AFuturesAccountLoginMayWatchButNotAct)
{
    play(kUsers);
    // User type 1; the trace lines show type=0 for the usual logins.
    login("期货01", "pw03", 1);
    struct Refused
    {
        const char* request;
        std::function<void()> act;
        const char* text;
    };
    // A sentinel: the refused calls must leave err as it is.
    QString err = "untouched";
    CThostFtdcInputOrderActionField action{};
    const InputOrder order{};
    const Refused refused[] = {
        {"reqInputOrder", [&] { risk->doBZClosePosition("8001"); }, "权限不足、如需强平权限请申请风控用户并登陆"},
        {"reqInputOrderBanOpen", [&] { risk->doBZCloseBanOpen("8001"); }, "权限不足、如需强平权限请申请风控用户并登陆"},
        {"reqInputOrder", [&] { risk->doBZClosePosition("8001", "rb2505", '1'); },
         "权限不足、如需强平权限请申请风控用户并登陆"},
        {"reqRemoveBanOpen", [&] { risk->doBZRemoveBanOpen("8001"); }, "权限不足、如需强平权限请申请风控用户并登陆"},
        {"reqInputOrder", [&] { EXPECT_EQ(risk->reqInputOrder(order, err), -1); },
         "权限不足、如需强平权限请申请风控用户并登陆"},
        {"reqOrderAction", [&] { EXPECT_EQ(risk->reqOrderAction(action, err), -1); },
         "权限不足、如需撤单权限请申请风控用户并登陆"},
    };
    for (const auto& r : refused) {
        const int mark = trace.lines.size();
        r.act();
        // Each refused act adds exactly one error line and nothing else.
        EXPECT_EQ(trace.lines.mid(mark), QStringList{QStringLiteral("error %1").arg(QString::fromUtf8(r.text))})
            << r.request;
    }
    EXPECT_EQ(err, "untouched");

    // The queries go out.
    CThostFtdcQryOrderField query{};
    EXPECT_EQ(risk->reqQryOrder(query, err), 0);
    risk->doBZQryBanOpen();
    risk->doBZGetSettlementData("8001");
    risk->getPositionFromQueue("8001");
    risk->qryTradingAccount("8001");
    for (const char* type :
         {"reqQryOrder", "reqSettlementData", "reqSubscribeInvestorPosition", "reqQryTradingAccount"})
        EXPECT_TRUE(waitForNamed(type, 1)) << type;
    // Two ban queries: the login's and this one.
    EXPECT_TRUE(waitForNamed("reqQryBanOpen", 2));
    for (const char* type : {"reqInputOrder", "reqInputOrderBanOpen", "reqRemoveBanOpen", "reqOrderAction"})
        EXPECT_TRUE(named(type).empty()) << type;
}

TEST_F(RiskSession, ForceCloseRecordsNameOnlyWhatTheyAreGiven)
{
    play(kUsers);
    login("risk01", "pw01");
    risk->doBZClosePosition("8001");
    risk->doBZCloseBanOpen("8001");
    risk->doBZClosePosition("8001", "rb2505", '1');
    // The fourth and fifth arguments set the offset flag and the volume; the calls above leave
    // them at zero.
    risk->doBZClosePosition("8001", "au2506", '0', '3', 2);
    ASSERT_TRUE(waitForNamed("reqInputOrder", 3));
    ASSERT_TRUE(waitForNamed("reqInputOrderBanOpen", 1));

    InputOrder whole{};
    std::strcpy(whole.InvestorID, "8001");
    // A whole close sends a record with only the investor ID filled in.
    EXPECT_TRUE(sameBytes(decoded<InputOrder>(named("reqInputOrder")[0]), whole)) << "all zero but the account";
    EXPECT_TRUE(sameBytes(decoded<InputOrder>(named("reqInputOrderBanOpen")[0]), whole));
    InputOrder one = whole;
    std::strcpy(one.InstrumentID, "rb2505");
    one.Direction = '1';
    // Without an offset flag argument the flag and the volume stay zero.
    EXPECT_TRUE(sameBytes(decoded<InputOrder>(named("reqInputOrder")[1]), one)) << "offset flag 0: none";
    InputOrder two = whole;
    std::strcpy(two.InstrumentID, "au2506");
    two.Direction = '0';
    two.CombOffsetFlag[0] = '3';
    two.VolumeTotalOriginal = 2;
    EXPECT_TRUE(sameBytes(decoded<InputOrder>(named("reqInputOrder")[2]), two));

    risk->doBZRemoveBanOpen("8001");
    risk->doBZGetSettlementData("8001");
    ASSERT_TRUE(waitForNamed("reqRemoveBanOpen", 1));
    ASSERT_TRUE(waitForNamed("reqSettlementData", 1));
    const RiskAcctInfo lift = decoded<RiskAcctInfo>(named("reqRemoveBanOpen")[0]);
    EXPECT_EQ(lift.AcctID, "8001");
    // Only the account is filled in the lift request; the parent, the BIDS and opCode stay empty.
    EXPECT_TRUE(lift.ParentAcctID.empty() && lift.BIDS.empty() && lift.opCode == 0);
    Settlement_Data settlement{};
    std::strcpy(settlement.InvestorID, "8001");
    EXPECT_TRUE(sameBytes(decoded<Settlement_Data>(named("reqSettlementData")[0]), settlement));
    EXPECT_TRUE(trace.starting("error").isEmpty()) << "every value 0";
}

// Accounts and instruments go into fixed fields through the bounded copy: one
// that does not fit refuses the request, which is never sent.
TEST_F(RiskSession, AnIdentifierThatDoesNotFitSendsNothing)
{
    play(kUsers);
    login("risk01", "pw01");
    // 13 characters, one over the 12 the refusal names; the instrument has 31, one over 30.
    const QString longAccount = "1234567890123";
    const QString longInstrument = QString(31, 'x');
    const struct
    {
        const char* name;
        std::function<void()> act;
        const char* request;
        QString refusal;
    } cases[] = {
        {"whole close", [&] { risk->doBZClosePosition(longAccount); }, "reqInputOrder",
         "账号“1234567890123”超出12个字符或含有无法传送的字符，请求未发送"},
        {"close with ban", [&] { risk->doBZCloseBanOpen(longAccount); }, "reqInputOrderBanOpen",
         "账号“1234567890123”超出12个字符或含有无法传送的字符，请求未发送"},
        {"single close", [&] { risk->doBZClosePosition("8001", longInstrument, '1'); }, "reqInputOrder",
         QStringLiteral("合约“%1”超出30个字符或含有无法传送的字符，请求未发送").arg(longInstrument)},
        {"settlement", [&] { risk->doBZGetSettlementData(longAccount); }, "reqSettlementData",
         "账号“1234567890123”超出12个字符或含有无法传送的字符，请求未发送"},
        {"positions", [&] { risk->getPositionFromQueue("8001😀"); }, "reqSubscribeInvestorPosition",
         "账号“8001😀”超出12个字符或含有无法传送的字符，请求未发送"},
    };
    for (const auto& c : cases) {
        const int mark = trace.lines.size();
        c.act();
        EXPECT_EQ(trace.lines.mid(mark), QStringList{"error " + c.refusal}) << c.name;
    }
    // Exactly twelve characters fit and are sent unchanged.
    risk->getPositionFromQueue("123456789012");
    ASSERT_TRUE(waitForNamed("reqSubscribeInvestorPosition", 1)) << "twelve characters fit";
    EXPECT_EQ(fieldText(decoded<InvestorPosition>(named("reqSubscribeInvestorPosition").back()).InvestorID),
              "123456789012");
    RiskSignalTrace::settle(100);
    for (const char* type : {"reqInputOrder", "reqInputOrderBanOpen", "reqSettlementData"})
        EXPECT_TRUE(named(type).empty()) << type;
    EXPECT_EQ(named("reqSubscribeInvestorPosition").size(), 1u);
}

TEST_F(RiskSession, BlockingRequestsReportTheServersValueTheErrorAndTheTimeOut)
{
    // The server fails reqInputOrder with 1025, returns 7 for the close with ban and no value for
    // the lift, which shows up as the time-out.
    play(std::string(kUsers) + R"(,
        "errors": {"reqInputOrder": {"ID": 1025, "Msg": "账户不存在"}},
        "returnValues": {"reqInputOrderBanOpen": 7, "reqRemoveBanOpen": null})");
    login("risk01", "pw01");
    const QString t1025 = errorText(1025);
    const int timeOut = errorId("Rsp_TimeOut");
    const struct
    {
        const char* name;
        std::function<void()> act;
        QString error;
    } cases[] = {
        {"whole close", [&] { risk->doBZClosePosition("8001"); },
         "请求强平账号:8001 失败,错误码;1025,错误信息:" + t1025},
        {"close with ban", [&] { risk->doBZCloseBanOpen("8001"); },
         "请求强平账号:8001 失败,错误码;7,错误信息:" + errorText(7)},
        {"sell to close", [&] { risk->doBZClosePosition("8001", "rb2505", '1'); },
         "请求强平账号:8001，合约:rb2505,方向:卖 失败,错误码;1025,错误信息:" + t1025},
        {"buy to close", [&] { risk->doBZClosePosition("8001", "rb2505", '0'); },
         "请求强平账号:8001，合约:rb2505,方向:买 失败,错误码;1025,错误信息:" + t1025},
        {"lift", [&] { risk->doBZRemoveBanOpen("8001"); },
         QStringLiteral("请求解除强平并禁止开仓账号:8001 失败,错误码;%1,错误信息:%2").arg(timeOut).arg(errorText(timeOut))},
    };
    for (const auto& c : cases) {
        const int mark = trace.lines.size();
        c.act();
        EXPECT_EQ(trace.lines.mid(mark), QStringList{"error " + c.error}) << c.name;
    }
    // The close-position dialog's order: the code back, the text alone in err.
    InputOrder order{};
    std::strcpy(order.InvestorID, "8001");
    std::strcpy(order.InstrumentID, "cu2503");
    order.Direction = '1';
    QString err;
    const int mark = trace.lines.size();
    // The dialog's order returns the server's code and puts only the text into err; its trace line
    // shows the raw direction 1, not a word.
    EXPECT_EQ(risk->reqInputOrder(order, err), 1025);
    EXPECT_EQ(err, t1025);
    EXPECT_EQ(trace.lines.mid(mark),
              QStringList{"error 请求强平账号:8001，合约:cu2503,方向:1 失败,错误码;1025,错误信息:" + t1025});

    // Each error entry of the server is a local risk message too.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return trace.starting("risk ").size() == 4; }));
    RiskSignalTrace::settle(100);
    for (const QString& line : trace.starting("risk "))
        EXPECT_EQ(line, "risk ID=-1 account= item=发起强平失败 details=账户不存在");
}

TEST_F(RiskSession, HistoryRequestsCarryTheirNumberTimeUserAccountAndId)
{
    play(kUsers);
    login("risk01", "pw01");
    // Lambdas, not a table of member pointers: the undefined-behaviour
    // sanitizer mistakes calls through such a table.
    using Query = std::function<bool(const QString&, int&, const QString&, QString&)>;
    const struct
    {
        Query query;
        int bzNo;
    } cases[] = {
        {[&](const QString& a, int& n, const QString& j, QString& e) { return risk->reqJsonData(a, n, j, e); }, 9527},
        {[&](const QString& a, int& n, const QString& j, QString& e) { return risk->reqRiskMsgJsonData(a, n, j, e); },
         9528},
        {[&](const QString& a, int& n, const QString& j, QString& e) { return risk->reqTransTradingJsonData(a, n, j, e); },
         9529},
        {[&](const QString& a, int& n, const QString& j, QString& e) { return risk->reqTradRecordJsonData(a, n, j, e); },
         9530},
    };
    // before tracks the count so each case waits for exactly one more request.
    size_t before = named("reqBZData").size();
    for (const auto& c : cases) {
        int reqNo = -1;
        QString err;
        // from and to bracket the call, so the Time stamped into the request must lie between
        // them.
        const qint64 from = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(c.query("8001", reqNo, R"({"begin":"20261201","item":"风险度"})", err)) << c.bzNo;
        const qint64 to = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(waitForNamed("reqBZData", before + 1));
        const ReceivedRequest request = named("reqBZData").back();
        const ReqBZDataInfo sent = decoded<ReqBZDataInfo>(request);
        EXPECT_EQ(sent.bzNo, c.bzNo);
        EXPECT_EQ(sent.reqNo, reqNo);
        // The reqNo handed back must match both the record's reqNo and the header's RequestID.
        EXPECT_EQ(request.Header.RequestID, reqNo);
        EXPECT_GE(sent.Time, from);
        EXPECT_LE(sent.Time, to);
        EXPECT_EQ(gbkText(sent.user), "risk01");
        EXPECT_EQ(gbkText(sent.account), "8001");
        EXPECT_EQ(gbkText(sent.jsonData), R"({"begin":"20261201","item":"风险度"})");
        EXPECT_EQ(sent.total, 0);
        EXPECT_EQ(sent.num, 0);
        EXPECT_TRUE(err.isEmpty());
        before = named("reqBZData").size();
    }

    // The link down: the text, no id taken, nothing sent.
    server.Suspend();
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return !risk->linkUp(); }));
    for (const auto& c : cases) {
        int reqNo = -1;
        QString err;
        EXPECT_FALSE(c.query("8001", reqNo, "{}", err));
        EXPECT_EQ(err, "连接已断开...");
        EXPECT_EQ(reqNo, -1);
    }
    // The instrument request also fails while the link is down.
    EXPECT_FALSE(risk->reqTdInstrumentJsonData());
}

TEST_F(RiskSession, AnswersAreRoutedByTheirBusinessNumber)
{
    // History answers per business number, 9530 given as a JSON string, and one push with 9600,
    // which no request uses.
    play(std::string(kUsers) + R"(,
        "history": {"9527": [{"Balance": 1}], "9528": [{"Item": "风险度"}], "9529": [], "9530": "[{\"Volume\":2}]",
                    "9531": [{"InstrumentID": "rb2505"}]},
        "pushes": [{"afterMs": 0, "type": "onBZData", "record": "ReqBZDataInfo",
                    "fields": {"bzNo": 9600, "reqNo": 5, "jsonData": "[]"}}])");
    // Made before the login so every log line after it is captured.
    const LogTail log;
    login("risk01", "pw01");
    int ids[4] = {};
    QString err;
    ASSERT_TRUE(risk->reqJsonData("8001", ids[0], "{}", err));
    ASSERT_TRUE(risk->reqRiskMsgJsonData("8001", ids[1], "{}", err));
    ASSERT_TRUE(risk->reqTransTradingJsonData("8001", ids[2], "{}", err));
    ASSERT_TRUE(risk->reqTradRecordJsonData("8001", ids[3], "{}", err));
    // The login asked for the instrument list already.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return trace.businessData.size() == 5; }));
    RiskSignalTrace::settle(200);
    // The instrument request's reqNo comes from the first reqBZData the login sent.
    const int instruments = decoded<ReqBZDataInfo>(named("reqBZData")[0]).reqNo;
    QStringList got = trace.starting("settlementHistory") + trace.starting("riskHistory")
                      + trace.starting("transferHistory") + trace.starting("tradeHistory")
                      + trace.starting("instruments");
    EXPECT_EQ(got, (QStringList{QStringLiteral("settlementHistory bzNo=9527 reqNo=%1 [{\"Balance\":1}]").arg(ids[0]),
                                QStringLiteral("riskHistory bzNo=9528 reqNo=%1 [{\"Item\":\"风险度\"}]").arg(ids[1]),
                                QStringLiteral("transferHistory bzNo=9529 reqNo=%1 []").arg(ids[2]),
                                QStringLiteral("tradeHistory bzNo=9530 reqNo=%1 [{\"Volume\":2}]").arg(ids[3]),
                                QStringLiteral("instruments bzNo=9531 reqNo=%1 [{\"InstrumentID\":\"rb2505\"}]")
                                    .arg(instruments)}));
    EXPECT_EQ(trace.businessData.size(), 5) << "the unknown number reaches no one";
    // The unknown number only reaches the log, as an INFO line with the response ID and request
    // ID.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return log.contains("业务编号：9600"); }));
    EXPECT_FALSE(log.texts("INFO ").filter("--->收到不能解析的业务数据 rsp.id=0,").filter("requstid=").isEmpty());
}

TEST_F(RiskSession, ARiskMessageWithIdZeroIsNeitherShownNorMailed)
{
    play(std::string(kUsers) + R"(,
        "pushes": [{"afterMs": 0, "type": "onSubscribeRiskInfo", "record": "RiskInfo",
                    "fields": {"ID": 0, "AccountID": "8001", "Item": "零"}},
                   {"afterMs": 50, "type": "onSubscribeRiskInfo", "record": "RiskInfo",
                    "fields": {"ID": 3, "Level": 2, "AccountID": "8001", "Item": "风险度", "Details": "超过 90%"}}])");
    // The queue count before the login, so only this test's mail is counted.
    const int queued = VSendEmailList::queued();
    login("risk01", "pw01");
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return !trace.starting("risk ").isEmpty(); }));
    RiskSignalTrace::settle(200);
    // Only the ID 3 message is shown; the ID 0 one is dropped.
    EXPECT_EQ(trace.starting("risk "), QStringList{"risk ID=3 account=8001 item=风险度 details=超过 90%"});
    EXPECT_EQ(VSendEmailList::queued(), queued + 1);
}

// A burst of refreshes for one account within the delay costs one positions
// and one funds query; three accounts cost three of each.
TEST_F(RiskSession, RefreshesOfOneAccountWithinTheDelayAreOneQueryEach)
{
    play(kUsers);
    login("risk01", "pw01");
    // perAccount counts the requests of a type per account.
    const auto count = [&](const char* type, const QString& account) { return perAccount(type).value(account); };
    risk->doBZCurrentAccountUpdate("8001");
    // Three calls spread over two seconds send nothing yet; two more seconds bring exactly one of
    // each, so all three count as one burst.
    runDelayed(std::chrono::seconds(1));
    risk->doBZAccountCash("8001");
    runDelayed(std::chrono::seconds(1));
    risk->doBZCurrentAccountUpdate("8001");
    RiskSignalTrace::settle(100);
    EXPECT_EQ(count("reqSubscribeInvestorPosition", "8001") + count("reqQryTradingAccount", "8001"), 0)
        << "not before the delay";
    runDelayed(std::chrono::seconds(2));
    ASSERT_TRUE(waitForNamed("reqQryTradingAccount", 1));
    RiskSignalTrace::settle(100);
    EXPECT_EQ(count("reqSubscribeInvestorPosition", "8001"), 1);
    EXPECT_EQ(count("reqQryTradingAccount", "8001"), 1);

    // Nine refreshes, three for each account, are to cost three queries of each kind.
    for (const char* account : {"8101", "8102", "8103"})
        for (int i = 0; i < 3; ++i)
            risk->doBZCurrentAccountUpdate(account);
    runDelayed(std::chrono::seconds(4));
    ASSERT_TRUE(waitForNamed("reqQryTradingAccount", 4));
    RiskSignalTrace::settle(100);
    for (const char* account : {"8101", "8102", "8103"}) {
        EXPECT_EQ(count("reqSubscribeInvestorPosition", account), 1) << account;
        EXPECT_EQ(count("reqQryTradingAccount", account), 1) << account;
    }

    // A change of the current account asks for the settlement at once.
    const size_t settlements = named("reqSettlementData").size();
    // An empty current account asks for nothing; only the change to 8001 asks for the settlement.
    risk->doBZCurrentAccountChange("");
    risk->doBZCurrentAccountUpdate("");
    risk->doBZCurrentAccountChange("8001");
    ASSERT_TRUE(waitForNamed("reqSettlementData", settlements + 1));
    EXPECT_EQ(named("reqSettlementData").size(), settlements + 1) << "an empty account asks for nothing";
}

// A server may answer the subscription with the positions rather than push
// every change: each login's walk of the tree subscribes every account once
// (one the walk brings twice too), and every refresh (a selection, a trade's
// walk up the tree) subscribes its account again, once per burst.
TEST_F(RiskSession, PositionsAreSubscribedOncePerLoginAndAgainAtEachRefresh)
{
    // 8002 is sent twice, so a walk that meets it twice must still subscribe it once.
    play(std::string(kUsers) + R"(,
        "accounts": [{"AcctID": "8001", "BIDS": "8001"},
                     {"AcctID": "8002", "ParentAcctID": "8001", "BIDS": "8001|8002"},
                     {"AcctID": "8002", "ParentAcctID": "8001", "BIDS": "8001|8002"}])");
    login("risk01", "pw01");
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return trace.starting("account ").size() == 3; }));
    ASSERT_TRUE(waitForNamed("reqQryTradingAccount", 3));
    // Each account's subscription follows its funds question; then a while
    // for one too many.
    ASSERT_TRUE(waitForNamed("reqSubscribeInvestorPosition", 2));
    RiskSignalTrace::settle(100);
    EXPECT_EQ(perAccount("reqSubscribeInvestorPosition"), (QMap<QString, int>{{"8001", 1}, {"8002", 1}}));

    // The change and update of 8002 count once together; 8001 and 8003 each add one, and 8003 is
    // not in the tree.
    risk->doBZCurrentAccountChange("8002");
    risk->doBZCurrentAccountUpdate("8002");
    risk->doBZCurrentAccountUpdate("8001");
    risk->doBZCurrentAccountUpdate("8003");
    runDelayed(std::chrono::seconds(4));
    ASSERT_TRUE(waitForNamed("reqSubscribeInvestorPosition", 5));
    RiskSignalTrace::settle(100);
    EXPECT_EQ(perAccount("reqSubscribeInvestorPosition"), (QMap<QString, int>{{"8001", 2}, {"8002", 2}, {"8003", 1}}));

    // Another login on the same link walks the tree again.
    login("risk02", "pw02");
    ASSERT_TRUE(waitForNamed("reqSubscribeInvestorPosition", 7));
    RiskSignalTrace::settle(100);
    EXPECT_EQ(perAccount("reqSubscribeInvestorPosition"), (QMap<QString, int>{{"8001", 3}, {"8002", 3}, {"8003", 1}}));
}

// The delayed tasks outlive the facade when the program ends; one still
// pending then must not reach the deleted object.
TEST_F(RiskSession, ADelayedTaskPendingWhenTheFacadeGoesNeverRuns)
{
    play(kUsers);
    login("risk01", "pw01");
    risk->doBZCurrentAccountUpdate("8001");
    risk->doBZAccountCash("8002");
    // Destroys the facade while the two delayed refreshes are still pending.
    owned.reset();
    EXPECT_EQ(ProcessApi::current(), nullptr) << "released with the facade";
    // Running the delayed tasks after the facade is gone must create no new API object and send no
    // funds query.
    runDelayed(std::chrono::seconds(5));
    RiskSignalTrace::settle(100);
    EXPECT_EQ(ProcessApi::current(), nullptr) << "a task run on the gone object would make a new one";
    EXPECT_TRUE(named("reqQryTradingAccount").empty());
}

} // namespace
