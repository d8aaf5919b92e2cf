// The README's try-out of the risk session: the test risk server program
// plays the demo desk day, and the headless probe logs in through the
// request facade and prints what reaches the GUI thread.

#include "ServerProgramFixture.h"

namespace {

// The password travels only through the environment variable in the shell command; ten seconds
// give the server time to play the day before the probe quits.
CommandRun RiskProbe(const std::string& password, const std::string& address)
{
    return RunCommand("TOLLEN_PROBE_PASSWORD='" + password + "' '" TOLLEN_RISK_PROBE
                      "' --user risk01 --account 100001 --seconds 10 " + address);
}

// The probe prefixes each line with its elapsed time and a space and ends it with a newline, so
// matching both ends finds whole lines: "position 100001 rb2505 2 4" will not match a line ending
// in "40".
bool Has(const std::string& output, const std::string& line)
{
    return output.find(" " + line + "\n") != std::string::npos;
}

TEST_F(ServerProgram, TheRiskProbeLogsInAndTracesTheDemoDesk)
{
    // Exit code 0 is only reachable when the probe saw the successful login line.
    const CommandRun run = RiskProbe("pw01", m_Address);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {
             "progress 5 正在创建API接口...",
             "progress 40 正在获取资金账号...",
             "login 0 登录成功",
             "user risk01 type=0 online=1",
             "account 100003 王五 op=0 parent=100002 BIDS=100001|100002|100003",
             "account 100001 张三(主) op=1 parent= BIDS=100001",
             "funds 100002 800000.00",
             "position 100001 rb2505 2 40",
             "position 100004 m2505 3 15",
             "ban 100003 type=1",
             "risk ID=2 account=100002 item=风控用户强平 details=保证金不足，已发起强平",
             "trade 100001",
             "cash 100004",
             "order 100001 rb2505 status=0",
             "settlement 100001 20261211",
         })
        EXPECT_TRUE(Has(run.output, line)) << line << "\n" << run.output;
    // reqNo differs between runs, so only the fixed start of the line is matched.
    EXPECT_NE(run.output.find(" instruments bzNo=9531 reqNo="), std::string::npos);
    EXPECT_NE(run.output.find("\"InstrumentName\":\"螺纹钢2505\""), std::string::npos);

    const std::string log = ReadFile(m_Log);
    // The settlement request comes from --account making 100001 current; the second check requires
    // the password text to appear nowhere in the log.
    EXPECT_NE(log.find(": reqSettlementData RequestID="), std::string::npos) << "the current account's settlement";
    EXPECT_EQ(log.find("pw01"), std::string::npos) << "no password in the log";
}

TEST_F(ServerProgram, TheRiskProbeReportsARefusedLogin)
{
    const CommandRun run = RiskProbe("wrong", m_Address);
    // A refused login gives exit code 1, apart from the 2 given for a wrong command line.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "login 1 用户名或密码错误")) << run.output;
}

} // namespace
