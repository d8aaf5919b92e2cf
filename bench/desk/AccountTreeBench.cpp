// The account tree of a large broker: 10,000 account pushes over three levels
// (100 main accounts, 900 agents, 9,000 clients) in a shuffled order, so that
// most children arrive before their parents and wait to be adopted; then one
// modify (an id change) in the full tree. Targets: the build under 1 s, one
// modify under 5 ms.

#include "RiskAccount.h"
#include "VAccountView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<RiskAccount> pushes()
{
    std::vector<RiskAccount> all;
    const auto add = [&](const QString& key, const QString& parent, const QString& bids) {
        RiskAccount account;
        account.key = key;
        account.AcctID = key;
        account.AcctName = QStringLiteral("名称") + key;
        account.ParentAcctID = parent;
        account.BIDS = bids;
        all.push_back(account);
    };
    for (int m = 0; m < 100; ++m) {
        const QString main = QStringLiteral("m%1").arg(m);
        add(main, QString(), main);
        for (int a = 0; a < 9; ++a) {
            const QString agent = QStringLiteral("%1a%2").arg(main).arg(a);
            add(agent, main, main + '|' + agent);
            for (int c = 0; c < 10; ++c) {
                const QString client = QStringLiteral("%1c%2").arg(agent).arg(c);
                add(client, agent, main + '|' + agent + '|' + client);
            }
        }
    }
    std::shuffle(all.begin(), all.end(), std::mt19937(20261212));
    return all;
}

void BM_BuildTree(benchmark::State& state)
{
    const std::vector<RiskAccount> all = pushes();
    for (auto _ : state) {
        VAccountView view;
        for (const RiskAccount& account : all)
            view.doRecvAccountData(account);
        benchmark::DoNotOptimize(view.accounts().size());
        state.PauseTiming();
        view.clearAccounts();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ModifyInFullTree(benchmark::State& state)
{
    VAccountView view;
    for (const RiskAccount& account : pushes())
        view.doRecvAccountData(account);
    RiskAccount change;
    change.opCode = 1;
    change.BIDS = QStringLiteral("m50|m50a4");
    bool renamed = false;
    for (auto _ : state) {
        // An agent's id changes back and forth: its ten clients follow.
        renamed = !renamed;
        change.key = renamed ? QStringLiteral("m50a4x") : QStringLiteral("m50a4");
        change.AcctName = change.key;
        view.doRecvAccountData(change);
    }
}
BENCHMARK(BM_ModifyInFullTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
