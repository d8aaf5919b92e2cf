// tollen_test_market: the test market front as a program, for trying the
// desktop program by hand and for demos.
//
//   tollen_test_market [--port N] [--scenario FILE] [--seconds N]
//
// Listens on 127.0.0.1 (port 0, the default, takes a free one; the first line
// printed names the address to register), logs every login and subscription
// it receives on the standard output (never a password) and plays the
// scenario (CTestMarketScenario.h). Runs until interrupted (Ctrl-C, SIGTERM)
// or for the given seconds.

#include "CTestMarketFront.h"
#include "CTestMarketScenario.h"
#include "MarketFrontLog.h"
#include "TestProgram.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: tollen_test_market [--port N] [--scenario FILE] [--seconds N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    TestProgram::Arguments arguments;
    if (!TestProgram::ReadArguments(argc, argv, arguments))
        return Usage();
    const long port = arguments.port;
    const long seconds = arguments.seconds;
    const std::string& scenarioFile = arguments.scenarioFile;

    CTestMarketScenario scenario;
    if (!scenarioFile.empty()) {
        std::ifstream file(scenarioFile, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        std::string error;
        if (!file || !scenario.LoadText(text.str(), error)) {
            std::fprintf(stderr, "tollen_test_market: %s: %s\n", scenarioFile.c_str(),
                         file ? error.c_str() : "cannot read");
            return 2;
        }
    }

    const sigset_t stopSignals = TestProgram::BlockStopSignals();
    std::unique_ptr<CTestMarketFront> front;
    try {
        front = std::make_unique<CTestMarketFront>(static_cast<unsigned short>(port), std::chrono::seconds(seconds));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tollen_test_market: %s\n", e.what());
        return 1;
    }
    TestProgram::LogLine("listening on " + front->Address());
    scenario.Play(*front);

    MarketFrontLog news(*front, TestProgram::LogLine);
    while (front->Running()) {
        if (TestProgram::WaitForStopSignal(stopSignals)) {
            TestProgram::LogLine("stopping");
            break;
        }
        news.LogNews();
    }
    return 0;
}
