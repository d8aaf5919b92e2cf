// The main window with the panels that exist so far, shown offscreen at its
// size: a burst of settlement answers through VBZRiskRsp's callback (queued
// from a library-like thread to the GUI thread), then one repaint of the
// window, which refreshes the visible rows of the docks in front; and one
// selection change as the accounts panel signals it, with each panel's share.
//
// refresh_ms is one repaint of the whole window after the burst (target:
// under 16 ms); burst_ms is the time from the first callback to the last
// signal delivered. The docks without their panel yet are empty panels, so
// these figures grow as the panels land.

#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VMainForm.h"
#include "VSettlementView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <thread>

using namespace kuno::risk;

namespace {

const int kAccounts = 10000;

struct Desk
{
    Desk()
    {
        // Header-state files go to ../config of a folder of our own.
        QDir(folder.path()).mkpath("bin");
        QDir(folder.path()).mkpath("config");
        QDir::setCurrent(folder.path() + "/bin");
        VDispatcher::instance()->setBZRiskRsp(&rsp);
        form = new VMainForm;
        form->loadSysData();
        form->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    QTemporaryDir folder;
    VBZRiskRsp rsp;
    VMainForm* form = nullptr;
};

Desk& desk()
{
    static int argc = 1;
    static char name[] = "bench_MainForm";
    static char* argv[] = {name, nullptr};
    static bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)offscreen;
    static QApplication app(argc, argv);
    static Desk instance;
    return instance;
}

Settlement_Data settlementOf(int account)
{
    Settlement_Data data{};
    std::snprintf(data.InvestorID, sizeof data.InvestorID, "%d", 800000 + account);
    std::memcpy(data.TradingDay, "20261211", 9);
    data.PreBalance = 1000000.0 + account;
    data.Balance = 1000500.25 + account;
    data.Equity = 1001000.5;
    return data;
}

void BM_BurstThenRefresh(benchmark::State& state)
{
    Desk& d = desk();
    const RspInfo ok{};
    double slowestBurst = 0, slowestRefresh = 0;
    for (auto _ : state) {
        QElapsedTimer burst;
        burst.start();
        std::thread library([&] {
            for (int a = 0; a < kAccounts; ++a)
                d.rsp.onSettlementData(settlementOf(a), ok, a);
        });
        library.join();
        QApplication::processEvents();
        const double burstMs = burst.nsecsElapsed() / 1e6;

        QElapsedTimer refresh;
        refresh.start();
        d.form->repaint();
        const double refreshMs = refresh.nsecsElapsed() / 1e6;
        state.SetIterationTime((burstMs + refreshMs) / 1000.0);
        slowestBurst = std::max(slowestBurst, burstMs);
        slowestRefresh = std::max(slowestRefresh, refreshMs);
    }
    state.counters["burst_ms"] = slowestBurst;
    state.counters["refresh_ms"] = slowestRefresh;
    state.SetItemsProcessed(state.iterations() * kAccounts);
}
BENCHMARK(BM_BurstThenRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The selection change the accounts panel signals to the panels that
// follow it, then the repaint that shows the result.
void BM_SelectionChange(benchmark::State& state)
{
    Desk& d = desk();
    VSettlementView* settlement = d.form->settlementView();
    double settlementNs = 0, repaintNs = 0;
    int account = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        settlement->doCurrentAccountChange(QString::number(800000 + (account++ % kAccounts)));
        settlementNs += clock.nsecsElapsed();
        clock.restart();
        d.form->repaint();
        repaintNs += clock.nsecsElapsed();
    }
    const double total = settlementNs + repaintNs;
    state.counters["settlement_share"] = total > 0 ? settlementNs / total : 0;
    state.counters["repaint_share"] = total > 0 ? repaintNs / total : 0;
    state.counters["change_ms"] = total / 1e6 / std::max<benchmark::IterationCount>(1, state.iterations());
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
