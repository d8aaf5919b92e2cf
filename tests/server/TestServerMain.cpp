// tollen_test_server: the test risk server as a program, for trying the
// probe and the desktop program by hand.
//
//   tollen_test_server [--port N] [--scenario FILE] [--seconds N]
//
// Listens on 127.0.0.1 (port 0, the default, takes a free one; the first line
// printed names it), logs every request it receives on the standard output,
// answers logins and sends the timed pushes of the scenario (CTestScenario.h).
// Runs until interrupted (Ctrl-C, SIGTERM) or for the given seconds.

#include "CTestRiskServer.h"
#include "CTestScenario.h"
#include "StringFuns.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include <sys/time.h>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: tollen_test_server [--port N] [--scenario FILE] [--seconds N]\n");
    return 2;
}

bool Number(const char* text, long max, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > max)
        return false;
    out = value;
    return true;
}

// One whole line at a time, with the local time, though several threads log.
void LogLine(const std::string& text)
{
    static std::mutex mutex;
    timeval now{};
    ::gettimeofday(&now, nullptr);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%H:%M:%S", &local);
    std::lock_guard<std::mutex> lock(mutex);
    std::printf("%s.%03ld %s\n", stamp, static_cast<long>(now.tv_usec / 1000), text.c_str());
    std::fflush(stdout);
}

void LogRequest(const ReceivedRequest& request)
{
    const std::string type = request.TypeName.empty() ? "(unknown type " + std::to_string(request.Header.RequestType) + ")"
                                                      : request.TypeName;
    // Session and texts travel in GBK; the body may hold a password, so only its size is shown.
    LogLine("connection " + std::to_string(request.Connection) + ": " + type
            + " RequestID=" + std::to_string(request.Header.RequestID)
            + " Session=" + kuno::risk::GbkToUtf8(request.Header.Session) + " SSL=" + std::to_string(request.Header.SSL)
            + " body=" + std::to_string(request.Body.size()) + " bytes");
}

} // namespace

int main(int argc, char** argv)
{
    long port = 0;
    long seconds = 0;
    std::string scenarioFile;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            if (!Number(argv[++i], 65535, port))
                return Usage();
        } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            if (!Number(argv[++i], 7 * 24 * 3600, seconds))
                return Usage();
        } else if (std::strcmp(argv[i], "--scenario") == 0 && hasValue) {
            scenarioFile = argv[++i];
        } else {
            return Usage();
        }
    }

    // The server goes last: the scenario's pushes write to it until they stop.
    std::unique_ptr<CTestRiskServer> server;
    CTestScenario scenario;
    std::string error;
    if (!scenarioFile.empty() && !scenario.LoadFile(scenarioFile, error)) {
        std::fprintf(stderr, "tollen_test_server: %s\n", error.c_str());
        return 2;
    }

    // Interrupts are waited for below; no thread of the server takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        server = std::make_unique<CTestRiskServer>(static_cast<unsigned short>(port), std::chrono::seconds(seconds));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tollen_test_server: %s\n", e.what());
        return 1;
    }
    server->OnEveryRequest(LogRequest);
    scenario.SetLog(LogLine);
    scenario.Play(*server);
    LogLine("listening on " + server->Address() + ", " + std::to_string(scenario.Users().size()) + " users, "
            + std::to_string(scenario.Pushes().size()) + " pushes");
    const timespec tick{0, 200 * 1000 * 1000};
    while (server->Running()) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGINT || signal == SIGTERM) {
            LogLine("stopping");
            break;
        }
    }
    return 0;
}
