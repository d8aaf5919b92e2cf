// The README's try-out: the test risk server program with the demo scenario,
// and the probe logging in to it. Server texts reach the terminal as UTF-8,
// the exit code says whether a link came up, and the server logs every
// request.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProbeRun
{
    int exitCode = -1;
    std::string output;
};

ProbeRun Probe(const std::string& password, const std::string& address, int seconds = 2)
{
    const std::string command = "TOLLEN_PROBE_PASSWORD='" + password + "' '" TOLLEN_PROBE "' --user risk01 --seconds "
                                + std::to_string(seconds) + " " + address + " 2>&1";
    ProbeRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t count; pipe && (count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        run.output.append(buffer, count);
    const int status = pipe ? ::pclose(pipe) : -1;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class ServerProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tollen-server-log-XXXXXX";
        const int fd = ::mkstemp(pattern);
        ASSERT_GE(fd, 0);
        m_Log = pattern;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
        const char* argv[] = {TOLLEN_TEST_SERVER, "--scenario", TOLLEN_DEMO_SCENARIO, "--seconds", "60", nullptr};
        ASSERT_EQ(::posix_spawn(&m_Pid, TOLLEN_TEST_SERVER, &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fd);
        const std::regex listening(R"(listening on (127\.0\.0\.1:\d+), 2 users, 2 pushes)");
        for (int i = 0; i < 200 && m_Address.empty(); ++i) {
            std::smatch found;
            const std::string log = ReadFile(m_Log);
            if (std::regex_search(log, found, listening))
                m_Address = found[1];
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_FALSE(m_Address.empty()) << ReadFile(m_Log);
    }
    void TearDown() override
    {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            int status = 0;
            ::waitpid(m_Pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM ends the server cleanly";
        }
        if (!m_Log.empty())
            std::remove(m_Log.c_str());
    }

    pid_t m_Pid = -1;
    std::string m_Log;
    std::string m_Address;
};

TEST_F(ServerProgram, TheProbeLogsInAndReadsThePushesInUtf8)
{
    const ProbeRun run = Probe("pw01", m_Address, 3);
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
}

TEST_F(ServerProgram, AWrongPasswordIsRefusedWithTheScenarioText)
{
    const ProbeRun run = Probe("wrong", m_Address);
    EXPECT_EQ(run.exitCode, 0) << "a link came up";
    EXPECT_NE(run.output.find("onLoginKunoRiskServ requestID=1 ID=1 Msg=用户名或密码错误"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("onSubscribeRiskInfo"), std::string::npos) << "no pushes without a login";
}

TEST(Probe, ExitsWithOneWhenNoLinkComesUp)
{
    const ProbeRun run = Probe("pw01", "127.0.0.1:1");
    EXPECT_EQ(run.exitCode, 1) << run.output;
}

} // namespace
