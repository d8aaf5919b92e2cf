// The scenarios the test risk server plays: logins answered from the user
// list, timed pushes to the connections that logged in, and files that are
// not scenarios refused with the place of the fault.

#include "ApiFixture.h"
#include "CTestScenario.h"
#include "ErrorTableEnvironment.h"

#include <string>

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

} // namespace
