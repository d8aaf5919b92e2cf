// The README's try-out: the test risk server program with the demo scenario,
// and the probe logging in to it. Server texts reach the terminal as UTF-8,
// the exit code says whether a link came up, and the server logs every
// request.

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

} // namespace
