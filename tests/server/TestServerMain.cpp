// tollen_test_server: the test risk server as a program, for trying the
// probe and the desktop program by hand.
//
//   tollen_test_server [--port N] [--scenario FILE] [--seconds N]
//
// Listens on 127.0.0.1 (port 0, the default, takes a free one; the first line
// printed names it), logs every request it receives on the standard output
// (a cancel with its record's bytes in hex, "record=..."),
// answers logins and sends the timed pushes of the scenario (CTestScenario.h).
// A scenario with a "market" section also starts a test market front (the
// second line names its address), points the market login answer at it and
// logs the front's logins and subscriptions.
// Runs until interrupted (Ctrl-C, SIGTERM) or for the given seconds.
// TOLLEN_TEST_TODAY=YYYYMMDD plays the scenario as on that day (a scenario
// dated to the run moves its dates there) instead of today; any other value
// stops the server at the start.

#include "CTestRiskServer.h"
#include "CTestScenario.h"
#include "MarketFrontLog.h"
#include "StringFuns.h"
#include "TestProgram.h"
#include "TradingDays.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using TestProgram::LogLine;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: tollen_test_server [--port N] [--scenario FILE] [--seconds N]\n");
    return 2;
}

// A cancel's record in hex, so that a check can compare it byte by byte.
std::string CancelRecordHex(const ReceivedRequest& request)
{
    kuno::risk::CThostFtdcInputOrderActionField action{};
    if (request.TypeName != "reqOrderAction" || !request.Decode(action))
        return std::string();
    static const char kDigits[] = "0123456789abcdef";
    std::string hex = " record=";
    for (const unsigned char byte : std::string(reinterpret_cast<const char*>(&action), sizeof action)) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// The account a settlement query asks for, so that a check can tell which
// selection sent it.
std::string SettlementInvestor(const ReceivedRequest& request)
{
    kuno::risk::Settlement_Data settlement{};
    if (request.TypeName != "reqSettlementData" || !request.Decode(settlement))
        return std::string();
    return " InvestorID="
           + kuno::risk::GbkToUtf8(std::string(settlement.InvestorID, strnlen(settlement.InvestorID, sizeof settlement.InvestorID)));
}

void LogRequest(const ReceivedRequest& request)
{
    const std::string type = request.TypeName.empty() ? "(unknown type " + std::to_string(request.Header.RequestType) + ")"
                                                      : request.TypeName;
    // Session and texts travel in GBK; the body may hold a password, so only its size is shown.
    LogLine("connection " + std::to_string(request.Connection) + ": " + type
            + " RequestID=" + std::to_string(request.Header.RequestID)
            + " Session=" + kuno::risk::GbkToUtf8(request.Header.Session) + " SSL=" + std::to_string(request.Header.SSL)
            + " body=" + std::to_string(request.Body.size()) + " bytes" + CancelRecordHex(request)
            + SettlementInvestor(request));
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

    // The server goes last: the scenario's pushes write to it until they stop.
    std::unique_ptr<CTestRiskServer> server;
    CTestScenario scenario;
    std::string error;
    if (!scenarioFile.empty() && !scenario.LoadFile(scenarioFile, error)) {
        std::fprintf(stderr, "tollen_test_server: %s\n", error.c_str());
        return 2;
    }

    // A day mistyped would leave the scenario on other dates than the ones asked for.
    if (const char* day = std::getenv("TOLLEN_TEST_TODAY"); day && *day) {
        if (!IsDayText(day)) {
            std::fprintf(stderr, "tollen_test_server: TOLLEN_TEST_TODAY=\"%s\" is no day YYYYMMDD\n", day);
            return 2;
        }
        scenario.SetToday(day);
    }

    // Interrupts are waited for below; no thread of the server takes them.
    const sigset_t stopSignals = TestProgram::BlockStopSignals();

    try {
        server = std::make_unique<CTestRiskServer>(static_cast<unsigned short>(port), std::chrono::seconds(seconds));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tollen_test_server: %s\n", e.what());
        return 1;
    }
    server->OnEveryRequest(LogRequest);
    scenario.SetLog(LogLine);
    scenario.Play(*server, std::chrono::seconds(seconds));
    LogLine("listening on " + server->Address() + ", " + std::to_string(scenario.Users().size()) + " users, "
            + std::to_string(scenario.Pushes().size()) + " pushes");
    std::unique_ptr<MarketFrontLog> marketNews;
    if (const CTestMarketFront* front = scenario.MarketFront()) {
        LogLine("market front on " + front->Address());
        marketNews = std::make_unique<MarketFrontLog>(*front, LogLine, "market ");
    }
    while (server->Running()) {
        if (TestProgram::WaitForStopSignal(stopSignals)) {
            LogLine("stopping");
            break;
        }
        if (marketNews)
            marketNews->LogNews();
    }
    return 0;
}
