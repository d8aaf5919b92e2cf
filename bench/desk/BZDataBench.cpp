// One tick for each of 5,000 instruments revalues 100,000 positions held by
// 10,000 accounts (10 each, 20 holders per instrument), through the cache and
// the formulas as the market-data feed calls them.

#include "FieldCopy.h"
#include "PositionBook.h"
#include "TradingFormulas.h"
#include "VBZData.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

using namespace PositionBook;

namespace {

// The feed's work for one instrument: the callback thread stores the tick,
// the delayed task reads the newest tick and the instrument and revalues.
int onTick(VBZData& data, const CThostFtdcDepthMarketDataField& arrived)
{
    data.setDepthMarketData(arrived);
    const QString id = fieldText(arrived.InstrumentID);
    CThostFtdcDepthMarketDataField tick{};
    CThostFtdcInstrumentField instrument{};
    if (!data.getDepthMarketData(id, tick) || !data.getInstrument(id, instrument))
        return 0;
    int marked = 0;
    for (const AccountMarks& account : data.markInstrument(tick, instrument))
        marked += account.count;
    return marked;
}

void BM_TickBurst(benchmark::State& state)
{
    auto data = std::make_unique<VBZData>();
    fill(*data);
    std::vector<CThostFtdcDepthMarketDataField> ticks;
    for (int i = 0; i < kInstruments; ++i)
        ticks.push_back(tickFor(i, 3100 + i % 50));
    int round = 0;
    for (auto _ : state) {
        int marked = 0;
        for (auto& tick : ticks) {
            tick.LastPrice += (round % 2) ? 0.2 : -0.2;
            marked += onTick(*data, tick);
        }
        ++round;
        if (marked != kPositions)
            state.SkipWithError("not every position was revalued");
    }
    state.counters["ns_per_position"] =
        benchmark::Counter(kPositions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["positions"] = kPositions;
}
BENCHMARK(BM_TickBurst)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The callback thread's share alone: one tick stored.
void BM_StoreTick(benchmark::State& state)
{
    VBZData data;
    std::vector<CThostFtdcDepthMarketDataField> ticks;
    for (int i = 0; i < kInstruments; ++i)
        ticks.push_back(tickFor(i, 3000));
    std::size_t next = 0;
    for (auto _ : state) {
        data.setDepthMarketData(ticks[next]);
        next = (next + 1) % ticks.size();
    }
}
BENCHMARK(BM_StoreTick);

// The cache's heap for 100,000 positions (with 5,000 instruments and their
// ticks), measured by the allocator.
void BM_CacheMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto data = std::make_unique<VBZData>();
        fill(*data);
        const std::size_t after = mallinfo2().uordblks;
        state.counters["MiB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["bytes_per_position"] = static_cast<double>(after - before) / kPositions;
    }
}
BENCHMARK(BM_CacheMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
