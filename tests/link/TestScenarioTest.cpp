// The scenarios the test risk server plays: logins answered from the user
// list, timed pushes to the connections that logged in, and files that are
// not scenarios refused with the place of the fault.

#include "ApiFixture.h"
#include "CTestScenario.h"
#include "ErrorTableEnvironment.h"
#include "StringFuns.h"
#include "TradingDays.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

using namespace kuno::risk;

namespace {

const auto kErrorTable = ::testing::AddGlobalTestEnvironment(new ErrorTableEnvironment);

std::vector<RecordingSpi::Call> CallsOf(RecordingSpi& spi, const std::string& name)
{
    std::vector<RecordingSpi::Call> found;
    for (const auto& call : spi.Calls())
        if (call.name == name)
            found.push_back(call);
    return found;
}

TEST(TestScenario, TextsThatAreNoScenarioNameTheirFault)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{", "not JSON"},
        {R"({"user": []})", "user: unknown key"},
        {R"({"users": {}})", "users: a list expected"},
        {R"({"users": [{"password": "x"}]})", "users[0].user: a name expected"},
        {R"({"users": [{"user": "a", "result": {"UserID": "seven"}}]})", "users[0].result: LoginResult.UserID: a whole number expected"},
        {R"({"users": [{"user": "a", "result": {"Nickname": "x"}}]})", "LoginResult.Nickname: LoginResult has no such field"},
        {R"({"loginError": {"ID": "1"}})", "loginError.ID: wrong kind of value"},
        {R"({"pushes": [{"type": "onX", "record": "NoSuchRecord"}]})", "pushes[0]: \"NoSuchRecord\": no such record"},
        {R"({"pushes": [{"record": "RiskInfo"}]})", "pushes[0].type: the request type"},
        {R"({"pushes": [{"type": "onX", "record": "RiskInfo", "times": 0}]})", "pushes[0]: times"},
        {R"({"pushes": [{"type": "onX", "record": "RiskInfo", "fields": {"Item": "😀"}}]})",
         "RiskInfo.Item: a character that GBK cannot carry"},
        {R"({"accounts": {}})", "accounts: a list expected"},
        {R"({"accounts": [{"AcctID": 100001}]})", "accounts[0]: RiskAcctInfo.AcctID: a text expected"},
        {R"({"positions": [{"InvestorID": "1234567890123"}]})",
         "positions[0]: InvestorPosition.InvestorID: at most 12 bytes of text expected"},
        {R"({"positions": [{"Position": 1.5}]})", "InvestorPosition.Position: a whole number expected"},
        {R"({"orders": [{"Direction": "01"}]})", "orders[0]: CThostFtdcOrderField.Direction: one character expected"},
        {R"({"funds": [{"Equity": 1}]})", "funds[0]: TradingAccount.Equity: TradingAccount has no such field"},
        {R"({"settlements": [{"TradingDay": "😀"}]})", "Settlement_Data.TradingDay: a text GBK can carry expected"},
        {R"({"bans": [{"opCode": "x"}]})", "bans[0]: BanOpenInfo.opCode: a whole number expected"},
        {R"({"history": {"x9527": 1}})", "history.x9527: a business number expected"},
        {R"({"history": []})", "history: an object of business numbers expected"},
        {R"({"returnValues": {"reqQryOrder": 0}})", "returnValues.reqQryOrder: unknown key"},
        {R"({"returnValues": {"reqInputOrder": "0"}})", "returnValues.reqInputOrder: a whole number or null expected"},
        {R"({"errors": {"reqQryOrder": {"Code": 1}}})", "errors.reqQryOrder.Code: unknown key"},
        {R"({"answers": [{"request": "reqQryMdLogin", "record": "RiskMdLoginData"}]})",
         "answers[0]: the request type answered and the type of the answer expected"},
        {R"({"drops": [{"afterMs": -1}]})", "drops[0]: times from 0 on"},
        {R"({"loginDelayMs": -5})", "loginDelayMs: a time from 0 on"},
        {R"({"loginDelayMs": "slow"})", "loginDelayMs: wrong kind of value"},
        {R"({"slowLogins": {"2": 7000}})", "slowLogins: a list expected"},
        {R"({"slowLogins": [{"connection": 0, "delayMs": 7000}]})",
         "slowLogins[0]: a connection from 1 on and a time from 0 on"},
        {R"({"slowLogins": [{"connection": 2, "afterMs": 7000}]})", "slowLogins[0].afterMs: unknown key"},
        {R"({"commissionPerLot": -1})", "commissionPerLot: a number from 0 on"},
        {R"({"commissionPerLot": "3.2"})", "commissionPerLot: wrong kind of value"},
        {R"({"market": []})", "market: object expected"},
        {R"({"market": {"credentials": {"user": 7}}})", "market.credentials.user: text expected"},
    };
    for (const auto& c : cases) {
        CTestScenario scenario;
        std::string error;
        EXPECT_FALSE(scenario.Load(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST_F(ApiTest, ScenarioAnswersLoginsAndPushesToTheConnectionsThatLoggedIn)
{
    CTestScenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.Load(R"({
        "users": [{"user": "风控员", "password": "密码", "result": {"UserID": 7}}],
        "loginError": {"ID": 9, "Msg": "密码错误"},
        "pushes": [{"afterMs": 0, "everyMs": 20, "times": 2, "type": "onSubscribeRiskInfo",
                    "record": "RiskInfo", "fields": {"AccountID": "账户1", "Level": 2}}]
    })", error)) << error;
    scenario.Play(server);
    Start();

    Login login;
    login.UserName = "\xB7\xE7\xBF\xD8\xD4\xB1";  // 风控员 in GBK, as the program sends it
    login.PassWord = "wrong";
    ASSERT_EQ(api->reqLoginKunoRiskServ(login, 1), 0);
    ASSERT_TRUE(spi.WaitForCount("onLoginKunoRiskServ", 1));
    login.PassWord = "\xC3\xDC\xC2\xEB";  // 密码
    ASSERT_EQ(api->reqLoginKunoRiskServ(login, 2), 0);
    ASSERT_TRUE(spi.WaitForCount("onLoginKunoRiskServ", 2));
    ASSERT_TRUE(spi.WaitForCount("onSubscribeRiskInfo", 2));

    const auto logins = CallsOf(spi, "onLoginKunoRiskServ");
    EXPECT_EQ(logins[0].id, 9);
    EXPECT_EQ(logins[0].msg, "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3") << "the error text travels in GBK";
    EXPECT_EQ(logins[1].id, 0);
    EXPECT_EQ(logins[1].requestID, 2);
    EXPECT_EQ(logins[1].marker, login.UserName) << "UserLoginName is the user";
    for (const auto& push : CallsOf(spi, "onSubscribeRiskInfo"))
        EXPECT_EQ(push.marker, "\xD5\xCB\xBB\xA7" "1");  // 账户1
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(spi.Count("onSubscribeRiskInfo"), 2u) << "sent as often as the scenario says";
    EXPECT_EQ(g_PCRecvMessageTask->DealMessage().GetSession(), "session-1") << "the login's new session";
}

// 切换用户 logs in again on the same connection. The pushes still due to
// the first session end with it: each push comes once, from the second.
// Each login is due the message about 8001 first, then the one about 8002;
// once the second login's 8002 arrived, everything due before it has.
TEST_F(ApiTest, ASecondLoginOnAConnectionGetsEachPushOnce)
{
    CTestScenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.Load(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "pushes": [{"afterMs": 2000, "type": "onSubscribeRiskInfo", "record": "RiskInfo", "fields": {"AccountID": "8001"}},
                   {"afterMs": 3000, "type": "onSubscribeRiskInfo", "record": "RiskInfo", "fields": {"AccountID": "8002"}}]
    })", error)) << error;
    scenario.Play(server);
    Start();
    const auto aboutIn = [](const std::vector<RecordingSpi::Call>& calls, const std::string& account) {
        size_t count = 0;
        for (const auto& call : calls)
            count += call.name == "onSubscribeRiskInfo" && call.marker == account;
        return count;
    };
    const auto about = [&](const std::string& account) { return aboutIn(spi.Calls(), account); };
    Login login;
    login.UserName = "risk01";
    login.PassWord = "pw";
    ASSERT_EQ(api->reqLoginKunoRiskServ(login, 1), 0);
    ASSERT_TRUE(spi.WaitForCount("onLoginKunoRiskServ", 1));
    ASSERT_EQ(api->reqLoginKunoRiskServ(login, 2), 0);
    ASSERT_TRUE(spi.WaitForCount("onLoginKunoRiskServ", 2));
    // What the first session got before the second login was its own.
    const size_t first = about("8001");
    const size_t firstLast = about("8002");

    ASSERT_TRUE(spi.WaitUntil([&](const std::vector<RecordingSpi::Call>& calls) {
        return aboutIn(calls, "8001") > first && aboutIn(calls, "8002") > firstLast;
    }));
    EXPECT_EQ(about("8001"), first + 1) << "the message about 8001 came twice";
    EXPECT_EQ(server.Connections(), 1u) << "both logins on one connection";
}

// One login through the API against the scenario the server plays.
class ScenarioTest : public ApiTest
{
protected:
    void Play(const char* text)
    {
        std::string error;
        ASSERT_TRUE(scenario.Load(text, error)) << error;
        PlayAndLogIn("pw");
    }
    // The server's log lines from now on, each read once by TakeLog.
    void KeepLog()
    {
        scenario.SetLog([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_LogMutex);
            m_LogLines.push_back(line);
        });
    }
    std::vector<std::string> TakeLog()
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        return std::exchange(m_LogLines, {});
    }
    // Plays the loaded scenario and logs in as risk01.
    void PlayAndLogIn(const char* password)
    {
        scenario.Play(server);
        Start();
        Login login;
        login.UserName = "risk01";
        login.PassWord = password;
        ASSERT_EQ(api->reqLoginKunoRiskServ(login, 1), 0);
        ASSERT_TRUE(spi.WaitForCount("onLoginKunoRiskServ", 1));
    }
    void AskFunds(const char* account, int requestID)
    {
        RiskAcctInfo asked;
        asked.AcctID = account;
        EXPECT_EQ(api->reqQryTradingAccount(asked, requestID), 0);
    }
    void AskPositions(const char* account, int requestID)
    {
        InvestorPosition asked{};
        std::strcpy(asked.InvestorID, account);
        EXPECT_EQ(api->reqSubscribeInvestorPosition(asked, requestID), 0);
    }
    // The callbacks of one name: their record's marker and request id, in
    // marker order (the four receive workers deliver in any order).
    std::vector<std::pair<std::string, int>> Answers(const std::string& name)
    {
        std::vector<std::pair<std::string, int>> found;
        for (const auto& call : CallsOf(spi, name))
            found.emplace_back(call.marker, call.requestID);
        std::sort(found.begin(), found.end());
        return found;
    }

    // Plays the demo desk, logs in as its risk user and takes its tree:
    // each account with its parent and its id path ("parent path"). It is
    // played on the given day (YYYYMMDD), else on the day it was made for
    // (the weekday after its last settlement), so its dates stand as the
    // file has them. With `fillsAtOnce` the demo's fills come at the login,
    // and their pushes are kept in `fillPushes`.
    void PlayTheDemo(std::string today = std::string(), bool fillsAtOnce = false)
    {
        std::ifstream file(TOLLEN_DEMO_SCENARIO);
        demo = nlohmann::json::parse(file);
        nlohmann::json played = demo;
        if (fillsAtOnce)
            for (auto& fill : played["fills"])
                fill["afterMs"] = 0;
        std::string error;
        ASSERT_TRUE(scenario.Load(played.dump(), error)) << error;
        if (today.empty())
            today = DayOfTheFile();
        scenario.SetToday(today);
        PlayAndLogIn("pw01");
        if (fillsAtOnce) {
            // Each fill pushes its order, its position, its trade and the funds.
            for (const char* push : {"onRtnOrder", "onSubscribeInvestorPosition", "onRtnTrad", "onQryTradingAccount"})
                ASSERT_TRUE(spi.WaitForCount(push, demo["fills"].size())) << push;
            fillPushes = spi.Calls();
        }
        ASSERT_EQ(api->reqSubscribeChildAcct(2), 0);
        ASSERT_TRUE(spi.WaitForCount("onSubscribeChildAcct", demo["accounts"].size()));
        for (const auto& call : CallsOf(spi, "onSubscribeChildAcct"))
            demoAccounts.emplace_back(call.marker, call.detail);
        ASSERT_GT(demoAccounts.size(), 50u);
        spi.Clear();
    }
    // A history answer (business number) of an account and its range.
    nlohmann::json Ask(int bzNo, const std::string& account, const std::string& begin, const std::string& end)
    {
        spi.Clear();
        ReqBZDataInfo query;
        query.reqNo = ++m_Id;
        query.bzNo = bzNo;
        query.account = account;
        query.jsonData = R"({"begin":")" + begin + R"(","end":")" + end + R"("})";
        EXPECT_EQ(api->reqBZData(query, m_Id), 0);
        EXPECT_TRUE(spi.WaitForCount("onBZData", 1));
        const auto answers = CallsOf(spi, "onBZData");
        return answers.empty() ? nlohmann::json() : nlohmann::json::parse(GbkToUtf8(answers[0].detail));
    }
    // The day the demo file was made for: the weekday after its last settlement.
    std::string DayOfTheFile() const
    {
        std::string settled;
        for (const auto& line : demo["settlements"])
            settled = std::max(settled, line["TradingDay"].get<std::string>());
        long day = DayNumber(settled) + 1;
        while (Weekend(day))
            ++day;
        return DayText(day);
    }

    // An account's settlement statement (结算清单) as the desk asks it: the
    // account and its one day, the day of its settlement line (the one the
    // settlement panel shows).
    struct Statement {
        std::string account;
        Settlement_Data line;
        nlohmann::json rows;
    };
    // The statements of the demo's accounts that have one, in tree order.
    void AskTheDemosStatements(std::vector<Statement>& stated)
    {
        int id = 10;
        for (const auto& [account, place] : demoAccounts) {
            SCOPED_TRACE(account);
            spi.Clear();
            Settlement_Data asked{};
            std::strcpy(asked.InvestorID, account.c_str());
            ASSERT_EQ(api->reqSettlementData(asked, ++id), 0);
            ASSERT_TRUE(spi.WaitForCount("onSettlementData", 1));
            const auto settled = CallsOf(spi, "onSettlementData")[0];
            ReqBZDataInfo query;
            query.reqNo = ++id;
            query.bzNo = 9527;
            query.account = account;
            query.jsonData = R"({"begin":")" + settled.detail + R"(","end":")" + settled.detail + R"("})";
            ASSERT_EQ(api->reqBZData(query, id), 0);
            ASSERT_TRUE(spi.WaitForCount("onBZData", 1));
            auto rows = nlohmann::json::parse(GbkToUtf8(CallsOf(spi, "onBZData")[0].detail));
            if (!rows["Settlement"].empty())
                stated.push_back({account, settled.Record<Settlement_Data>(), std::move(rows)});
        }
    }

    // A statement's money against its positions and itself: the position
    // profit and margin (保证金占用) of its positions, in the summary (持仓汇总)
    // as in the details (持仓明细); its closing balance the previous one with
    // the day's money, its equity that with the position profit.
    static void ExpectItAddsUp(const nlohmann::json& statement, double cent)
    {
        const auto sum = [](const nlohmann::json& rows, const char* field) {
            double total = 0;
            for (const auto& row : rows)
                total += row[field].get<double>();
            return total;
        };
        const nlohmann::json& money = statement["Settlement"][0];
        const auto figure = [&](const char* field) { return money[field].get<double>(); };
        EXPECT_NEAR(sum(statement["InvPst"], "PositionProfit"), figure("PositionProfit"), cent) << "持仓盈亏";
        EXPECT_NEAR(sum(statement["InvPst"], "UseMargin"), figure("PreMargin"), cent) << "保证金占用";
        EXPECT_NEAR(sum(statement["InvPstDetail"], "Margin"), figure("PreMargin"), cent) << "保证金占用";
        EXPECT_NEAR(figure("Balance"),
                    figure("PreBalance") + figure("Deposit") - figure("Withdraw") + figure("CloseProfit")
                        - figure("Commission"),
                    cent)
            << "当日结存";
        EXPECT_NEAR(figure("DynamicProfit"), figure("Balance") + figure("PositionProfit"), cent) << "客户权益";
    }

    // Before the scenario, whose log writes here until it ends.
    std::mutex m_LogMutex;
    std::vector<std::string> m_LogLines;
    CTestScenario scenario;
    nlohmann::json demo;
    std::vector<std::pair<std::string, std::string>> demoAccounts;
    std::vector<RecordingSpi::Call> fillPushes;
    int m_Id = 100;
};

using Answered = std::vector<std::pair<std::string, int>>;

TEST_F(ScenarioTest, EveryRequestIsAnsweredFromItsListWithItsIdAndSession)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "accounts": [{"AcctID": "8002", "ParentAcctID": "8001", "BIDS": "8001|8002"},
                     {"AcctID": "8001", "BIDS": "8001"},
                     {"AcctID": "8003", "BIDS": "8001|8003", "opCode": 2}],
        "funds": [{"AccountID": "8001", "PreBalance": 1000}, {"AccountID": "8002", "PreBalance": 2000}],
        "positions": [{"InvestorID": "8001", "InstrumentID": "rb2501", "PosiDirection": "2", "Position": 3},
                      {"InvestorID": "8002", "InstrumentID": "cu2501", "Position": 1},
                      {"InvestorID": "8001", "InstrumentID": "au2512", "PosiDirection": "3", "Position": 2}],
        "orders": [{"InvestorID": "8001", "InstrumentID": "rb2501"}, {"InvestorID": "8002", "InstrumentID": "cu2501"}],
        "bans": [{"AcctID": "8002", "BanOpenType": 1}],
        "history": {"9527": [{"TradingDay": "20261211"}], "9531": "[]"},
        "returnValues": {"reqInputOrderBanOpen": 7, "reqRemoveBanOpen": null},
        "errors": {"reqSettlementData": {"ID": 1025, "Msg": "强平失败"}},
        "answers": [{"request": "reqQryMdLogin", "type": "onQryMdLogin", "record": "RiskMdLoginData",
                     "fields": {"User": "md01"}}]
    })");

    ASSERT_EQ(api->reqSubscribeChildAcct(11), 0);
    // The four receive workers deliver the frames of one answer in any order.
    ASSERT_TRUE(spi.WaitForCount("onSubscribeChildAcctData", 1));
    ASSERT_TRUE(spi.WaitForCount("onSubscribeChildAcct", 3));
    EXPECT_EQ(Answers("onSubscribeChildAcct"), (Answered{{"8001", 11}, {"8002", 11}, {"8003", 11}}));

    RiskAcctInfo account;
    account.AcctID = "8001";
    ASSERT_EQ(api->reqQryTradingAccount(account, 12), 0);
    InvestorPosition position{};
    std::strcpy(position.InvestorID, "8001");
    ASSERT_EQ(api->reqSubscribeInvestorPosition(position, 13), 0);
    CThostFtdcQryOrderField everyOrder{};
    ASSERT_EQ(api->reqQryOrder(everyOrder, 14), 0);
    ASSERT_EQ(api->reqQryBanOpen(RiskAcctInfo(), 15), 0);
    ReqBZDataInfo query;
    query.reqNo = 16;
    query.bzNo = 9527;
    query.account = "8001";
    ASSERT_EQ(api->reqBZData(query, 16), 0);
    query.reqNo = 17;
    query.bzNo = 9999;
    ASSERT_EQ(api->reqBZData(query, 17), 0);
    ASSERT_EQ(api->reqQryMdLogin(18), 0);
    Settlement_Data settlement{};
    ASSERT_EQ(api->reqSettlementData(settlement, 19), 0);
    for (const auto& [name, count] : std::vector<std::pair<const char*, size_t>>{
             {"onRspErrorInfo", 1}, {"onQryMdLogin", 1}, {"onQryTradingAccount", 1},
             {"onSubscribeInvestorPosition", 2}, {"onRspQryOrder", 2}, {"onQryBanOpen", 1}, {"onBZData", 1}})
        ASSERT_TRUE(spi.WaitForCount(name, count)) << name;

    EXPECT_EQ(Answers("onQryTradingAccount"), (Answered{{"8001", 12}}));
    EXPECT_EQ(Answers("onSubscribeInvestorPosition"), (Answered{{"au2512", 13}, {"rb2501", 13}}));
    EXPECT_EQ(Answers("onRspQryOrder"), (Answered{{"cu2501", 14}, {"rb2501", 14}})) << "no account: every order";
    EXPECT_EQ(Answers("onQryBanOpen"), (Answered{{"8002", 15}}));
    EXPECT_EQ(Answers("onBZData"), (Answered{{"8001", 16}})) << "no history entry, no answer";
    EXPECT_EQ(Answers("onQryMdLogin"), (Answered{{"md01", 18}}));
    const auto errors = CallsOf(spi, "onRspErrorInfo");
    EXPECT_EQ(errors[0].id, 1025);
    EXPECT_EQ(errors[0].requestID, 19);

    InputOrder order{};
    EXPECT_EQ(api->reqInputOrder(order, 20), 0) << "0 unless the scenario says otherwise";
    EXPECT_EQ(api->reqInputOrderBanOpen(order, 21), 7);
    EXPECT_EQ(api->reqRemoveBanOpen(account, 22), ErrorID("Rsp_TimeOut")) << "null: no value, the wait times out";
}

TEST_F(ScenarioTest, AMarketSectionStartsAFrontAndAnswersTheMarketLoginWithIt)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "market": {"credentials": {"broker": "9999", "user": "md-front", "password": "md-pw"}}
    })");
    ASSERT_NE(scenario.MarketFront(), nullptr);
    EXPECT_EQ(scenario.MarketFront()->Address().rfind("tcp://127.0.0.1:", 0), 0u);
    ASSERT_EQ(api->reqQryMdLogin(5), 0);
    ASSERT_TRUE(spi.WaitForCount("onQryMdLogin", 1));
    EXPECT_EQ(Answers("onQryMdLogin"), (Answered{{"md-front", 5}}));
}

TEST_F(ScenarioTest, ADropClosesEveryLinkAndRefusesNewOnesForItsTime)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "drops": [{"afterMs": 50, "downMs": 400}]
    })");
    ASSERT_TRUE(spi.WaitForCount("onDisConnected", 1));
    EXPECT_EQ(server.Connections(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(spi.Count("onConnected"), 1u) << "no server to reconnect to yet";
    ASSERT_TRUE(spi.WaitForCount("onConnected", 2)) << "back after the drop's time";
    ASSERT_TRUE(server.WaitForConnections(1));
}

// The calls of one name, as (marker, detail) pairs in order of the pairs.
std::vector<std::pair<std::string, std::string>> Details(RecordingSpi& spi, const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& call : CallsOf(spi, name))
        found.emplace_back(call.marker, call.detail);
    std::sort(found.begin(), found.end());
    return found;
}

using Detailed = std::vector<std::pair<std::string, std::string>>;

TEST_F(ScenarioTest, AScenarioThatAppliesActionsAnswersWithWhatTheyChanged)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "appliesActions": true,
        "accounts": [{"AcctID": "8001", "BIDS": "8001"}, {"AcctID": "8002", "ParentAcctID": "8001", "BIDS": "8001|8002"},
                     {"AcctID": "8003", "BIDS": "8003"}],
        "positions": [{"InvestorID": "8002", "InstrumentID": "rb2501", "PosiDirection": "2", "Position": 5,
                       "TodayPosition": 2},
                      {"InvestorID": "8002", "InstrumentID": "ag2502", "PosiDirection": "3", "Position": 3},
                      {"InvestorID": "8003", "InstrumentID": "cu2501", "PosiDirection": "2", "Position": 4}],
        "orders": [{"InvestorID": "8002", "InstrumentID": "rb2501", "OrderRef": "7", "FrontID": 1, "SessionID": 9,
                    "OrderStatus": "3"},
                   {"InvestorID": "8002", "InstrumentID": "m2505", "OrderRef": "8", "FrontID": 1, "SessionID": 9,
                    "OrderStatus": "0"}],
        "bans": [{"AcctID": "8002", "BanOpenType": 1}, {"AcctID": "8003", "BanOpenType": 0, "detail": 3}],
        "history": {"9530": []}
    })");

    const auto cancel = [&](const char* reference) {
        CThostFtdcInputOrderActionField action{};
        std::strcpy(action.InvestorID, "8002");
        std::strcpy(action.OrderRef, reference);
        action.FrontID = 1;
        action.SessionID = 9;
        EXPECT_EQ(api->reqOrderAction(action, 30), 0);
    };
    const auto lift = [&](const char* account) {
        RiskAcctInfo info;
        info.AcctID = account;
        EXPECT_EQ(api->reqRemoveBanOpen(info, 31), 0);
    };
    const auto close = [&](const char* account, const char* instrument, char direction, int volume, bool ban) {
        InputOrder order{};
        std::strcpy(order.InvestorID, account);
        std::strcpy(order.InstrumentID, instrument);
        order.Direction = direction;
        order.CombOffsetFlag[0] = '1';
        order.VolumeTotalOriginal = volume;
        EXPECT_EQ(ban ? api->reqInputOrderBanOpen(order, 32) : api->reqInputOrder(order, 32), 0);
    };
    const auto queryOrders = [&] {
        CThostFtdcQryOrderField query{};
        std::strcpy(query.InvestorID, "8002");
        EXPECT_EQ(api->reqQryOrder(query, 40), 0);
    };
    const auto queryBans = [&] { EXPECT_EQ(api->reqQryBanOpen(RiskAcctInfo(), 41), 0); };
    const auto queryPositions = [&](const char* account) { AskPositions(account, 42); };
    const auto queryTrades = [&] {
        ReqBZDataInfo query;
        query.reqNo = 43;
        query.bzNo = 9530;
        query.account = "8002";
        EXPECT_EQ(api->reqBZData(query, 43), 0);
    };

    const struct {
        const char* what;
        std::function<void()> act;
        // The pushes the action brings: callback, then (marker, detail) each.
        std::vector<std::pair<std::string, Detailed>> pushed;
        std::function<void()> query;
        std::string answer;
        Detailed answered;
    } steps[] = {
        {"a waiting order is cancelled", [&] { cancel("7"); }, {{"onRtnOrder", {{"rb2501", "5"}}}}, queryOrders,
         "onRspQryOrder", {{"m2505", "0"}, {"rb2501", "5"}}},
        {"a filled order stays", [&] { cancel("8"); }, {}, queryOrders, "onRspQryOrder",
         {{"m2505", "0"}, {"rb2501", "5"}}},
        {"a client ban is lifted", [&] { lift("8002"); }, {{"onQryBanOpen", {{"8002", "2"}}}}, queryBans,
         "onQryBanOpen", {{"8003", "0"}}},
        {"a server ban stays", [&] { lift("8003"); }, {}, queryBans, "onQryBanOpen", {{"8003", "0"}}},
        // The close's order comes back filled, and is answered so from then on.
        {"a sell closes part of the long", [&] { close("8002", "rb2501", '1', 2, false); },
         {{"onRtnOrder", {{"rb2501", "0"}}}, {"onSubscribeInvestorPosition", {{"rb2501", "3"}}},
          {"onRtnTrad", {{"8002", ""}}}},
         [&] { queryPositions("8002"); }, "onSubscribeInvestorPosition", {{"ag2502", "3"}, {"rb2501", "3"}}},
        {"the close's order is among the account's", [] {}, {}, queryOrders, "onRspQryOrder",
         {{"m2505", "0"}, {"rb2501", "0"}, {"rb2501", "5"}}},
        // The ban of the day before (another rule) goes, and the panel is told.
        {"a whole account closes with a ban",
         [&] { close("8003", "", '0', 0, true); },
         {{"onRtnOrder", {{"cu2501", "0"}}}, {"onSubscribeInvestorPosition", {{"cu2501", "0"}}},
          {"onRtnTrad", {{"8003", ""}}}, {"onQryBanOpen", {{"8003", "0"}, {"8003", "2"}}}},
         queryBans, "onQryBanOpen", {{"8003", "0"}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        spi.Clear();
        step.act();
        for (const auto& [name, expected] : step.pushed) {
            ASSERT_TRUE(spi.WaitForCount(name, expected.size())) << name;
            EXPECT_EQ(Details(spi, name), expected) << name;
        }
        spi.Clear();
        step.query();
        ASSERT_TRUE(spi.WaitForCount(step.answer, step.answered.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Details(spi, step.answer), step.answered);
        if (step.pushed.empty())
            for (const char* name : {"onRtnOrder", "onSubscribeInvestorPosition", "onRtnTrad"})
                EXPECT_EQ(spi.Count(name), 0u) << name << ": nothing changed, nothing pushed";
    }

    spi.Clear();
    queryTrades();
    ASSERT_TRUE(spi.WaitForCount("onBZData", 1));
    const auto trades = nlohmann::json::parse(CallsOf(spi, "onBZData")[0].detail);
    ASSERT_EQ(trades.size(), 2u) << "one trade a closed position: " << trades.dump();
    EXPECT_EQ(trades[0]["InvestorID"], "8002");
    EXPECT_EQ(trades[0]["InstrumentID"], "rb2501");
    EXPECT_EQ(trades[0]["Volume"], 2);
    EXPECT_EQ(trades[0]["Direction"], "1");
    EXPECT_EQ(trades[1]["InvestorID"], "8003");
    EXPECT_EQ(trades[1]["Volume"], 4);
}

// A close takes its lots away at their cost and books the difference to the
// close price: the position keeps its cost per lot, the funds gain the close
// profit and the released margin and pay the commission, the money that may
// be withdrawn follows the available money as a new row has it (95%, none
// below 0), their net value follows as the desk works it out, later answers
// say the same, and the trade row carries the close profit and commission.
TEST_F(ScenarioTest, ACloseMovesThePositionTheFundsAndTheTradeByItsPrice)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "appliesActions": true,
        "commissionPerLot": 3.5,
        "accounts": [{"AcctID": "8002", "BIDS": "8002"}],
        "funds": [{"AccountID": "8002", "PreBalance": 1000000, "CurrMargin": 396300, "Commission": 48,
                   "CloseProfit": 0, "PositionProfit": 9000, "Available": 612652, "WithdrawQuota": 582019.4,
                   "Deposit": 50000, "Withdraw": 20000, "Shares": 1000000, "NetValue": 0.5}],
        "positions": [{"InvestorID": "8002", "InstrumentID": "cu2503", "PosiDirection": "2", "Position": 10,
                       "TodayPosition": 4, "PositionCost": 3746500, "OpenCost": 3740000, "UseMargin": 375600,
                       "Commission": 32, "PositionProfit": 9500},
                      {"InvestorID": "8002", "InstrumentID": "rb2505", "PosiDirection": "3", "Position": 5,
                       "PositionCost": 172500, "OpenCost": 172500, "UseMargin": 20700, "Commission": 16,
                       "PositionProfit": -500}],
        "history": {"9530": [],
                    "9531": [{"InstrumentID": "cu2503", "VolumeMultiple": 5, "PriceTick": 10},
                             {"InstrumentID": "rb2505", "VolumeMultiple": 10, "PriceTick": 1}]},
        "market": {"stream": {"instruments": ["rb2505"], "perSecond": 1,
                              "prices": {"rb2505": {"base": 3440, "step": 0}}}}
    })");
    const CTestMarketFront& front = *scenario.MarketFront();
    // Every close here is answered: its wait may be long on a loaded machine.
    impl->SetReturnValueWait(10000);

    const auto close = [&](const char* instrument, char direction, char offset, int volume, double price) {
        InputOrder order{};
        std::strcpy(order.InvestorID, "8002");
        std::strcpy(order.InstrumentID, instrument);
        order.Direction = direction;
        order.CombOffsetFlag[0] = offset;
        order.VolumeTotalOriginal = volume;
        order.LimitPrice = price;
        EXPECT_EQ(api->reqInputOrder(order, 60), 0);
    };
    struct Position
    {
        int volume, today;
        double cost, openCost, margin, commission, profit;
    };
    struct Funds
    {
        double closeProfit, commission, margin, positionProfit, available, withdrawable, netValue;
    };
    struct Trade
    {
        double price;
        int volume;
        double closeProfit, commission;
    };
    const struct {
        const char* what;
        std::function<void()> act;
        const char* instrument;
        Position position;
        Funds funds;
        Trade trade;
    } steps[] = {
        // 374650 a lot (74930 x 5) closed at 75120: 950 a lot. The front
        // quotes no cu2503: the order's price.
        {"three of yesterday's long sold above its cost", [&] { close("cu2503", '1', '4', 3, 75120); }, "cu2503",
         {7, 4, 2622550, 2618000, 262920, 22.4, 6650}, {2850, 58.5, 283620, 6150, 725321.5, 689055.425, 1.0089415},
         {75120, 3, 2850, 10.5}},
        // No price in the order (a force close from the menu): the market's
        // best ask, a tick above its 3440.
        {"the short bought back whole at the market",
         [&] {
             ASSERT_TRUE(front.WaitFor([&] { return front.LastQuote("rb2505").ask > 0; }));
             close("rb2505", '0', '1', 0, 0);
         },
         "rb2505", {0, 0, 0, 0, 0, 0, 0}, {3300, 76, 262920, 6650, 746954, 709606.3, 1.009874},
         {3441, 5, 450, 17.5}},
        {"two of today's long sold below its cost", [&] { close("cu2503", '1', '3', 2, 74000); }, "cu2503",
         {5, 2, 1873250, 1870000, 187800, 16, 4750}, {-6000, 83, 187800, 4750, 810867, 770323.65, 0.998667},
         {74000, 2, -9300, 7}},
        // 324650 a lot lost: the available money falls below 0, and nothing
        // may be withdrawn.
        {"the rest of the long sold far below its cost", [&] { close("cu2503", '1', '4', 5, 10000); }, "cu2503",
         {0, 0, 0, 0, 0, 0, 0}, {-1629250, 100.5, 0, 0, -629350.5, 0, -0.6293505}, {10000, 5, -1623250, 17.5}},
    };
    const auto expectPosition = [](const InvestorPosition& got, const Position& want) {
        EXPECT_EQ(got.Position, want.volume);
        EXPECT_EQ(got.TodayPosition, want.today);
        EXPECT_NEAR(got.PositionCost, want.cost, 1e-6);
        EXPECT_NEAR(got.OpenCost, want.openCost, 1e-6);
        EXPECT_NEAR(got.UseMargin, want.margin, 1e-6);
        EXPECT_NEAR(got.Commission, want.commission, 1e-6);
        EXPECT_NEAR(got.PositionProfit, want.profit, 1e-6);
    };
    const auto expectFunds = [](const TradingAccount& got, const Funds& want) {
        EXPECT_EQ(std::string(got.AccountID), "8002");
        EXPECT_EQ(got.PreBalance, 1000000);
        EXPECT_NEAR(got.CloseProfit, want.closeProfit, 1e-6);
        EXPECT_NEAR(got.Commission, want.commission, 1e-6);
        EXPECT_NEAR(got.CurrMargin, want.margin, 1e-6);
        EXPECT_NEAR(got.PositionProfit, want.positionProfit, 1e-6);
        EXPECT_NEAR(got.Available, want.available, 1e-6);
        EXPECT_NEAR(got.WithdrawQuota, want.withdrawable, 1e-6);
        EXPECT_NEAR(got.NetValue, want.netValue, 1e-9);
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        spi.Clear();
        step.act();
        ASSERT_TRUE(spi.WaitForCount("onRtnTrad", 1));
        ASSERT_TRUE(spi.WaitForCount("onSubscribeInvestorPosition", 1));
        expectPosition(CallsOf(spi, "onSubscribeInvestorPosition")[0].Record<InvestorPosition>(), step.position);
        ASSERT_TRUE(spi.WaitForCount("onQryTradingAccount", 1)) << "the funds are pushed";
        expectFunds(CallsOf(spi, "onQryTradingAccount")[0].Record<TradingAccount>(), step.funds);

        spi.Clear();
        AskFunds("8002", 61);
        AskPositions("8002", 62);
        ASSERT_TRUE(spi.WaitForCount("onQryTradingAccount", 1));
        ASSERT_TRUE(spi.WaitForCount("onSubscribeInvestorPosition", 2));
        expectFunds(CallsOf(spi, "onQryTradingAccount")[0].Record<TradingAccount>(), step.funds);
        for (const auto& call : CallsOf(spi, "onSubscribeInvestorPosition"))
            if (call.marker == step.instrument)
                expectPosition(call.Record<InvestorPosition>(), step.position);
    }

    spi.Clear();
    ReqBZDataInfo query;
    query.reqNo = 63;
    query.bzNo = 9530;
    query.account = "8002";
    ASSERT_EQ(api->reqBZData(query, 63), 0);
    ASSERT_TRUE(spi.WaitForCount("onBZData", 1));
    const auto trades = nlohmann::json::parse(CallsOf(spi, "onBZData")[0].detail);
    ASSERT_EQ(trades.size(), std::size(steps)) << trades.dump();
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(trades[i]["InstrumentID"], steps[i].instrument);
        EXPECT_NEAR(trades[i]["Price"].get<double>(), steps[i].trade.price, 1e-6);
        EXPECT_EQ(trades[i]["Volume"], steps[i].trade.volume);
        EXPECT_NEAR(trades[i]["CloseProfit"].get<double>(), steps[i].trade.closeProfit, 1e-6);
        EXPECT_NEAR(trades[i]["Commission"].get<double>(), steps[i].trade.commission, 1e-6);
    }
}

// A close trades as on an exchange: a sell meets the best bid the market
// front last sent, a buy its best ask, when the order's limit reaches that
// price or the order names none; a limit short of it trades at the limit, as
// does every order while the front has no price for the instrument. Each
// close's order comes back filled with its reference, its price and the
// volume closed under a local number of its own, and later queries say so.
TEST_F(ScenarioTest, ACloseTradesAtTheMarketsBestPriceWhenItsLimitReachesIt)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "appliesActions": true,
        "accounts": [{"AcctID": "8002", "BIDS": "8002"}],
        "positions": [{"InvestorID": "8002", "InstrumentID": "cu2503", "PosiDirection": "2", "Position": 10,
                       "PositionCost": 3746500},
                      {"InvestorID": "8002", "InstrumentID": "rb2505", "PosiDirection": "3", "Position": 10,
                       "PositionCost": 345000},
                      {"InvestorID": "8002", "InstrumentID": "al2503", "PosiDirection": "2", "Position": 4,
                       "PositionCost": 403000}],
        "orders": [{"InvestorID": "8002", "InstrumentID": "m2505", "OrderLocalID": "000041", "OrderStatus": "0"}],
        "history": {"9530": [],
                    "9531": [{"InstrumentID": "cu2503", "VolumeMultiple": 5, "PriceTick": 10},
                             {"InstrumentID": "rb2505", "VolumeMultiple": 10, "PriceTick": 1},
                             {"InstrumentID": "al2503", "VolumeMultiple": 5, "PriceTick": 5}]},
        "market": {}
    })");
    impl->SetReturnValueWait(10000);
    CTestMarketFront& front = *scenario.MarketFront();
    const auto tick = [&front](const char* id, double last, double priceTick) {
        return [&front, id, last, priceTick] { front.SendTick(CTestMarketFront::MakeTick(id, last, priceTick)); };
    };
    const auto unpriced = [&front](const char* id) {
        return [&front, id] {
            front.SendTick(CTestMarketFront::MakeTickWithoutPrices(id, CTestMarketFront::NoPrices::Absent));
        };
    };
    // The desk takes a price at or past the ceiling for none.
    const auto ceiling = [&front](const char* id, double last, double priceTick) {
        return [&front, id, last, priceTick] {
            CThostFtdcDepthMarketDataField quote = CTestMarketFront::MakeTick(id, last, priceTick);
            quote.BidPrice1 = quote.AskPrice1 = 99999999999.0;
            front.SendTick(quote);
        };
    };
    const std::function<void()> asBefore = [] {};
    const struct {
        const char* what;
        std::function<void()> market;
        const char* instrument;
        char direction;
        double limit;
        double price;
    } steps[] = {
        // cu2503 at 75000: bid 74990, ask 75010.
        {"a sell at the lower limit meets the best bid", tick("cu2503", 75000, 10), "cu2503", '1', 67500, 74990},
        {"a sell at the best bid", asBefore, "cu2503", '1', 74990, 74990},
        {"a sell above the best bid trades at its limit", asBefore, "cu2503", '1', 75500, 75500},
        {"a sell without a price meets the best bid", asBefore, "cu2503", '1', 0, 74990},
        // rb2505 at 3440: bid 3439, ask 3441.
        {"a buy at the upper limit meets the best ask", tick("rb2505", 3440, 1), "rb2505", '0', 3786, 3441},
        {"a buy below the best ask trades at its limit", asBefore, "rb2505", '0', 3400, 3400},
        {"no tick of the instrument: the limit", asBefore, "al2503", '1', 18135, 18135},
        {"a tick without prices: the limit", unpriced("cu2503"), "cu2503", '1', 67500, 67500},
        {"a best bid at the ceiling is none: the limit", ceiling("cu2503", 75000, 10), "cu2503", '1', 67500, 67500},
        // 34500 a lot, over a multiplier of 10.
        {"a best ask at the ceiling is none: without a price, the cost", ceiling("rb2505", 3440, 1), "rb2505", '0', 0,
         3450},
    };
    std::vector<CThostFtdcOrderField> filled;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE(step.what);
        step.market();
        spi.Clear();
        InputOrder order{};
        std::strcpy(order.InvestorID, "8002");
        std::strcpy(order.InstrumentID, step.instrument);
        std::snprintf(order.OrderRef, sizeof order.OrderRef, "%zu", 70 + i);
        order.Direction = step.direction;
        order.CombOffsetFlag[0] = '1';
        order.LimitPrice = step.limit;
        order.VolumeTotalOriginal = 1;
        ASSERT_EQ(api->reqInputOrder(order, 80), 0);
        ASSERT_TRUE(spi.WaitForCount("onRtnOrder", 1));
        const auto got = CallsOf(spi, "onRtnOrder")[0].Record<CThostFtdcOrderField>();
        EXPECT_STREQ(got.InstrumentID, step.instrument);
        EXPECT_STREQ(got.OrderRef, order.OrderRef);
        EXPECT_EQ(got.Direction, step.direction);
        EXPECT_EQ(got.OrderStatus, '0');
        EXPECT_EQ(got.VolumeTotalOriginal, 1);
        EXPECT_EQ(got.LimitPrice, step.limit > 0 ? step.limit : step.price) << "the order's own price, if any";
        EXPECT_STREQ(got.OrderLocalID, (std::string("0000") + std::to_string(42 + i)).c_str())
            << "the next after the scenario's";
        filled.push_back(got);
    }

    spi.Clear();
    ReqBZDataInfo query;
    query.reqNo = 81;
    query.bzNo = 9530;
    query.account = "8002";
    ASSERT_EQ(api->reqBZData(query, 81), 0);
    CThostFtdcQryOrderField orders{};
    std::strcpy(orders.InvestorID, "8002");
    ASSERT_EQ(api->reqQryOrder(orders, 82), 0);
    ASSERT_TRUE(spi.WaitForCount("onBZData", 1));
    ASSERT_TRUE(spi.WaitForCount("onRspQryOrder", 1 + std::size(steps)));
    const auto trades = nlohmann::json::parse(CallsOf(spi, "onBZData")[0].detail);
    ASSERT_EQ(trades.size(), std::size(steps)) << trades.dump();
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(trades[i]["Price"].get<double>(), steps[i].price);
        const auto answered = CallsOf(spi, "onRspQryOrder");
        const auto same = std::find_if(answered.begin(), answered.end(), [&](const RecordingSpi::Call& call) {
            const auto order = call.Record<CThostFtdcOrderField>();
            return std::strcmp(order.OrderLocalID, filled[i].OrderLocalID) == 0;
        });
        ASSERT_NE(same, answered.end()) << "a later query answers the filled order";
        EXPECT_EQ(same->bytes, std::string(reinterpret_cast<const char*>(&filled[i]), sizeof filled[i]));
    }
}

// A close of more lots than the account holds on the side it closes is
// refused whole, as a risk server refuses it: the error (a force close that
// could not be started, saying what was asked and held) is the answer, and
// nothing trades, fills, moves or is banned. A close within what is held, or
// without a volume, still fills.
TEST_F(ScenarioTest, ACloseOfMoreLotsThanHeldIsRefusedAndTradesNothing)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "appliesActions": true,
        "accounts": [{"AcctID": "8002", "BIDS": "8002"}],
        "funds": [{"AccountID": "8002", "PreBalance": 3000000, "CurrMargin": 272000, "Available": 2728000,
                   "WithdrawQuota": 2591600}],
        "positions": [{"InvestorID": "8002", "InstrumentID": "cu2503", "PosiDirection": "2", "Position": 7,
                       "PositionCost": 2622550, "UseMargin": 262920},
                      {"InvestorID": "8002", "InstrumentID": "rb2505", "PosiDirection": "3", "Position": 3,
                       "PositionCost": 103500, "UseMargin": 9080}],
        "history": {"9530": [],
                    "9531": [{"InstrumentID": "cu2503", "VolumeMultiple": 5, "PriceTick": 10},
                             {"InstrumentID": "rb2505", "VolumeMultiple": 10, "PriceTick": 1}]}
    })");
    impl->SetReturnValueWait(10000);
    const struct {
        const char* what;
        bool ban;
        const char* instrument;
        char direction;
        int volume;
        const char* refusal; // null: filled
        int cuHeld, rbHeld;
    } steps[] = {
        {"24 lots of the 7 long", false, "cu2503", '1', 24, "合约cu2503平仓24手,超过持仓7手,不能平仓", 7, 3},
        {"a buy of the long's instrument: no short held", false, "cu2503", '0', 1,
         "合约cu2503平仓1手,超过持仓0手,不能平仓", 7, 3},
        {"4 lots of the 3 short, with a ban", true, "rb2505", '0', 4, "合约rb2505平仓4手,超过持仓3手,不能平仓", 7, 3},
        {"the 7 long whole", false, "cu2503", '1', 7, nullptr, 0, 3},
        {"the short without a volume: what is held", false, "rb2505", '0', 0, nullptr, 0, 0},
    };
    int id = 100;
    int filled = 0;
    // What the server answers from then on: the positions, orders, bans and
    // trades say what was filled; the figures of the funds that a close
    // moves come back to be compared.
    const auto expectAnswers = [&](int cuHeld, int rbHeld) {
        spi.Clear();
        AskPositions("8002", ++id);
        AskFunds("8002", id);
        CThostFtdcQryOrderField orders{};
        std::strcpy(orders.InvestorID, "8002");
        EXPECT_EQ(api->reqQryOrder(orders, id), 0);
        EXPECT_EQ(api->reqQryBanOpen(RiskAcctInfo(), id), 0);
        ReqBZDataInfo trades;
        trades.reqNo = id;
        trades.bzNo = 9530;
        trades.account = "8002";
        EXPECT_EQ(api->reqBZData(trades, id), 0);
        EXPECT_TRUE(spi.WaitForCount("onSubscribeInvestorPosition", 2));
        EXPECT_TRUE(spi.WaitForCount("onQryTradingAccount", 1));
        EXPECT_TRUE(spi.WaitForCount("onBZData", 1));
        EXPECT_TRUE(spi.WaitForCount("onRspQryOrder", static_cast<size_t>(filled)));
        EXPECT_EQ(Details(spi, "onSubscribeInvestorPosition"),
                  (Detailed{{"cu2503", std::to_string(cuHeld)}, {"rb2505", std::to_string(rbHeld)}}));
        for (const auto& traded : CallsOf(spi, "onBZData"))
            EXPECT_EQ(nlohmann::json::parse(traded.detail).size(), static_cast<size_t>(filled))
                << "one trade a filled close";
        EXPECT_EQ(spi.Count("onRspQryOrder"), static_cast<size_t>(filled)) << "one filled order a close";
        EXPECT_EQ(spi.Count("onQryBanOpen"), 0u) << "no ban";
        const auto funds = CallsOf(spi, "onQryTradingAccount");
        const TradingAccount got = funds.empty() ? TradingAccount{} : funds[0].Record<TradingAccount>();
        return std::make_tuple(got.Available, got.WithdrawQuota, got.CurrMargin, got.CloseProfit, got.Commission);
    };
    auto funds = expectAnswers(7, 3);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        spi.Clear();
        InputOrder order{};
        std::strcpy(order.InvestorID, "8002");
        std::strcpy(order.InstrumentID, step.instrument);
        order.Direction = step.direction;
        order.CombOffsetFlag[0] = '1';
        order.LimitPrice = step.direction == '1' ? 70000 : 3600;
        order.VolumeTotalOriginal = step.volume;
        const int returned = step.ban ? api->reqInputOrderBanOpen(order, ++id) : api->reqInputOrder(order, ++id);
        if (step.refusal) {
            EXPECT_EQ(returned, 1025);
            EXPECT_TRUE(spi.WaitForCount("onRspErrorInfo", 1));
            for (const auto& error : CallsOf(spi, "onRspErrorInfo")) {
                EXPECT_EQ(error.id, 1025);
                EXPECT_EQ(GbkToUtf8(error.msg), step.refusal);
                EXPECT_EQ(error.requestID, id);
            }
        } else {
            EXPECT_EQ(returned, 0);
            ++filled;
            // The close's pushes come with its answer, before anything asked later.
            for (const char* push : {"onRtnOrder", "onSubscribeInvestorPosition", "onRtnTrad", "onQryTradingAccount"})
                ASSERT_TRUE(spi.WaitForCount(push, 1)) << push;
        }
        const auto answered = expectAnswers(step.cuHeld, step.rbHeld);
        if (step.refusal)
            EXPECT_EQ(answered, funds) << "the funds as they were";
        else
            EXPECT_NE(answered, funds) << "the close is booked";
        funds = answered;
    }
}

// The previous day's settlement is the account's latest line, however many
// days the server keeps for it.
TEST_F(ScenarioTest, ASettlementQueryIsAnsweredWithTheAccountsLatestDayOnly)
{
    KeepLog();
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "settlements": [{"InvestorID": "8001", "TradingDay": "20261209", "Balance": 1},
                        {"InvestorID": "8001", "TradingDay": "20261211", "Balance": 3},
                        {"InvestorID": "8002", "TradingDay": "20261211", "Balance": 4},
                        {"InvestorID": "8001", "TradingDay": "20261210", "Balance": 2},
                        {"InvestorID": "8002", "TradingDay": "20261211", "Balance": 5}]
    })");
    const struct {
        const char* account;
        const char* day;
        double balance;
    } cases[] = {
        {"8001", "20261211", 3},
        {"8002", "20261211", 5}, // a day given twice: the later line
    };
    int id = 90;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        spi.Clear();
        Settlement_Data asked{};
        std::strcpy(asked.InvestorID, c.account);
        ASSERT_EQ(api->reqSettlementData(asked, ++id), 0);
        ASSERT_TRUE(spi.WaitForCount("onSettlementData", 1));
        const auto answer = CallsOf(spi, "onSettlementData")[0];
        EXPECT_EQ(answer.marker, c.account);
        EXPECT_EQ(answer.detail, c.day);
        EXPECT_EQ(answer.Record<Settlement_Data>().Balance, c.balance);
        // The server logs the answer before it sends it.
        const std::vector<std::string> lines = TakeLog();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "answer to reqSettlementData RequestID=" + std::to_string(id) + ": 1 records"),
                  lines.end())
            << "one line answered";
    }
}

// An account without positions shows its net value as the server sends it:
// the demo's funds carry the one the desk works out from the rest of their
// row (the dynamic equity less the money moved in and out, a share). Their
// previous balance (昨日结存) is the closing balance (当日结存) of the
// account's latest settlement, the one the settlement panel shows.
TEST_F(ScenarioTest, TheDemosFundsCarryTheNetValueOfTheirRowFromTheLatestSettlement)
{
    PlayTheDemo();
    for (const auto& [account, place] : demoAccounts) {
        RiskAcctInfo asked;
        asked.AcctID = account;
        ASSERT_EQ(api->reqQryTradingAccount(asked, 3), 0);
        Settlement_Data settlement{};
        std::strcpy(settlement.InvestorID, account.c_str());
        ASSERT_EQ(api->reqSettlementData(settlement, 4), 0);
    }
    ASSERT_TRUE(spi.WaitForCount("onQryTradingAccount", demoAccounts.size()));
    ASSERT_TRUE(spi.WaitForCount("onSettlementData", demoAccounts.size()));
    std::map<std::string, Settlement_Data> settled;
    for (const auto& call : CallsOf(spi, "onSettlementData"))
        settled[call.marker] = call.Record<Settlement_Data>();
    for (const auto& call : CallsOf(spi, "onQryTradingAccount")) {
        SCOPED_TRACE(call.marker);
        const auto funds = call.Record<TradingAccount>();
        const double equity = funds.PositionProfit + funds.PreBalance + funds.CloseProfit - funds.Commission
                              + funds.Deposit - funds.Withdraw;
        // Shown with four decimals.
        EXPECT_NEAR(funds.NetValue, (equity - funds.Deposit + funds.Withdraw) / funds.Shares, 0.00005);
        ASSERT_EQ(settled.count(call.marker), 1u);
        EXPECT_EQ(funds.PreBalance, settled[call.marker].Balance);
    }
}

// Each settlement statement the demo holds (结算清单, asked as the desk asks
// it: the account and its one day) is its account's settlement line of that
// day, the one the settlement panel shows: the same balances, money and
// margin, shown with their decimals; its money moved is that day's
// transfers, its trades and positions are the account's own: the positions
// are those held at the day's settlement, today's with today's trades undone.
TEST_F(ScenarioTest, TheDemosStatementsCarryTheSettlementLineOfTheirAccountAndDay)
{
    PlayTheDemo();
    const auto ofDay = [](const nlohmann::json& rows, const char* owner, const std::string& account,
                          const std::string& day) {
        nlohmann::json found = nlohmann::json::array();
        for (const auto& row : rows)
            if (row.value(owner, "") == account && row.value("TradingDay", "") == day)
                found.push_back(row);
        return found;
    };
    std::vector<Statement> statements;
    AskTheDemosStatements(statements);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> stated;
    for (const auto& [account, line, statement] : statements) {
        SCOPED_TRACE(account);
        stated.push_back(account);
        const std::string day = line.TradingDay;
        ASSERT_EQ(statement["Settlement"].size(), 1u);
        const nlohmann::json& funds = statement["Settlement"][0];
        EXPECT_EQ(funds.value("TradingDay", ""), day);

        const nlohmann::json moved = ofDay(demo["history"]["9529"], "AccountID", account, day);
        double in = 0;
        double out = 0;
        for (const auto& transfer : moved)
            (transfer["TradeAmount"].get<double>() < 0 ? out : in) += std::abs(transfer["TradeAmount"].get<double>());
        const std::pair<const char*, double> figures[] = {
            {"PreBalance", line.PreBalance},       {"Balance", line.Balance},
            {"Available", line.Available},         {"WithdrawQuota", line.WithdrawQuota},
            {"WithdrawCust", line.WithdrawQuota},  {"CloseProfit", line.CloseProfit},
            {"PositionProfit", line.PositionProfit}, {"Commission", line.Commission},
            {"DynamicProfit", line.Equity},        {"PreMargin", line.CurrMargin},
            {"Deposit", in},                       {"Withdraw", out},
        };
        for (const auto& [field, value] : figures) {
            ASSERT_TRUE(funds.contains(field)) << field;
            EXPECT_TRUE(funds[field].is_number_float()) << field << " shown with its decimals";
            EXPECT_DOUBLE_EQ(funds[field].get<double>(), value) << field;
        }
        EXPECT_EQ(statement["TransTrading"], moved);
        EXPECT_EQ(statement["TradRecord"], ofDay(demo["history"]["9530"], "InvestorID", account, day));
        // Held at the settlement: the positions held now with the trades
        // made since undone.
        std::map<std::pair<std::string, std::string>, int> held;
        for (const auto& position : demo["positions"])
            if (position.value("InvestorID", "") == account)
                held[{position["InstrumentID"], position["PosiDirection"]}] += position["Position"].get<int>();
        for (const auto& trade : demo["history"]["9530"])
            if (trade.value("InvestorID", "") == account && trade.value("TradingDay", "") > day) {
                const bool opens = trade["OffsetFlag"] == "0";
                held[{trade["InstrumentID"], (trade["Direction"] == "0") == opens ? "2" : "3"}] +=
                    (opens ? -1 : 1) * trade["Volume"].get<int>();
            }
        for (auto position = held.begin(); position != held.end();)
            position = position->second != 0 ? std::next(position) : held.erase(position);
        std::map<std::pair<std::string, std::string>, int> shown;
        for (const auto& position : statement["InvPst"])
            shown[{position["InstrumentID"], position["PosiDirection"]}] += position["Position"].get<int>();
        EXPECT_EQ(shown, held);
        int detailed = 0;
        for (const auto& detail : statement["InvPstDetail"]) {
            EXPECT_EQ(detail.value("InvestorID", ""), account);
            detailed += detail["Volume"].get<int>();
        }
        int summed = 0;
        for (const auto& [position, lots] : held)
            summed += lots;
        EXPECT_EQ(detailed, summed);
    }
    EXPECT_EQ(stated.size(), demoAccounts.size()) << "every account's";
}

// A statement agrees with itself: its trades are the day's and give its
// close profit and commission; its positions, valued at the day's
// settlement prices (where the market front starts), give its position
// profit and margin (保证金占用), in the summary (持仓汇总) as in the
// details (持仓明细); a position opened before the day is yesterday's; and
// its closing balance is the previous one with the day's money, its equity
// that with the position profit.
TEST_F(ScenarioTest, TheDemosStatementsAddUpTheirTradesAndPositionsToTheirMoney)
{
    PlayTheDemo();
    std::map<std::string, nlohmann::json> instruments;
    for (const auto& instrument : demo["history"]["9531"])
        instruments[instrument["InstrumentID"].get<std::string>()] = instrument;
    const nlohmann::json& prices = demo["market"]["stream"]["prices"];
    // The value of lots at a settlement price: the profit against their
    // cost and the margin they take.
    const auto valued = [&](const nlohmann::json& row, const char* volume, bool longs, double cost) {
        const auto instrument = row["InstrumentID"].get<std::string>();
        const double price = row["SettlementPrice"].get<double>();
        EXPECT_EQ(price, prices.at(instrument)["base"].get<double>()) << instrument << " settles where it starts";
        const double amount = price * row[volume].get<double>() * instruments[instrument]["VolumeMultiple"].get<double>();
        return std::make_pair((longs ? 1 : -1) * (amount - cost),
                              amount * instruments[instrument]["LongMarginRatio"].get<double>());
    };
    const auto sum = [](const nlohmann::json& rows, const char* field) {
        double total = 0;
        for (const auto& row : rows)
            total += row[field].get<double>();
        return total;
    };
    constexpr double cent = 0.005;

    std::vector<Statement> statements;
    AskTheDemosStatements(statements);
    ASSERT_FALSE(HasFatalFailure());
    std::set<std::string> stated;
    for (const auto& [account, line, statement] : statements) {
        SCOPED_TRACE(account);
        stated.insert(account);
        const std::string day = line.TradingDay;
        const nlohmann::json& money = statement["Settlement"][0];
        const auto figure = [&](const char* field) { return money[field].get<double>(); };

        for (const auto& trade : statement["TradRecord"])
            EXPECT_EQ(trade.value("TradingDay", ""), day);
        EXPECT_NEAR(sum(statement["TradRecord"], "CloseProfit"), figure("CloseProfit"), cent) << "平仓盈亏";
        EXPECT_NEAR(sum(statement["TradRecord"], "Commission"), figure("Commission"), cent) << "手续费";

        std::map<std::pair<std::string, std::string>, std::pair<int, int>> opened; // before the day, on it
        for (const auto& detail : statement["InvPstDetail"]) {
            SCOPED_TRACE(detail.dump());
            const auto instrument = detail["InstrumentID"].get<std::string>();
            const auto date = detail["OpenDate"].get<std::string>();
            ASSERT_LE(date, day) << "opened after the day";
            const bool longs = detail["Direction"] == "0";
            const double cost = detail["OpenPrice"].get<double>() * detail["Volume"].get<double>()
                                * instruments[instrument]["VolumeMultiple"].get<double>();
            EXPECT_NEAR(detail["Margin"].get<double>(), valued(detail, "Volume", longs, cost).second, cent);
            auto& lots = opened[{instrument, longs ? "2" : "3"}];
            (date < day ? lots.first : lots.second) += detail["Volume"].get<int>();
        }
        for (const auto& position : statement["InvPst"]) {
            SCOPED_TRACE(position.dump());
            const auto [profit, margin] =
                valued(position, "Position", position["PosiDirection"] == "2", position["OpenCost"].get<double>());
            EXPECT_NEAR(position["PositionProfit"].get<double>(), profit, cent);
            EXPECT_NEAR(position["UseMargin"].get<double>(), margin, cent);
            const auto lots =
                opened[{position["InstrumentID"].get<std::string>(), position["PosiDirection"].get<std::string>()}];
            EXPECT_EQ(position["YdPosition"], lots.first) << "opened before the day";
            EXPECT_EQ(position["TodayPosition"], lots.second) << "opened on the day";
            EXPECT_EQ(position["Position"], lots.first + lots.second);
            if (lots.second == 0) {
                EXPECT_EQ(position.value("PositionDate", ""), "2") << "历史持仓, not 今日持仓";
                EXPECT_EQ(position["Commission"].get<double>(), 0) << "no commission of the day without a trade";
            }
        }
        ExpectItAddsUp(statement, cent);
        EXPECT_DOUBLE_EQ(figure("PreMargin"), line.CurrMargin) << "the settlement line's";
    }
    EXPECT_EQ(stated.count("100001"), 1u);
    EXPECT_EQ(stated.count("800001"), 1u);
}

// The demo's books, as the desk asks for them, played on the day it runs
// and on days months later (a Monday, a Saturday, a Sunday): every figure
// comes from the same trades, transfers and orders.
// - The last settled day is the weekday before the day played, and every
//   trade lies on a weekday of the four weeks before it, or on the day.
// - Each account's funds carry its own trades and transfers of the day
//   (nothing for an account that does not trade) over the closing balance
//   of its last settlement, also after closes from the desk.
// - Each account's positions are the lots of its last statement with the
//   day's trades: today's lots those opened today less the closes of them
//   (平今, and other closes beyond the earlier lots); a position of earlier
//   lots only reads 历史持仓.
// - Each order has traded, lot for lot, what its status says, and each of
//   the day's trades belongs to an order.
// - Every account has a statement for every weekday of the month that adds
//   up, chains to the day before and holds the day before's lots with the
//   day's trades; the day played and a weekend day have none.
class DemoBooks : public ScenarioTest, public ::testing::WithParamInterface<const char*>
{
protected:
    using Lots = std::map<std::pair<std::string, std::string>, std::pair<int, int>>; // earlier, today's

    // The lots after a day's trades (in the order they were made) over the
    // lots held before it, all earlier then: an open adds to the day's lots;
    // a 平今 takes the day's, any other close the earlier lots first.
    static Lots Traded(const Lots& before, const std::vector<nlohmann::json>& trades)
    {
        Lots lots;
        for (const auto& [position, held] : before)
            lots[position] = {held.first + held.second, 0};
        for (const auto& trade : trades) {
            SCOPED_TRACE(trade.dump());
            const bool opens = trade["OffsetFlag"] == "0";
            const bool buy = trade["Direction"] == "0";
            auto& [earlier, today] = lots[{trade["InstrumentID"].get<std::string>(), buy == opens ? "2" : "3"}];
            int volume = trade["Volume"].get<int>();
            if (opens) {
                today += volume;
                continue;
            }
            if (trade["OffsetFlag"] != "3") {
                const int taken = std::min(earlier, volume);
                earlier -= taken;
                volume -= taken;
            }
            EXPECT_LE(volume, today) << "a close of more lots than held";
            today -= volume;
        }
        for (auto held = lots.begin(); held != lots.end();)
            held = held->second.first + held->second.second > 0 ? std::next(held) : lots.erase(held);
        return lots;
    }

    static Lots HeldIn(const nlohmann::json& statement)
    {
        Lots lots;
        for (const auto& position : statement["InvPst"]) {
            EXPECT_EQ(position.value("PositionDate", ""), position["TodayPosition"] > 0 ? "1" : "2") << position.dump();
            lots[{position["InstrumentID"].get<std::string>(), position["PosiDirection"].get<std::string>()}] = {
                position["YdPosition"].get<int>(), position["TodayPosition"].get<int>()};
        }
        return lots;
    }

};

TEST_P(DemoBooks, EveryFigureComesFromTheSameTradesTransfersAndOrders)
{
    const std::string played = *GetParam() ? GetParam() : Today("%Y%m%d");
    SCOPED_TRACE("played on " + played);
    // The checks hold after the pushes as before them: the fills come first.
    PlayTheDemo(played, true);
    ASSERT_FALSE(HasFatalFailure());
    constexpr double cent = 0.01;
    const auto sum = [](const std::vector<nlohmann::json>& rows, const char* field) {
        double total = 0;
        for (const auto& row : rows)
            total += row[field].get<double>();
        return total;
    };
    const long last = WeekdayBefore(DayNumber(played));
    std::vector<std::string> month;
    for (long day = last; month.size() < 20; day = WeekdayBefore(day))
        month.insert(month.begin(), DayText(day));
    std::string weekend = DayText(last - 1);
    for (long day = last - 1; !Weekend(day); --day)
        weekend = DayText(day - 1);

    // Two closes from the desk first: one beyond a position's earlier lots,
    // one of all of another's lots of today.
    impl->SetReturnValueWait(10000);
    const std::pair<char, std::function<int(int earlier, int today)>> closes[] = {
        {'1', [](int earlier, int) { return earlier + 1; }},
        {'3', [](int, int today) { return today; }},
    };
    size_t closed = 0;
    for (const auto& position : demo["positions"]) {
        const int today = position["TodayPosition"];
        const int earlier = position["Position"].get<int>() - today;
        if (closed == std::size(closes) || today == 0 || earlier == 0)
            continue;
        const auto& [offset, lots] = closes[closed++];
        InputOrder order{};
        std::strcpy(order.InvestorID, position["InvestorID"].get<std::string>().c_str());
        std::strcpy(order.InstrumentID, position["InstrumentID"].get<std::string>().c_str());
        order.Direction = position["PosiDirection"] == "2" ? '1' : '0';
        order.CombOffsetFlag[0] = offset;
        order.VolumeTotalOriginal = lots(earlier, today);
        ASSERT_EQ(api->reqInputOrder(order, 2), 0);
    }
    ASSERT_EQ(closed, std::size(closes));
    ASSERT_TRUE(spi.WaitForCount("onRtnTrad", closed));
    spi.Clear();

    // The books as the desk reads them: funds, positions, settlement lines
    // and orders, and the trade and transfer histories of the month.
    for (const auto& [account, place] : demoAccounts) {
        AskFunds(account.c_str(), 3);
        AskPositions(account.c_str(), 4);
        Settlement_Data asked{};
        std::strcpy(asked.InvestorID, account.c_str());
        ASSERT_EQ(api->reqSettlementData(asked, 5), 0);
    }
    CThostFtdcQryOrderField everyOrder{};
    ASSERT_EQ(api->reqQryOrder(everyOrder, 6), 0);
    ASSERT_TRUE(spi.WaitForCount("onQryTradingAccount", demoAccounts.size()));
    ASSERT_TRUE(spi.WaitForCount("onSettlementData", demoAccounts.size()));
    ASSERT_TRUE(spi.WaitForCount("onSubscribeInvestorPosition", demo["positions"].size()));
    ASSERT_TRUE(spi.WaitForCount("onRspQryOrder", demo["orders"].size() + closed)) << "each close adds its order";
    std::map<std::string, TradingAccount> funds;
    std::map<std::string, Settlement_Data> lines;
    std::map<std::string, std::vector<InvestorPosition>> positions;
    std::map<std::string, std::vector<CThostFtdcOrderField>> orders;
    for (const auto& call : CallsOf(spi, "onQryTradingAccount"))
        funds[call.marker] = call.Record<TradingAccount>();
    for (const auto& call : CallsOf(spi, "onSettlementData"))
        lines[call.marker] = call.Record<Settlement_Data>();
    for (const auto& call : CallsOf(spi, "onSubscribeInvestorPosition")) {
        const auto position = call.Record<InvestorPosition>();
        positions[position.InvestorID].push_back(position);
    }
    for (const auto& call : CallsOf(spi, "onRspQryOrder")) {
        const auto order = call.Record<CThostFtdcOrderField>();
        orders[order.InvestorID].push_back(order);
    }
    // The main account: the one without a parent.
    const auto top = std::find_if(demoAccounts.begin(), demoAccounts.end(),
                                  [](const auto& account) { return account.second.rfind(' ', 0) == 0; });
    ASSERT_NE(top, demoAccounts.end());
    const std::string root = top->first;
    std::map<std::pair<std::string, std::string>, std::vector<nlohmann::json>> trades, transfers; // account, day
    for (const auto& trade : Ask(9530, root, month.front(), played)) {
        const std::string day = trade["TradingDay"];
        EXPECT_TRUE(day == played || std::binary_search(month.begin(), month.end(), day)) << trade.dump();
        EXPECT_EQ(trade["TradeDate"], day);
        trades[{trade["InvestorID"], day}].push_back(trade);
    }
    for (const auto& transfer : Ask(9529, root, month.front(), played + "235959")) {
        const std::string day = transfer["TradingDay"];
        EXPECT_TRUE(day == played || std::binary_search(month.begin(), month.end(), day)) << transfer.dump();
        std::string inserted = transfer["InsertDT"].get<std::string>().substr(0, 10);
        inserted.erase(std::remove(inserted.begin(), inserted.end(), '-'), inserted.end());
        EXPECT_EQ(inserted, day);
        transfers[{transfer["AccountID"], day}].push_back(transfer);
    }
    ASSERT_FALSE(trades.empty());

    size_t tradedToday = 0;
    for (const auto& [account, place] : demoAccounts) {
        SCOPED_TRACE(account);
        ASSERT_EQ(funds.count(account), 1u);
        ASSERT_EQ(lines.count(account), 1u);
        const TradingAccount& money = funds[account];
        EXPECT_EQ(std::string(lines[account].TradingDay), month.back()) << "last settled the weekday before";
        EXPECT_DOUBLE_EQ(money.PreBalance, lines[account].Balance);

        // Funds: today's own trades and transfers.
        const auto& todays = trades[{account, played}];
        const auto& moved = transfers[{account, played}];
        tradedToday += todays.size();
        EXPECT_NEAR(money.CloseProfit, sum(todays, "CloseProfit"), cent) << "平仓盈亏";
        EXPECT_NEAR(money.Commission, sum(todays, "Commission"), cent) << "手续费";
        double in = 0;
        double out = 0;
        for (const auto& transfer : moved)
            (transfer["TradeAmount"].get<double>() < 0 ? out : in) += std::abs(transfer["TradeAmount"].get<double>());
        EXPECT_NEAR(money.Deposit, in, cent) << "入金";
        EXPECT_NEAR(money.Withdraw, out, cent) << "出金";

        // Statements: every weekday of the month, chained.
        nlohmann::json before;
        Lots held;
        for (const std::string& day : month) {
            SCOPED_TRACE(day);
            const nlohmann::json statement = Ask(9527, account, day, day);
            ASSERT_EQ(statement["Settlement"].size(), 1u) << "a statement for every weekday";
            const nlohmann::json& line = statement["Settlement"][0];
            const auto figure = [&](const char* field) { return line[field].get<double>(); };
            EXPECT_EQ(line["TradingDay"], day);
            const auto& traded = trades[{account, day}];
            const auto& transferred = transfers[{account, day}];
            EXPECT_EQ(statement["TradRecord"].size(), traded.size());
            EXPECT_EQ(statement["TransTrading"].size(), transferred.size());
            EXPECT_NEAR(sum(traded, "CloseProfit"), figure("CloseProfit"), cent) << "平仓盈亏";
            EXPECT_NEAR(sum(traded, "Commission"), figure("Commission"), cent) << "手续费";
            double dayIn = 0;
            double dayOut = 0;
            for (const auto& transfer : transferred)
                (transfer["TradeAmount"].get<double>() < 0 ? dayOut : dayIn) +=
                    std::abs(transfer["TradeAmount"].get<double>());
            EXPECT_NEAR(figure("Deposit"), dayIn, cent) << "入金";
            EXPECT_NEAR(figure("Withdraw"), dayOut, cent) << "出金";
            ExpectItAddsUp(statement, cent);
            const Lots now = HeldIn(statement);
            int detailed = 0;
            for (const auto& detail : statement["InvPstDetail"])
                detailed += detail["Volume"].get<int>();
            int summed = 0;
            for (const auto& [position, lots] : now)
                summed += lots.first + lots.second;
            EXPECT_EQ(detailed, summed) << "持仓明细 against 持仓汇总";
            if (!before.is_null()) {
                EXPECT_DOUBLE_EQ(figure("PreBalance"), before["Settlement"][0]["Balance"].get<double>())
                    << "昨日结存 is the day before's 当日结存";
                EXPECT_EQ(now, Traded(held, traded)) << "the day before's lots with the day's trades";
            } else {
                EXPECT_EQ(now, Traded(Lots(), traded)) << "the month starts without positions";
            }
            before = statement;
            held = now;
        }
        EXPECT_DOUBLE_EQ(before["Settlement"][0]["Balance"].get<double>(), lines[account].Balance);
        for (const std::string& day : {played, weekend})
            EXPECT_TRUE(Ask(9527, account, day, day)["Settlement"].empty()) << day << " has no statement";

        // Positions: the last statement's lots with today's trades.
        const Lots expected = Traded(held, todays);
        Lots shown;
        for (const auto& position : positions[account]) {
            EXPECT_EQ(position.PositionDate, position.TodayPosition > 0 ? '1' : '2') << position.InstrumentID;
            // A position closed whole comes back at zero.
            if (position.Position > 0)
                shown[{position.InstrumentID, std::string(1, position.PosiDirection)}] = {
                    position.Position - position.TodayPosition, position.TodayPosition};
        }
        EXPECT_EQ(shown, expected) << "positions: (instrument, side) -> (earlier, today's lots)";

        // Orders: what each has traded today, lot for lot.
        std::map<std::string, int> byOrder;
        for (const auto& trade : todays) {
            SCOPED_TRACE(trade.dump());
            const auto order = std::find_if(orders[account].begin(), orders[account].end(), [&](const auto& o) {
                return trade.value("OrderLocalID", "") == o.OrderLocalID;
            });
            ASSERT_NE(order, orders[account].end()) << "a trade of today without its order";
            EXPECT_EQ(trade["InstrumentID"], std::string(order->InstrumentID));
            EXPECT_EQ(trade["Direction"], std::string(1, order->Direction));
            EXPECT_EQ(trade["OffsetFlag"], std::string(order->CombOffsetFlag));
            byOrder[order->OrderLocalID] += trade["Volume"].get<int>();
        }
        for (const auto& order : orders[account]) {
            SCOPED_TRACE(std::string(order.OrderLocalID) + " status " + order.OrderStatus);
            const int traded = byOrder[order.OrderLocalID];
            switch (order.OrderStatus) {
            case '0': EXPECT_EQ(traded, order.VolumeTotalOriginal); break;
            case '1': EXPECT_TRUE(traded > 0 && traded < order.VolumeTotalOriginal) << traded; break;
            case '3': EXPECT_EQ(traded, 0); break;
            default: EXPECT_LT(traded, order.VolumeTotalOriginal); break;
            }
        }
    }
    EXPECT_GT(tradedToday, 0u) << "the desk trades today";
}

// The day it runs, and days months later: a Monday, a Saturday, a Sunday.
INSTANTIATE_TEST_SUITE_P(PlayedOn, DemoBooks, ::testing::Values("", "20270503", "20270508", "20270509"));

// Today's rows lie before the moment the demo starts, in their order, at
// any time of day: every order, trade and transfer of today, and the default
// ranges of the histories (yesterday at this time until now) show them all.
class DemoStart : public ScenarioTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DemoStart, TodaysRowsLieBeforeItInTheirOrderAndTheDefaultRangesShowThemAll)
{
    const std::string start = GetParam();
    const std::string played = "20270503";
    scenario.SetStartTime(start);
    PlayTheDemo(played);
    ASSERT_FALSE(HasFatalFailure());
    const std::string made = DayOfTheFile();
    const auto dashed = [](const std::string& day) {
        return day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
    };
    const std::string begin = dashed(DayText(DayNumber(played) - 1)) + " " + start;
    const std::string end = dashed(played) + " " + start;
    const auto timeOf = [](const nlohmann::json& row, const char* field) {
        const std::string text = row[field];
        return text.size() > 8 ? text.substr(11, 8) : text; // "2027-05-03T08:00:00"
    };
    const struct {
        int bzNo;
        const char* time;
    } histories[] = {{9530, "TradeTime"}, {9529, "InsertDT"}};
    for (const auto& history : histories) {
        SCOPED_TRACE(history.bzNo);
        std::vector<std::string> inFile;
        for (const auto& row : demo["history"][std::to_string(history.bzNo)])
            if (row["TradingDay"] == made)
                inFile.push_back(timeOf(row, history.time));
        ASSERT_FALSE(inFile.empty());
        ASSERT_TRUE(std::is_sorted(inFile.begin(), inFile.end())) << "the file lists them in their order";
        std::vector<std::string> shown;
        for (const auto& row : Ask(history.bzNo, "100001", begin, end))
            if (row["TradingDay"] == played)
                shown.push_back(timeOf(row, history.time));
        EXPECT_EQ(shown.size(), inFile.size()) << "today's rows within " << begin << " to " << end;
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "in their order";
        for (const std::string& time : shown)
            EXPECT_LT(time, start);
    }

    spi.Clear();
    CThostFtdcQryOrderField everyOrder{};
    ASSERT_EQ(api->reqQryOrder(everyOrder, 7), 0);
    ASSERT_TRUE(spi.WaitForCount("onRspQryOrder", demo["orders"].size()));
    std::map<std::pair<std::string, std::string>, std::string> inserted; // (account, local number) -> time
    for (const auto& call : CallsOf(spi, "onRspQryOrder")) {
        const auto order = call.Record<CThostFtdcOrderField>();
        inserted[{order.InvestorID, order.OrderLocalID}] = order.InsertTime;
    }
    std::vector<std::pair<std::string, std::string>> orders; // the file's time, the time shown
    for (const auto& order : demo["orders"]) {
        SCOPED_TRACE(order.dump());
        const std::pair<std::string, std::string> key = {order["InvestorID"], order["OrderLocalID"]};
        ASSERT_EQ(inserted.count(key), 1u);
        orders.emplace_back(order["InsertTime"], inserted[key]);
        EXPECT_LT(orders.back().second, start);
    }
    std::sort(orders.begin(), orders.end());
    for (size_t i = 1; i < orders.size(); ++i)
        EXPECT_LE(orders[i - 1].second, orders[i].second) << orders[i].first << " in its order";
}

INSTANTIATE_TEST_SUITE_P(StartedAt, DemoStart, ::testing::Values("00:30:00", "09:05:00", "16:00:00"));

// Soon after the login the exchange fills 800005's waiting order (IF2503,
// sell to open): booked as the server books a fill, the order reads filled,
// the trade is in today's history with its order's local number, a price
// near the market and its commission, and the position and the funds carry
// it, pushed and answered alike.
TEST_F(ScenarioTest, TheDemosFillIsBookedAsATradeWithItsPositionAndFunds)
{
    PlayTheDemo(std::string(), true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(demo["fills"].size(), 1u);
    const std::string account = demo["fills"][0]["InvestorID"];
    const std::string local = demo["fills"][0]["OrderLocalID"];
    const auto order = std::find_if(demo["orders"].begin(), demo["orders"].end(), [&](const nlohmann::json& o) {
        return o["InvestorID"] == account && o["OrderLocalID"] == local;
    });
    ASSERT_NE(order, demo["orders"].end());
    ASSERT_EQ((*order)["OrderStatus"], "3") << "waiting in the file";
    const std::string id = (*order)["InstrumentID"];
    const int volume = (*order)["VolumeTotalOriginal"];
    const bool sells = (*order)["Direction"] == "1";
    ASSERT_EQ((*order)["CombOffsetFlag"], "0") << "an open";
    double multiple = 0;
    double ratio = 0;
    for (const auto& instrument : demo["history"]["9531"])
        if (instrument["InstrumentID"] == id) {
            multiple = instrument["VolumeMultiple"];
            ratio = instrument["ShortMarginRatio"];
        }
    ASSERT_GT(multiple, 0);
    const double market = demo["market"]["stream"]["prices"][id]["base"];
    constexpr double cent = 0.01;

    // Pushed: the order filled, the trade, the position and the funds.
    const auto pushed = [&](const char* name) {
        std::vector<RecordingSpi::Call> found;
        for (const auto& call : fillPushes)
            if (call.name == name)
                found.push_back(call);
        return found;
    };
    ASSERT_EQ(pushed("onRtnOrder").size(), 1u);
    const auto filled = pushed("onRtnOrder")[0].Record<CThostFtdcOrderField>();
    EXPECT_EQ(std::string(filled.OrderLocalID), local);
    EXPECT_EQ(filled.OrderStatus, '0');
    ASSERT_EQ(pushed("onRtnTrad").size(), 1u);
    EXPECT_EQ(pushed("onRtnTrad")[0].marker, account);
    ASSERT_EQ(pushed("onSubscribeInvestorPosition").size(), 1u);
    const auto position = pushed("onSubscribeInvestorPosition")[0].Record<InvestorPosition>();
    ASSERT_EQ(pushed("onQryTradingAccount").size(), 1u);
    const auto funds = pushed("onQryTradingAccount")[0].Record<TradingAccount>();
    EXPECT_EQ(std::string(funds.AccountID), account);

    // The trade of today, whole.
    const std::string today = DayOfTheFile();
    std::vector<nlohmann::json> trades;
    for (const auto& trade : Ask(9530, account, today, today))
        if (trade.value("OrderLocalID", "") == local)
            trades.push_back(trade);
    ASSERT_EQ(trades.size(), 1u) << "one trade of the order";
    const nlohmann::json& trade = trades[0];
    EXPECT_EQ(trade["InvestorID"], account);
    EXPECT_EQ(trade["InstrumentID"], id);
    EXPECT_EQ(trade["TradingDay"], today);
    EXPECT_EQ(trade["Direction"], (*order)["Direction"]);
    EXPECT_EQ(trade["OffsetFlag"], "0");
    EXPECT_EQ(trade["Volume"], volume);
    const double price = trade["Price"];
    EXPECT_NEAR(price, market, market * 0.01) << "near the market";
    EXPECT_NEAR(trade["Commission"].get<double>(), 3.2 * volume, cent);
    EXPECT_EQ(trade["CloseProfit"].get<double>(), 0);

    // The position: the order's lots, opened today, valued where the market starts.
    for (const auto& row : demo["positions"])
        ASSERT_FALSE(row["InvestorID"] == account && row["InstrumentID"] == id && row["PosiDirection"] == "3")
            << "no such position before the fill";
    EXPECT_EQ(std::string(position.InstrumentID), id);
    EXPECT_EQ(position.PosiDirection, sells ? '3' : '2');
    EXPECT_EQ(position.Position, volume);
    EXPECT_EQ(position.TodayPosition, volume);
    EXPECT_EQ(position.PositionDate, '1');
    EXPECT_NEAR(position.PositionCost, price * multiple * volume, cent);
    const double margin = market * multiple * volume * ratio;
    const double profit = (price - market) * multiple * volume; // a short gains as the price falls
    EXPECT_NEAR(position.UseMargin, margin, cent);
    EXPECT_NEAR(position.PositionProfit, profit, cent);
    EXPECT_NEAR(position.Commission, 3.2 * volume, cent);

    // The funds: the commission, the margin and the position profit.
    const auto before = std::find_if(demo["funds"].begin(), demo["funds"].end(),
                                     [&](const nlohmann::json& f) { return f["AccountID"] == account; });
    ASSERT_NE(before, demo["funds"].end());
    const auto was = [&](const char* field) { return (*before)[field].get<double>(); };
    EXPECT_NEAR(funds.Commission, was("Commission") + 3.2 * volume, cent);
    EXPECT_NEAR(funds.CurrMargin, was("CurrMargin") + margin, cent);
    EXPECT_NEAR(funds.PositionProfit, was("PositionProfit") + profit, cent);
    EXPECT_NEAR(funds.Available, was("Available") + profit - 3.2 * volume - margin, cent);
    EXPECT_DOUBLE_EQ(funds.PreBalance, was("PreBalance"));
    EXPECT_GT(funds.Available, 0) << "within the client's money";

    // Answered as pushed.
    spi.Clear();
    AskFunds(account.c_str(), 3);
    AskPositions(account.c_str(), 4);
    CThostFtdcQryOrderField asked{};
    std::strcpy(asked.InvestorID, account.c_str());
    ASSERT_EQ(api->reqQryOrder(asked, 5), 0);
    ASSERT_TRUE(spi.WaitForCount("onQryTradingAccount", 1));
    EXPECT_EQ(CallsOf(spi, "onQryTradingAccount")[0].bytes, pushed("onQryTradingAccount")[0].bytes);
    size_t positions = 0;
    for (const auto& row : demo["positions"])
        positions += row["InvestorID"] == account;
    ASSERT_TRUE(spi.WaitForCount("onSubscribeInvestorPosition", positions + 1));
    const auto answered = CallsOf(spi, "onSubscribeInvestorPosition");
    EXPECT_TRUE(std::any_of(answered.begin(), answered.end(), [&](const RecordingSpi::Call& call) {
        return call.bytes == pushed("onSubscribeInvestorPosition")[0].bytes;
    }));
    size_t orders = 0;
    for (const auto& row : demo["orders"])
        orders += row["InvestorID"] == account;
    ASSERT_TRUE(spi.WaitForCount("onRspQryOrder", orders));
    const auto listed = CallsOf(spi, "onRspQryOrder");
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const RecordingSpi::Call& call) {
        const auto row = call.Record<CThostFtdcOrderField>();
        return std::string(row.OrderLocalID) == local && row.OrderStatus == '0';
    })) << "answered filled";
}

// A fill books a close as a force close does and an open into the position
// of its side, each at its limit without a market front, in the order due.
TEST_F(ScenarioTest, AFillBooksACloseAndAnOpenIntoThePositionTradesAndFunds)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "positions": [{"InvestorID": "8001", "InstrumentID": "rb2505", "PosiDirection": "2", "Position": 3,
                       "TodayPosition": 0, "PositionCost": 103500.0, "UseMargin": 12420.0, "PositionProfit": 0.0}],
        "funds": [{"AccountID": "8001", "PreBalance": 100000.0, "CurrMargin": 12420.0, "Available": 87580.0}],
        "orders": [{"InvestorID": "8001", "InstrumentID": "rb2505", "Direction": "1", "CombOffsetFlag": "1",
                    "LimitPrice": 3460.0, "VolumeTotalOriginal": 2, "OrderLocalID": "000001", "OrderStatus": "3"},
                   {"InvestorID": "8001", "InstrumentID": "rb2505", "Direction": "0", "CombOffsetFlag": "0",
                    "LimitPrice": 3440.0, "VolumeTotalOriginal": 1, "OrderLocalID": "000002", "OrderStatus": "3"}],
        "history": {"9530": [],
                    "9531": [{"InstrumentID": "rb2505", "VolumeMultiple": 10, "LongMarginRatio": 0.12,
                              "ShortMarginRatio": 0.12}]},
        "fills": [{"afterMs": 0, "InvestorID": "8001", "OrderLocalID": "000001"},
                  {"afterMs": 0, "InvestorID": "8001", "OrderLocalID": "000002"}]
    })");
    for (const char* push : {"onRtnOrder", "onSubscribeInvestorPosition", "onRtnTrad", "onQryTradingAccount"})
        ASSERT_TRUE(spi.WaitForCount(push, 2)) << push;
    const auto positions = CallsOf(spi, "onSubscribeInvestorPosition");
    std::vector<int> held;
    for (const auto& call : positions)
        held.push_back(call.Record<InvestorPosition>().Position);
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<int>{1, 2})) << "3 less the 2 closed, then 1 opened";
    for (const auto& call : CallsOf(spi, "onRtnOrder"))
        EXPECT_EQ(call.detail, "0") << "filled";

    spi.Clear();
    AskFunds("8001", 3);
    AskPositions("8001", 4);
    ASSERT_TRUE(spi.WaitForCount("onQryTradingAccount", 1));
    ASSERT_TRUE(spi.WaitForCount("onSubscribeInvestorPosition", 1));
    const auto funds = CallsOf(spi, "onQryTradingAccount")[0].Record<TradingAccount>();
    EXPECT_NEAR(funds.CloseProfit, (3460 - 3450) * 10 * 2, 0.005);
    EXPECT_NEAR(funds.Commission, 3.2 * 3, 0.005);
    EXPECT_NEAR(funds.CurrMargin, 12420 - 8280 + 4128, 0.005) << "two thirds released, one lot at 3440 taken";
    EXPECT_NEAR(funds.Available, 87580 + 200 - 6.4 + 8280 - 3.2 - 4128, 0.005);
    const auto position = CallsOf(spi, "onSubscribeInvestorPosition")[0].Record<InvestorPosition>();
    EXPECT_EQ(position.Position, 2);
    EXPECT_EQ(position.TodayPosition, 1);
    EXPECT_NEAR(position.PositionCost, 34500 + 34400, 0.005);

    const nlohmann::json trades = Ask(9530, "8001", "", "");
    ASSERT_EQ(trades.size(), 2u);
    const std::tuple<const char*, const char*, const char*, double, int, double> expected[] = {
        {"000001", "1", "1", 3460, 2, 200},
        {"000002", "0", "0", 3440, 1, 0},
    };
    for (size_t i = 0; i < trades.size(); ++i) {
        const auto& [local, direction, offset, price, volume, profit] = expected[i];
        SCOPED_TRACE(local);
        EXPECT_EQ(trades[i]["OrderLocalID"], local);
        EXPECT_EQ(trades[i]["Direction"], direction);
        EXPECT_EQ(trades[i]["OffsetFlag"], offset);
        EXPECT_EQ(trades[i]["Price"].get<double>(), price);
        EXPECT_EQ(trades[i]["Volume"], volume);
        EXPECT_NEAR(trades[i]["CloseProfit"].get<double>(), profit, 0.005);
        EXPECT_NEAR(trades[i]["Commission"].get<double>(), 3.2 * volume, 0.005);
    }
}

// Every price and amount of the demo is written with its fraction (5912.0),
// as a server that sends decimals writes it: the desk shows a number sent
// whole as it stands, which would put "5912" beside "793.00".
TEST(DemoFile, WritesEveryPriceAndAmountWithItsFraction)
{
    std::ifstream file(TOLLEN_DEMO_SCENARIO);
    const auto demo = nlohmann::json::parse(file);
    const std::set<std::string> whole = {"Volume",       "Position",   "TodayPosition", "YdPosition",
                                         "VolumeTotalOriginal", "VolumeMultiple", "IsTrading", "SequenceNo",
                                         "SettlementID", "FrontID",    "SessionID",     "MsgLevel",
                                         "SendFlag",     "BanOpenType", "Time",         "opCode",
                                         "detail",       "ID",         "Level",         "afterMs"};
    std::vector<std::string> written;
    size_t fractions = 0;
    const std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& value,
                                                                                    const std::string& where) {
        if (value.is_array()) {
            for (size_t i = 0; i < value.size(); ++i)
                walk(value[i], where + "[" + std::to_string(i) + "]");
        } else if (value.is_object()) {
            for (const auto& [key, item] : value.items()) {
                if (item.is_number() && !whole.count(key)) {
                    fractions += item.is_number_float();
                    if (!item.is_number_float())
                        written.push_back(where + "." + key + " = " + item.dump());
                } else {
                    walk(item, where + "." + key);
                }
            }
        }
    };
    for (const char* section : {"accounts", "funds", "positions", "settlements", "orders", "bans", "history", "fills"})
        walk(demo[section], section);
    for (const auto& push : demo["pushes"])
        walk(push["fields"], "pushes");
    EXPECT_GT(fractions, 1000u);
    EXPECT_TRUE(written.empty()) << written.size() << " written whole, the first: " << written.front();
}

// Each client's positions fit its money: most hold 10% to 80% of their
// equity as margin (风险度); a few, those the alerts and the server ban name,
// hold more than they have, none beyond a few hundred percent, and only
// they have negative available money (可用资金). Kept: 800001's long copper
// position of at least 4 lots and the client ban of 800006.
TEST(DemoFile, ClientsHoldWhatTheirMoneyCarries)
{
    std::ifstream file(TOLLEN_DEMO_SCENARIO);
    const auto demo = nlohmann::json::parse(file);
    std::set<std::string> parents;
    for (const auto& account : demo["accounts"])
        parents.insert(account["ParentAcctID"].get<std::string>());
    std::set<std::string> over;
    size_t clients = 0;
    for (const auto& funds : demo["funds"]) {
        const std::string account = funds["AccountID"];
        if (parents.count(account))
            continue;
        SCOPED_TRACE(account);
        ++clients;
        const auto field = [&](const char* key) { return funds[key].get<double>(); };
        const double equity = field("PositionProfit") + field("PreBalance") + field("CloseProfit")
                              - field("Commission") + field("Deposit") - field("Withdraw");
        ASSERT_GT(equity, 0);
        const double risk = field("CurrMargin") / equity * 100;
        if (risk > 100) {
            over.insert(account);
            EXPECT_LE(risk, 400);
            EXPECT_LT(field("Available"), 0);
        } else {
            EXPECT_GE(risk, 10);
            EXPECT_LE(risk, 80);
            EXPECT_GE(field("Available"), 0);
        }
    }
    EXPECT_GT(clients, 40u);
    EXPECT_GE(over.size(), 1u);
    EXPECT_LE(over.size() * 6, clients) << "a few";
    for (const auto& ban : demo["bans"])
        if (ban["BanOpenType"] == 0) {
            EXPECT_EQ(over.count(ban["AcctID"].get<std::string>()), 1u) << "the server ban names " << ban["AcctID"];
        }
    for (const auto& push : demo["pushes"])
        if (push["fields"].contains("AccountID")) {
            EXPECT_EQ(over.count(push["fields"]["AccountID"].get<std::string>()), 1u)
                << "the alert names " << push["fields"]["AccountID"];
        }

    int copper = 0;
    for (const auto& position : demo["positions"])
        if (position["InvestorID"] == "800001" && position["InstrumentID"] == "cu2503" && position["PosiDirection"] == "2")
            copper += position["Position"].get<int>();
    EXPECT_GE(copper, 4);
    EXPECT_TRUE(std::any_of(demo["bans"].begin(), demo["bans"].end(), [](const nlohmann::json& ban) {
        return ban["AcctID"] == "800006" && ban["BanOpenType"] == 1;
    }));
}

// The desk takes an account's level from its id path: the parts less 3, so
// a main account's path has three. The demo's paths run down the tree, each
// its parent's and its own id, so every account is at the level of its
// place: the main account 0, the agents 1, the branches under them 2, their
// clients 3.
TEST_F(ScenarioTest, TheDemosPathsGiveEachAccountTheLevelOfItsPlace)
{
    PlayTheDemo();
    std::map<std::string, std::pair<std::string, std::string>> tree; // id -> parent, path
    for (const auto& [account, place] : demoAccounts)
        tree[account] = {place.substr(0, place.find(' ')), place.substr(place.find(' ') + 1)};
    const auto level = [](const std::string& path) {
        int parts = 0;
        std::size_t from = 0;
        for (std::size_t at = 0; at <= path.size(); ++at)
            if (at == path.size() || path[at] == '|') {
                parts += at > from;
                from = at + 1;
            }
        return parts - 3;
    };
    const struct {
        const char* account;
        const char* parent;
        int level;
    } cases[] = {
        {"100001", "", 0},
        {"200001", "100001", 1},
        {"200003", "100001", 1},
        {"300001", "200001", 2},
        {"300005", "200002", 2},
        {"800001", "300001", 3},
        {"800047", "300002", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        ASSERT_EQ(tree.count(c.account), 1u);
        EXPECT_EQ(tree[c.account].first, c.parent);
        EXPECT_EQ(level(tree[c.account].second), c.level) << tree[c.account].second;
    }
    for (const auto& [account, place] : tree) {
        SCOPED_TRACE(account + " " + place.second);
        const auto& [parent, path] = place;
        const std::string own = "|" + account;
        ASSERT_GE(path.size(), own.size());
        EXPECT_EQ(path.substr(path.size() - own.size()), own) << "the path ends with the account";
        if (parent.empty())
            EXPECT_EQ(level(path), 0) << "a main account";
        else
            EXPECT_EQ(path, tree[parent].second + own) << "the parent's path and the account";
    }
}

TEST_F(ScenarioTest, HistoryAnswersKeepTheAskedAccountsSubtreeAndRange)
{
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "filtersHistory": true,
        "accounts": [{"AcctID": "8001", "BIDS": "8001"}, {"AcctID": "8002", "ParentAcctID": "8001", "BIDS": "8001|8002"},
                     {"AcctID": "8004", "ParentAcctID": "8002", "BIDS": "8001|8002|8004"},
                     {"AcctID": "8003", "BIDS": "8003"}],
        "history": {
            "9530": [{"InvestorID": "8002", "TradingDay": "20261110"}, {"InvestorID": "8002", "TradingDay": "20261115"},
                     {"InvestorID": "8004", "TradingDay": "20261116"}, {"InvestorID": "8003", "TradingDay": "20261115"},
                     {"InvestorID": "8001", "TradingDay": "20261120"}],
            "9529": [{"AccountID": "8004", "InsertDT": "2026-11-15T08:00:00"},
                     {"AccountID": "8004", "InsertDT": "2026-11-15T18:00:00"}],
            "9527": {"Settlement": [{"InvestorID": "8001", "TradingDay": "20261115"},
                                    {"InvestorID": "8002", "TradingDay": "20261115"},
                                    {"InvestorID": "8002", "TradingDay": "20261116"}],
                     "TradRecord": [{"InvestorID": "8002", "TradingDay": "20261115"},
                                    {"InvestorID": "8004", "TradingDay": "20261115"}]},
            "9531": [{"InstrumentID": "rb2501"}]
        }
    })");
    const struct {
        int bzNo;
        const char* account;
        const char* range;
        const char* kept;
    } cases[] = {
        {9530, "8002", R"({"begin":"2026-11-12","end":"2026-11-16"})",
         R"([{"InvestorID":"8002","TradingDay":"20261115"},{"InvestorID":"8004","TradingDay":"20261116"}])"},
        {9530, "8001", R"({"begin":"2026-11-10","end":"2026-11-10"})",
         R"([{"InvestorID":"8002","TradingDay":"20261110"}])"},
        {9530, "8003", R"({"begin":"2026-12-01","end":"2026-12-13"})", "[]"},
        {9529, "8001", R"({"begin":"2026-11-15 00:00:00","end":"2026-11-15 12:00:00"})",
         R"([{"AccountID":"8004","InsertDT":"2026-11-15T08:00:00"}])"},
        {9527, "8002", R"({"begin":"20261115","end":"20261115"})",
         R"({"Settlement":[{"InvestorID":"8002","TradingDay":"20261115"}],)"
         R"("TradRecord":[{"InvestorID":"8002","TradingDay":"20261115"}]})"},
        {9531, "8003", R"({"begin":"","end":""})", R"([{"InstrumentID":"rb2501"}])"},
    };
    int id = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bzNo) + " " + c.account + " " + c.range);
        spi.Clear();
        ReqBZDataInfo query;
        query.reqNo = ++id;
        query.bzNo = c.bzNo;
        query.account = c.account;
        query.jsonData = c.range;
        ASSERT_EQ(api->reqBZData(query, id), 0);
        ASSERT_TRUE(spi.WaitForCount("onBZData", 1));
        EXPECT_EQ(nlohmann::json::parse(CallsOf(spi, "onBZData")[0].detail), nlohmann::json::parse(c.kept));
    }
}

// A history ask whose range holds no text where a date goes is a bad ask:
// answered empty with a log line, and the server answers the next ask.
TEST_F(ScenarioTest, AHistoryAskWithARangeOfNoTextIsAnsweredEmpty)
{
    KeepLog();
    Play(R"({
        "users": [{"user": "risk01", "password": "pw"}],
        "filtersHistory": true,
        "statementsFromLedger": true,
        "accounts": [{"AcctID": "8001", "BIDS": "8001"}],
        "settlements": [{"InvestorID": "8001", "TradingDay": "20261115", "Balance": 7}],
        "history": {"9530": [{"InvestorID": "8001", "TradingDay": "20261115"}]}
    })");
    const std::string emptyStatement =
        R"({"Settlement":[],"TransTrading":[],"TradRecord":[],"InvPstDetail":[],"InvPst":[]})";
    const struct {
        int bzNo;
        const char* range;
        std::string answer; // empty: the rows kept, not checked here
        bool bad;
    } cases[] = {
        {9530, R"({"begin":20261115,"end":"20261115"})", "[]", true},
        {9530, R"({"begin":"20261115","end":20261115})", "[]", true},
        {9530, R"({"begin":"20261115","end":"20261115"})", R"([{"InvestorID":"8001","TradingDay":"20261115"}])", false},
        {9527, R"({"begin":20261115,"end":20261115})", emptyStatement, true},
        {9527, R"({"begin":null,"end":"20261115"})", emptyStatement, true},
        {9527, R"({"begin":"20261115","end":"20261115"})", std::string(), false},
    };
    int id = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bzNo) + " " + c.range);
        spi.Clear();
        TakeLog();
        ReqBZDataInfo query;
        query.reqNo = ++id;
        query.bzNo = c.bzNo;
        query.account = "8001";
        query.jsonData = c.range;
        ASSERT_EQ(api->reqBZData(query, id), 0);
        ASSERT_TRUE(spi.WaitForCount("onBZData", 1));
        const nlohmann::json answer = nlohmann::json::parse(CallsOf(spi, "onBZData")[0].detail);
        if (!c.answer.empty())
            EXPECT_EQ(answer, nlohmann::json::parse(c.answer));
        else
            EXPECT_EQ(answer["Settlement"].size(), 1u) << answer.dump();
        const std::vector<std::string> lines = TakeLog();
        const auto told = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("history ask " + std::to_string(c.bzNo) + " answered empty") != std::string::npos;
        });
        EXPECT_EQ(told, c.bad ? 1 : 0);
    }
}

} // namespace
