// Log throughput: lines per second with several writers at once, and the time
// a caller spends inside outInfo. Lines go to "../log" beside this program.
#include "KULogManager.h"
#include "MLogMgr.h"

#include <benchmark/benchmark.h>

static void BM_OutInfo(benchmark::State& state)
{
    MLogMgr* log = MLogMgr::instance();
    const QString text = QStringLiteral("风控消息 account 8001 position IF2104 profit -1234.50");
    const QString file = QStringLiteral(__FILE__);
    const QString func = QStringLiteral("BM_OutInfo");
    for (auto _ : state)
        log->outInfo(text, file, func, __LINE__);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        KULogManager::instance()->flush();
}
BENCHMARK(BM_OutInfo)->Threads(1)->Threads(4)->UseRealTime();

static void BM_OutDebugSwitchedOff(benchmark::State& state)
{
    MLogMgr* log = MLogMgr::instance();
    log->setDebug(false);
    const QString text = QStringLiteral("not written");
    for (auto _ : state)
        log->outDebug(text, QString(), QString(), __LINE__);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutDebugSwitchedOff);
