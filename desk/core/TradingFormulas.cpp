#include "TradingFormulas.h"

#include "FieldCopy.h"
#include "VBZData.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// A last price at or below this is no price.
constexpr double kNoLastPrice = 1e-7;
// Limit and best prices above this are no prices.
constexpr double kPriceCeiling = 99999999999.0;

// How a quote says "no value": the largest double either way, infinity,
// NaN, or anything else whose size is at or past the ceiling.
bool isNoValue(double price)
{
    return !(std::fabs(price) < kPriceCeiling);
}

double perUnit(double cost, const kuno::risk::InvestorPosition& position, const CThostFtdcInstrumentField& instrument)
{
    const int multiple = instrument.VolumeMultiple;
    const int volume = position.Position;
    if (multiple == 0 || volume == 0)
        return 0;
    return cost / multiple / volume;
}

double signedFor(const kuno::risk::InvestorPosition& position, double value)
{
    return position.PosiDirection == '3' ? 0 - value : value;
}

// The last price, or `fallBack` when the tick has none.
double markPrice(TickLastPrice last, double fallBack)
{
    return last.value() <= kNoLastPrice ? fallBack : last.value();
}

double floatProfitOf(const kuno::risk::InvestorPosition& position, TickLastPrice last,
                     const CThostFtdcInstrumentField& instrument)
{
    const double open = avgOpenPrice(position, instrument);
    const double price = markPrice(last, open);
    return signedFor(position, ((price - open) * instrument.VolumeMultiple) * position.Position);
}

double marketValueOf(const kuno::risk::InvestorPosition& position, const CThostFtdcInstrumentField& instrument,
                     TickLastPrice last)
{
    const double price =
        std::fabs(last.value()) < kNoLastPrice ? avgPositionPrice(position, instrument) : last.value();
    // The lot count in 64 bits: a large multiplier times a large volume
    // overflows 32.
    const std::int64_t lots = static_cast<std::int64_t>(instrument.VolumeMultiple) * position.Position;
    return price * static_cast<double>(lots);
}

double tickOf(const CThostFtdcDepthMarketDataField& tick)
{
    CThostFtdcInstrumentField instrument{};
    g_pBZData->getInstrument(fieldText(tick.InstrumentID), instrument);
    return instrument.PriceTick;
}

// Above 0, finite and below the ceiling: anything else is a quote's "no value".
bool isRealPrice(double price)
{
    return price > 0 && !isNoValue(price);
}

// The close-price rule for one side: the limit when it is a price; past the
// ceiling the best price of the side, else of the other side; with no limit
// the best price moved 100 ticks through the market. A best price that is no
// price gives 0: a tick without quotes must not become 100 ticks off nothing.
double closePrice(const CThostFtdcDepthMarketDataField& tick, double limit, double best, double other,
                  double tickSign)
{
    double price = 0;
    if (limit > 0 && limit < kPriceCeiling) {
        price = limit;
    } else if (limit > kPriceCeiling) {
        const double start = best < kPriceCeiling ? best : best > kPriceCeiling ? other : 0;
        price = isRealPrice(start) ? start : 0;
    } else if (limit == 0) {
        price = isRealPrice(best) ? best + tickSign * tickOf(tick) * 100 : 0;
    }
    // DBL_MAX (the quote's "no value"), infinity or NaN never become a price.
    return price < kPriceCeiling ? price : 0;
}

} // namespace

double lastPriceOf(const CThostFtdcDepthMarketDataField& tick)
{
    return isNoValue(tick.LastPrice) ? 0 : tick.LastPrice;
}

double avgOpenPrice(const kuno::risk::InvestorPosition& position, const CThostFtdcInstrumentField& instrument)
{
    return perUnit(position.OpenCost, position, instrument);
}

double avgOpenPrice(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument)
{
    return perUnit(position.OpenCost, position, instrument);
}

double avgPositionPrice(const kuno::risk::InvestorPosition& position, const CThostFtdcInstrumentField& instrument)
{
    return perUnit(position.PositionCost, position, instrument);
}

double avgPositionPrice(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument)
{
    return perUnit(position.PositionCost, position, instrument);
}

double positionProfit(const InvPstRecord& position, const CThostFtdcDepthMarketDataField& tick,
                      const CThostFtdcInstrumentField& instrument)
{
    return positionProfit(position, TickLastPrice(tick), instrument);
}

double positionProfit(const InvPstRecord& position, TickLastPrice last, const CThostFtdcInstrumentField& instrument)
{
    const double price = markPrice(last, avgOpenPrice(position, instrument));
    const double held = avgPositionPrice(position, instrument);
    return signedFor(position, ((price - held) * instrument.VolumeMultiple) * position.Position);
}

double floatProfit(const InvPstRecord& position, const CThostFtdcDepthMarketDataField& tick,
                   const CThostFtdcInstrumentField& instrument)
{
    return floatProfitOf(position, TickLastPrice(tick), instrument);
}

double floatProfit(const InvPstRecord& position, TickLastPrice last, const CThostFtdcInstrumentField& instrument)
{
    return floatProfitOf(position, last, instrument);
}

double floatProfit(const kuno::risk::InvestorPosition& position, const CThostFtdcDepthMarketDataField& tick,
                   const CThostFtdcInstrumentField& instrument)
{
    return floatProfitOf(position, TickLastPrice(tick), instrument);
}

double marketValue(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument,
                   const CThostFtdcDepthMarketDataField& tick)
{
    return marketValueOf(position, instrument, TickLastPrice(tick));
}

double marketValue(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument, TickLastPrice last)
{
    return marketValueOf(position, instrument, last);
}

double marketValue(const kuno::risk::InvestorPosition& position, const CThostFtdcInstrumentField& instrument,
                   const CThostFtdcDepthMarketDataField& tick)
{
    return marketValueOf(position, instrument, TickLastPrice(tick));
}

double netProfit(const kuno::risk::TradingAccount& account)
{
    return account.PositionProfit + account.CloseProfit - account.Commission;
}

double netProfit(const TradingAccountStat& account)
{
    return netProfit(static_cast<const kuno::risk::TradingAccount&>(account));
}

double dynamicEquity(const kuno::risk::TradingAccount& account)
{
    return account.PositionProfit + account.PreBalance + account.CloseProfit - account.Commission + account.Deposit
           - account.Withdraw;
}

double dynamicEquity(const TradingAccountStat& account)
{
    return dynamicEquity(static_cast<const kuno::risk::TradingAccount&>(account));
}

double riskDegree(double margin, double equity)
{
    return equity == 0 ? 0 : margin / equity * 100;
}

double netValue(const kuno::risk::TradingAccount& account)
{
    if (std::fabs(account.Shares) < 0.000001)
        return 0;
    return (dynamicEquity(account) - account.Deposit + account.Withdraw) / account.Shares;
}

double closeSellPrice(const CThostFtdcDepthMarketDataField& tick)
{
    return closePrice(tick, tick.LowerLimitPrice, tick.BidPrice1, tick.AskPrice1, -1);
}

double closeBuyPrice(const CThostFtdcDepthMarketDataField& tick)
{
    return closePrice(tick, tick.UpperLimitPrice, tick.AskPrice1, tick.BidPrice1, +1);
}

char closeDirection(char posiDirection)
{
    switch (posiDirection) {
    case '2':
        return '1';
    case '3':
        return '0';
    default:
        return '\0';
    }
}

bool isPriceInLimits(double price, const CThostFtdcDepthMarketDataField& tick)
{
    return tick.LowerLimitPrice <= price && price <= tick.UpperLimitPrice;
}

int openPriceTicks(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument,
                   const CThostFtdcDepthMarketDataField& tick)
{
    const double ticks = (avgOpenPrice(position, instrument) - tick.LastPrice) / instrument.PriceTick;
    // Converting what is no int (no price tick gives infinity) is undefined.
    if (!(std::fabs(ticks) < static_cast<double>(INT_MAX)))
        return 0;
    return static_cast<int>(ticks);
}

int closeVolume(const int* a, const int* b, const int* c)
{
    const int closable = *a - *b;
    return closable < *c ? closable : *c;
}

int overVolume(const int* a, const int* b, const int* c)
{
    const int closable = *a - *b;
    return *c > closable ? *c - closable : 0;
}
