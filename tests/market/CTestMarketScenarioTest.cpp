#include "CNetMdApi.h"
#include "CTestMarketScenario.h"
#include "RecordingSpi.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Released
{
    void operator()(CNetMdApi* api) const { api->Release(); }
};

void login(CNetMdApi& api, const char* broker, const char* user, const char* password)
{
    CThostFtdcReqUserLoginField field{};
    std::strcpy(field.BrokerID, broker);
    std::strcpy(field.UserID, user);
    std::strcpy(field.Password, password);
    api.ReqUserLogin(&field, 1);
}

} // namespace

TEST(CTestMarketScenario, WhatIsNotAScenarioIsRefusedWithItsPlace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "scenario: object expected"},
        {R"({"login": {}})", "login: unknown key"},
        {R"({"credentials": {"user": 7}})", "credentials.user: text expected"},
        {R"({"loginAnswer": "maybe"})", "loginAnswer: one of success, error, notLast, silence expected"},
        {R"({"loginError": {"ID": "3"}})", "loginError.ID: integer expected"},
        {R"({"neverConfirm": "IF2506"})", "neverConfirm: array of texts expected"},
        {R"({"stream": {"instruments": ["a"], "perSecond": 0}})", "stream.perSecond: a number above 0 and at most 1000 expected"},
        {R"({"stream": {"rate": 2}})", "stream.rate: unknown key"},
        {"{", "not JSON"},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        CTestMarketScenario scenario;
        std::string error;
        EXPECT_FALSE(scenario.LoadText(json, error));
        EXPECT_EQ(error, expected);
    }
}

TEST(CTestMarketScenario, TheProgramPlaysTheDemoScenario)
{
    // The shell names the program's process id first; it ends by itself
    // after a minute at the latest.
    const std::string command =
        "echo $$; exec " + std::string(TOLLEN_TEST_MARKET) + " --seconds 60 --scenario " TOLLEN_DEMO_SCENARIO;
    FILE* program = ::popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), program), nullptr);
    const pid_t pid = static_cast<pid_t>(std::stol(line));
    ASSERT_NE(std::fgets(line, sizeof(line), program), nullptr);
    const std::string first = line;
    const auto at = first.find("tcp://");
    ASSERT_NE(at, std::string::npos) << first;
    std::string address = first.substr(at, first.find_first_of("\r\n", at) - at);

    RecordingSpi spi;
    std::unique_ptr<CNetMdApi, Released> api(CNetMdApi::create());
    api->RegisterSpi(&spi);
    api->RegisterFront(address.data());
    api->Init();
    ASSERT_TRUE(spi.waitFor("connected"));
    login(*api, "9999", "md01", "wrong");
    EXPECT_TRUE(spi.waitFor("login md01 3:" "\xD3\xC3\xBB\xA7\xC3\xFB\xBB\xF2\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3 1 last"));
    login(*api, "9999", "md01", "md-pw");
    EXPECT_TRUE(spi.waitFor("login md01 0: 1 last"));
    // The stream reaches the connection once it has logged in.
    EXPECT_TRUE(spi.waitUntil([](const auto& texts) {
        return std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("tick ", 0) == 0; }) >= 4;
    }));
    api.reset();
    ::kill(pid, SIGTERM);
    std::string output;
    while (std::fgets(line, sizeof(line), program) != nullptr)
        output += line;
    EXPECT_EQ(::pclose(program), 0);
    EXPECT_NE(output.find("connection 1: login broker=9999 user=md01 RequestID=1"), std::string::npos) << output;
    EXPECT_EQ(output.find("md-pw"), std::string::npos) << output;
    EXPECT_EQ(output.substr(output.size() - 9), "stopping\n") << output;
}
