#pragma once
// The test risk server as a program (tollen_test_server) playing the small
// session scenario (session.json), for tests of the command-line tools that
// talk to it, and a way to run such a tool and read what it printed. Needs TOLLEN_TEST_SERVER and
// TOLLEN_DEMO_SCENARIO, the paths of the program and the scenario.

#include <gtest/gtest.h>

#include <chrono>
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

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CommandRun
{
    int exitCode = -1;
    std::string output;   // standard output and error
};

// Runs a shell command to its end.
inline CommandRun RunCommand(const std::string& command)
{
    CommandRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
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
        const std::regex listening(R"(listening on (127\.0\.0\.1:\d+), 2 users, \d+ pushes)");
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
