// The README's try-out: the test risk server program with the demo scenario,
// and the probe logging in to it. Server texts reach the terminal as UTF-8,
// the exit code says whether a link came up, and the server logs every
// request. The server program takes only a real day for the one it plays.

#include "ServerProgramFixture.h"

namespace {

CommandRun Probe(const std::string& password, const std::string& address, int seconds = 2)
{
    return RunCommand("TOLLEN_PROBE_PASSWORD='" + password + "' '" TOLLEN_PROBE "' --user risk01 --seconds "
                      + std::to_string(seconds) + " " + address);
}

TEST_F(ServerProgram, TheProbeLogsInAndReadsThePushesInUtf8)
{
    const CommandRun run = Probe("pw01", m_Address, 6);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("onLoginKunoRiskServ requestID=1 ID=0 Msg=正确 risk01"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("onSubscribeChildAcct requestID=0 ID=0 Msg=正确 100001"), std::string::npos);
    EXPECT_NE(run.output.find("onSubscribeRiskInfo requestID=0 ID=0"), std::string::npos);

    const std::string log = ReadFile(m_Log);
    EXPECT_NE(log.find(": reqLoginKunoRiskServ RequestID=1 "), std::string::npos) << log;
    EXPECT_NE(log.find("login of \"risk01\" on connection 1 accepted, session demo-1"), std::string::npos);
    EXPECT_NE(log.find(": ReqShareUserState RequestID="), std::string::npos)
        << "requests the scenario does not answer are logged by name too";
    EXPECT_EQ(log.find("pw01"), std::string::npos) << "no password in the log";
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(market front on tcp://127\.0\.0\.1:\d+)")))
        << "the demo's market section starts a front";
}

TEST_F(ServerProgram, AWrongPasswordIsRefusedWithTheScenarioText)
{
    const CommandRun run = Probe("wrong", m_Address);
    EXPECT_EQ(run.exitCode, 0) << "a link came up";
    EXPECT_NE(run.output.find("onLoginKunoRiskServ requestID=1 ID=1 Msg=用户名或密码错误"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("onSubscribeRiskInfo"), std::string::npos) << "no pushes without a login";
}

TEST(Probe, ExitsWithOneWhenNoLinkComesUp)
{
    const CommandRun run = Probe("pw01", "127.0.0.1:1");
    EXPECT_EQ(run.exitCode, 1) << run.output;
}

// The day the server plays is TOLLEN_TEST_TODAY as given, YYYYMMDD; any
// other value stops it at the start, saying why.
TEST(TestServerProgram, TakesOnlyADayOfTheCalendarForToday)
{
    char pattern[] = "/tmp/tollen-dated-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    const std::string scenario =
        R"({"datedToRun": true, "settlements": [{"InvestorID": "8001", "TradingDay": "20261211"}]})";
    ASSERT_EQ(::write(fd, scenario.data(), scenario.size()), static_cast<ssize_t>(scenario.size()));
    ::close(fd);
    const auto serve = [&](const std::string& day) {
        return RunCommand("TOLLEN_TEST_TODAY='" + day + "' '" TOLLEN_TEST_SERVER "' --seconds 1 --scenario " + pattern);
    };

    // A Monday: the last settled day becomes the Friday before.
    CommandRun run = serve("20270503");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("dates moved: 20261211 is now 20270430, today 20270503"), std::string::npos)
        << run.output;

    for (const char* day : {"garbage", "2027-05-03", "20270231", "20271301", "2027053", "202705031", "2027050x"}) {
        SCOPED_TRACE(day);
        run = serve(day);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("TOLLEN_TEST_TODAY=\"" + std::string(day) + "\" is no day YYYYMMDD"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("listening on"), std::string::npos) << run.output;
    }
    std::remove(pattern);
}

} // namespace
