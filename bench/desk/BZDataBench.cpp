// One tick for each of 5,000 instruments revalues 100,000 positions held by
// 10,000 accounts (10 each, 20 holders per instrument), through the cache and
// the formulas as the market-data feed calls them; then the same positions
// held by fewer, larger accounts.

#include "FieldCopy.h"
#include "PositionBook.h"
#include "TradingFormulas.h"
#include "VBZData.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace PositionBook;

namespace {

// The feed's work for one instrument: the callback thread reads the id once
// and stores the tick, the delayed task reads the newest tick and the
// instrument and revalues.
int onTick(VBZData& data, const CThostFtdcDepthMarketDataField& arrived)
{
    const QString id = fieldText(arrived.InstrumentID);
    data.setDepthMarketData(id, arrived);
    CThostFtdcDepthMarketDataField tick{};
    CThostFtdcInstrumentField instrument{};
    if (!data.getDepthMarketData(id, tick) || !data.getInstrument(id, instrument))
        return 0;
    int marked = 0;
    for (const AccountMarks& account : data.markInstrument(id, tick, instrument))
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

// A 20,000-tick burst (four ticks for each of the 5,000 instruments) over the
// same 100,000 positions split 10, 100 and 1,000 to an account, all three in
// each iteration: the cost of a tick should follow its instrument's holdings,
// not the size of the holders' books. ratio_1000_to_10 compares the two ends
// measured in the same run.
void BM_TickBurstByBookSize(benchmark::State& state)
{
    constexpr int kShapes = 3;
    constexpr int kPerAccountOf[kShapes] = {10, 100, 1000};
    constexpr int kPasses = 4;
    std::unique_ptr<VBZData> books[kShapes];
    for (int shape = 0; shape < kShapes; ++shape) {
        books[shape] = std::make_unique<VBZData>();
        fill(*books[shape], kPerAccountOf[shape]);
    }
    std::vector<CThostFtdcDepthMarketDataField> ticks;
    for (int i = 0; i < kInstruments; ++i)
        ticks.push_back(tickFor(i, 3100 + i % 50));
    double seconds[kShapes] = {0, 0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int shape = 0; shape < kShapes; ++shape) {
            const auto start = std::chrono::steady_clock::now();
            int marked = 0;
            for (int pass = 0; pass < kPasses; ++pass, ++round) {
                for (auto& tick : ticks) {
                    tick.LastPrice += (round % 2) ? 0.2 : -0.2;
                    marked += onTick(*books[shape], tick);
                }
            }
            seconds[shape] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (marked != kPasses * kPositions)
                state.SkipWithError("not every position was revalued");
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    for (int shape = 0; shape < kShapes; ++shape)
        state.counters["ms_" + std::to_string(kPerAccountOf[shape])] = seconds[shape] / iterations * 1000;
    state.counters["ratio_1000_to_10"] = seconds[0] > 0 ? seconds[2] / seconds[0] : 0;
    state.counters["ratio_100_to_10"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
}
BENCHMARK(BM_TickBurstByBookSize)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
// ticks), measured by the allocator, before and after every instrument has
// ticked once.
void BM_CacheMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto data = std::make_unique<VBZData>();
        fill(*data);
        const std::size_t after = mallinfo2().uordblks;
        // Each instrument ticked once: the ticks' layout of the holdings.
        for (int i = 0; i < kInstruments; ++i)
            onTick(*data, tickFor(i, 3100));
        const std::size_t ticked = mallinfo2().uordblks;
        state.counters["MiB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["bytes_per_position"] = static_cast<double>(after - before) / kPositions;
        state.counters["MiB_ticked"] = static_cast<double>(ticked - before) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_CacheMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
