// A burst of pushes through the whole risk session: the test risk server
// writes 10,000 account pushes and 100,000 position records, the link library
// decodes them on its receive workers, VBZRiskRsp logs each, keeps the
// positions in the cache and queues its signals, and the GUI thread's event
// loop delivers every signal.
//
// items_per_second counts records; burst_s is the slowest burst from the
// first byte written to the last signal delivered on the GUI thread (target:
// under 2 s), callbacks_s when the last callback of that burst ran on a
// library thread; peak_rss_MB is the process's peak resident memory (with the
// burst's bytes held by the test server). The argument is the info log
// switch: on, as the program starts, or off (target: on costs at most 1.2
// times off in the same run).

#include "CTestRiskServer.h"
#include "KUNORiskApi.h"
#include "MLogMgr.h"
#include "MyZeptApiSpi.h"
#include "VBZRiskRsp.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_duration.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

using namespace kuno::risk;

namespace {

const int kAccounts = 10000;
const int kPositionsPerAccount = 10;
const long kRecords = kAccounts + static_cast<long>(kAccounts) * kPositionsPerAccount;

void makeApplication()
{
    static int argc = 1;
    static char name[] = "bench_RiskSession";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

// The whole burst as the server writes it.
std::string burstBytes()
{
    std::string bytes;
    RiskAcctInfo account;
    InvestorPosition position{};
    position.PosiDirection = '2';
    position.Position = 3;
    const char* const instruments[kPositionsPerAccount] = {"rb2505", "cu2503", "au2506", "m2505",  "ag2506",
                                                           "i2505",  "y2505",  "p2505",  "sc2506", "TA505"};
    for (int a = 0; a < kAccounts; ++a) {
        const std::string id = std::to_string(800000 + a);
        account.AcctID = id;
        account.BIDS = "800000|" + id;
        bytes += CTestRiskServer::EncodeFrame("onSubscribeChildAcct", account, 0, "bench");
        std::strcpy(position.InvestorID, id.c_str());
        for (const char* instrument : instruments) {
            std::strcpy(position.InstrumentID, instrument);
            bytes += CTestRiskServer::EncodeFrame("onSubscribeInvestorPosition", position, 0, "bench");
        }
    }
    return bytes;
}

void BM_PushBurstToTheGuiThread(benchmark::State& state)
{
    makeApplication();
    MLogMgr::instance()->setInfo(state.range(0) != 0);
    CTestRiskServer server;
    VBZRiskRsp rsp;
    QObject receiver;
    long delivered = 0;
    bool connected = false;
    QObject::connect(&rsp, &VBZRiskRsp::onRecvAccountData, &receiver, [&] { ++delivered; });
    QObject::connect(&rsp, &VBZRiskRsp::onRecvInvPstData, &receiver, [&] { ++delivered; });
    QObject::connect(&rsp, &VBZRiskRsp::onChangeConnState, &receiver, [&](bool up) { connected = up; });
    // When the callbacks ran, seen on the library's threads.
    QElapsedTimer clock;
    std::atomic<qint64> lastCallback{0};
    const auto stamp = [&] { lastCallback = clock.nsecsElapsed(); };
    QObject::connect(&rsp, &VBZRiskRsp::onRecvAccountData, &receiver, stamp, Qt::DirectConnection);
    QObject::connect(&rsp, &VBZRiskRsp::onRecvInvPstData, &receiver, stamp, Qt::DirectConnection);

    KUNORiskApi* api = KUNORiskApi::createApi();
    dynamic_cast<MyZeptApiSpi*>(api)->ConnectManager().SetMonitorPeriod(boost::posix_time::milliseconds(20));
    api->registerSpi(&rsp);
    api->registerServers({{server.Address(), "", ""}});
    clock.start();
    const bool started = api->reqStartKunoRiskSevr() == 0;
    while (started && !connected && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!connected) {
        state.SkipWithError("no link to the test server");
        api->release();
        return;
    }

    const std::string bytes = burstBytes();
    // One burst, timed or not: 0 when the records did not all arrive.
    const auto burst = [&]() -> double {
        delivered = 0;
        clock.restart();
        std::thread writer([&] { server.Push({CTestRiskServer::Send(bytes)}); });
        while (delivered < kRecords && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const double seconds = clock.nsecsElapsed() / 1e9;
        writer.join();
        return delivered < kRecords ? 0 : seconds;
    };
    // An untimed burst first: the process's first one pays for its heap and
    // caches, which would count against whichever switch runs first.
    burst();
    double slowest = 0;
    double callbacks = 0;
    for (auto _ : state) {
        const double seconds = burst();
        if (seconds == 0) {
            state.SkipWithError("records lost");
            break;
        }
        if (seconds > slowest) {
            slowest = seconds;
            callbacks = lastCallback / 1e9;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["burst_s"] = slowest;
    state.counters["callbacks_s"] = callbacks;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
    api->release();
}
BENCHMARK(BM_PushBurstToTheGuiThread)->ArgName("info_log")->Arg(1)->Arg(0)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
