// One tick for each of 5,000 instruments revalues 100,000 positions held by
// 10,000 accounts (10 each, 20 holders per instrument), through the cache and
// the formulas as the market-data feed calls them.

#include "FieldCopy.h"
#include "TradingFormulas.h"
#include "VBZData.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

constexpr int kInstruments = 5000;
constexpr int kAccounts = 10000;
constexpr int kPerAccount = 10;
constexpr int kPositions = kAccounts * kPerAccount;

QByteArray instrumentId(int i)
{
    return QByteArray("in") + QByteArray::number(i).rightJustified(4, '0');
}

QByteArray accountId(int k)
{
    return QByteArray("8") + QByteArray::number(k).rightJustified(7, '0');
}

CThostFtdcDepthMarketDataField tickFor(int i, double lastPrice)
{
    CThostFtdcDepthMarketDataField tick{};
    copyToField(tick.InstrumentID, instrumentId(i).toStdString(), FieldUse::Identifier, "InstrumentID");
    tick.LastPrice = lastPrice;
    tick.BidPrice1 = lastPrice - 0.2;
    tick.AskPrice1 = lastPrice + 0.2;
    return tick;
}

// Account k holds instruments (10k + j) mod 5000, j = 0..9: every instrument
// ends up with 20 holders.
void fill(VBZData& data)
{
    for (int i = 0; i < kInstruments; ++i) {
        CThostFtdcInstrumentField instrument{};
        copyToField(instrument.InstrumentID, instrumentId(i).toStdString(), FieldUse::Identifier, "InstrumentID");
        instrument.VolumeMultiple = 10;
        instrument.PriceTick = 0.2;
        data.setInstrument(instrument);
        data.setDepthMarketData(tickFor(i, 3000 + i % 100));
    }
    for (int k = 0; k < kAccounts; ++k) {
        for (int j = 0; j < kPerAccount; ++j) {
            InvPstRecord position{};
            copyToField(position.InvestorID, accountId(k).toStdString(), FieldUse::Identifier, "InvestorID");
            copyToField(position.InstrumentID, instrumentId((k * kPerAccount + j) % kInstruments).toStdString(),
                        FieldUse::Identifier, "InstrumentID");
            position.PosiDirection = (k + j) % 2 ? '2' : '3';
            position.Position = 1 + (k + j) % 7;
            position.PositionCost = position.Position * 10 * 2990.0;
            position.OpenCost = position.Position * 10 * 2980.0;
            position.UseMargin = position.PositionCost * 0.1;
            position.Commission = 3;
            data.setPosition(position);
        }
    }
}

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
