/*
 * Checks the free functions of TradingFormulas against tables of hand-worked figures: per-position
 * average prices, profits and market value, account net profit and equity, the close prices taken
 * from a tick, and small helpers for close direction, limits and volumes. Each position figure is
 * checked on the stored InvPstRecord, on the same record seen as its kuno::risk::InvestorPosition
 * base, and through the TickLastPrice form, so every overload must agree row by row. The tick,
 * position and instrument records come from the makeTick, makePosition and makeInstrument helpers.
 */
#include "CoreFixtures.h"
#include "TradingFormulas.h"
#include "VBZData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A price whose size reaches this bound counts as no price: rows at kCeiling, beyond it, at
// DBL_MAX or infinite expect the same figures as a last price of 0.
constexpr double kCeiling = 99999999999.0;

// NaN expected means NaN comes out.
void expectSame(double actual, double expected, const char* what)
{
    // NaN never compares equal, so an expected NaN is checked with isnan; other values use
    // EXPECT_DOUBLE_EQ, which allows a few units in the last place.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what;
    else
        EXPECT_DOUBLE_EQ(actual, expected) << what;
}

} // namespace

TEST(TradingFormulas, PositionFigures)
{
    // The inputs are direction, volume, position cost, open cost, multiple and last price,
    // followed by five expected figures. For "long with a price", 2 lots x 10 = 20 units: avgOpen
    // = 69600 / 20 = 3480, avgPosition = 70000 / 20 = 3500, profit = (3600 - 3500) x 20 = 2000,
    // floating = (3600 - 3480) x 20 = 2400, value = 3600 x 20 = 72000.
    const struct {
        const char* name;
        char direction;
        int volume;
        double positionCost, openCost;
        int multiple;
        double lastPrice;
        double avgOpen, avgPosition, profit, floating, value;
    } table[] = {
        {"zero volume", '2', 0, 70000, 69600, 10, 3600, 0, 0, 0, 0, 0},
        {"zero multiplier", '2', 2, 70000, 69600, 0, 3600, 0, 0, 0, 0, 0},
        {"long with a price", '2', 2, 70000, 69600, 10, 3600, 3480, 3500, 2000, 2400, 72000},
        {"no price", '2', 2, 70000, 69600, 10, 0, 3480, 3500, -400, 0, 70000},
        {"negative last price", '2', 2, 70000, 69600, 10, -5, 3480, 3500, -400, 0, -100},
        {"last price under 1e-7", '2', 2, 70000, 69600, 10, 1e-8, 3480, 3500, -400, 0, 70000},
        {"last price of exactly 1e-7", '2', 2, 70000, 69600, 10, 1e-7, 3480, 3500, -400, 0, 2e-6},
        {"short with the price up", '3', 1, 35500, 35600, 10, 3600, 3560, 3550, -500, -400, 36000},
        {"short with the price down", '3', 1, 35500, 35600, 10, 3500, 3560, 3550, 500, 600, 35000},
        {"net direction counts as long", '1', 1, 35500, 35600, 10, 3600, 3560, 3550, 500, 400, 36000},
        // A price the front marks absent is no price, as 0 is.
        {"NaN last price", '2', 2, 70000, 69600, 10, kNaN, 3480, 3500, -400, 0, 70000},
        {"last price DBL_MAX", '2', 2, 70000, 69600, 10, DBL_MAX, 3480, 3500, -400, 0, 70000},
        {"last price infinite", '2', 2, 70000, 69600, 10, kInf, 3480, 3500, -400, 0, 70000},
        {"last price minus infinity", '2', 2, 70000, 69600, 10, -kInf, 3480, 3500, -400, 0, 70000},
        {"last price at the ceiling", '2', 2, 70000, 69600, 10, kCeiling, 3480, 3500, -400, 0, 70000},
        {"short, last price DBL_MAX", '3', 1, 35500, 35600, 10, DBL_MAX, 3560, 3550, -100, 0, 35500},
        {"last price under the ceiling", '2', 1, 10, 10, 1, kCeiling - 1, 10, 10, kCeiling - 11, kCeiling - 11,
         kCeiling - 1},
        // The ceiling bounds the price's size either way; a negative price
        // inside it stays a price in the market value.
        {"last price minus DBL_MAX", '2', 2, 70000, 69600, 10, -DBL_MAX, 3480, 3500, -400, 0, 70000},
        {"last price at minus the ceiling", '2', 2, 70000, 69600, 10, -kCeiling, 3480, 3500, -400, 0, 70000},
        {"last price just inside minus the ceiling", '2', 1, 10, 10, 1, -(kCeiling - 1), 10, 10, 0, 0,
         -(kCeiling - 1)},
        // 100000 x 50000 lots is past 32 bits.
        {"lots past 32 bits", '2', 50000, 5e10, 5e10, 100000, 10, 10, 10, 0, 0, 5e10},
    };
    // Without a usable price, the table expects profit to be open cost less position cost for a
    // long (69600 - 70000 = -400) and position cost less open cost for a short (35500 - 35600 =
    // -100), with floating 0 and market value equal to the position cost. A price of exactly 1e-7
    // still gives profit -400 and floating 0, but a value of 1e-7 x 20 = 2e-6; 1e-8 gives 70000.
    for (const auto& row : table) {
        const InvPstRecord position =
            makePosition("8001", "IF2406", row.direction, row.volume, row.positionCost, row.openCost);
        // Binding the record to its base-class reference selects the InvestorPosition overloads,
        // which must give the same figures.
        const kuno::risk::InvestorPosition& received = position;
        const auto instrument = makeInstrument("IF2406", row.multiple, 0.2);
        const auto tick = makeTick("IF2406", row.lastPrice);
        expectSame(avgOpenPrice(position, instrument), row.avgOpen, row.name);
        expectSame(avgOpenPrice(received, instrument), row.avgOpen, row.name);
        expectSame(avgPositionPrice(position, instrument), row.avgPosition, row.name);
        expectSame(avgPositionPrice(received, instrument), row.avgPosition, row.name);
        expectSame(positionProfit(position, tick, instrument), row.profit, row.name);
        expectSame(floatProfit(position, tick, instrument), row.floating, row.name);
        expectSame(floatProfit(received, tick, instrument), row.floating, row.name);
        expectSame(marketValue(position, instrument, tick), row.value, row.name);
        expectSame(marketValue(received, instrument, tick), row.value, row.name);
        // The feed's forms, with the price read once for the tick.
        const TickLastPrice last(tick);
        expectSame(positionProfit(position, last, instrument), row.profit, row.name);
        expectSame(floatProfit(position, last, instrument), row.floating, row.name);
        expectSame(marketValue(position, instrument, last), row.value, row.name);
        // The price a cell shows: the last price, or 0 as without a tick.
        const bool absent = !(std::fabs(row.lastPrice) < kCeiling);
        expectSame(lastPriceOf(tick), absent ? 0 : row.lastPrice, row.name);
    }
}

TEST(TradingFormulas, AccountFigures)
{
    // TradingAccountStat binds to a TradingAccount reference below, and both overloads must give
    // the same figures.
    TradingAccountStat stat{};
    stat.PreBalance = 1000000;
    stat.Deposit = 5000;
    stat.Withdraw = 2000;
    stat.Commission = 45.5;
    stat.CloseProfit = 1200;
    stat.PositionProfit = -800;
    const kuno::risk::TradingAccount& account = stat;
    // Net profit is position profit plus close profit less commission: -800 + 1200 - 45.5 = 354.5.
    // Dynamic equity adds pre-balance and deposit and subtracts withdraw: 1000000 + 5000 - 2000 +
    // 354.5 = 1003354.5.
    EXPECT_DOUBLE_EQ(netProfit(account), -800 + 1200 - 45.5);
    EXPECT_DOUBLE_EQ(netProfit(stat), -800 + 1200 - 45.5);
    EXPECT_DOUBLE_EQ(dynamicEquity(account), -800 + 1000000 + 1200 - 45.5 + 5000 - 2000);
    EXPECT_DOUBLE_EQ(dynamicEquity(stat), dynamicEquity(account));
    // An all-zero account must give exactly 0.
    EXPECT_EQ(netProfit(kuno::risk::TradingAccount{}), 0);
}

TEST(TradingFormulas, ClosePrices)
{
    // The expected close prices depend on the price tick stored here in g_pBZData. close-tick02
    // has 0.2; close-unknown is never stored, and its row expects the best price rather than an
    // offset.
    g_pBZData->setInstrument(makeInstrument("close-tick02", 10, 0.2));
    constexpr double kMax = DBL_MAX;
    // Each row is given for selling (limit = lower limit, best = bid,
    // other = ask) and mirrored for buying (upper limit, ask, bid).
    const struct {
        const char* name;
        const char* instrument;
        double limit, best, other;
        double sell, buy;
    } table[] = {
        {"limit between 0 and the ceiling", "close-tick02", 3166.8, 3500, 3501, 3166.8, 3166.8},
        {"no limit: 100 ticks through the best price", "close-tick02", 0, 100, 99, 80, 120},
        {"no limit, unknown instrument: the best price", "close-unknown", 0, 3500, 3501, 3500, 3500},
        {"limit exactly at the ceiling", "close-tick02", kCeiling, 3500, 3501, 0, 0},
        {"limit past the ceiling: the best price", "close-tick02", kMax, 3500, 3501, 3500, 3500},
        {"limit and best past the ceiling: the other side", "close-tick02", kMax, kMax, 3501, 3501, 3501},
        {"best exactly at the ceiling", "close-tick02", kMax, kCeiling, 3501, 0, 0},
        {"best not a number", "close-tick02", kMax, kNaN, 3501, 0, 0},
        {"limit not a number", "close-tick02", kNaN, 3500, 3501, 0, 0},
        {"negative limit", "close-tick02", -1, 3500, 3501, 0, 0},
        // Never a price out of "no value": DBL_MAX or NaN give 0.
        {"every price DBL_MAX", "close-tick02", kMax, kMax, kMax, 0, 0},
        {"other side NaN", "close-tick02", kMax, kMax, kNaN, 0, 0},
        {"no limit, best DBL_MAX", "close-tick02", 0, kMax, 3501, 0, 0},
        {"no limit, best NaN", "close-tick02", 0, kNaN, 3501, 0, 0},
        {"limit past the ceiling, other side past it too", "close-tick02", 1e11, kMax, 2e11, 0, 0},
        // A tick without quotes is no price, not 100 ticks off nothing.
        {"no quote at all", "close-tick02", 0, 0, 0, 0, 0},
        {"no limit, negative best", "close-tick02", 0, -5, 3501, 0, 0},
        {"limit past the ceiling, no best price", "close-tick02", kMax, 0, 3501, 0, 0},
        {"limit and best past the ceiling, no other price", "close-tick02", kMax, kMax, 0, 0, 0},
    };
    // Worked row "no limit": 100 ticks of 0.2 is 20, so a sell at best 100 gives 80 and the
    // mirrored buy at ask 100 gives 120. A limit strictly between 0 and the ceiling is taken as
    // the price itself.
    for (const auto& row : table) {
        auto tick = makeTick(row.instrument, 3600);
        tick.LowerLimitPrice = row.limit;
        tick.BidPrice1 = row.best;
        tick.AskPrice1 = row.other;
        expectSame(closeSellPrice(tick), row.sell, row.name);

        // The buy pass writes the row's limit as the upper limit, clears the lower limit left by
        // the sell pass, and swaps the book sides, so best becomes the ask and other becomes the
        // bid.
        tick.UpperLimitPrice = row.limit;
        tick.LowerLimitPrice = 0;
        tick.AskPrice1 = row.best;
        tick.BidPrice1 = row.other;
        expectSame(closeBuyPrice(tick), row.buy, row.name);
    }
}

TEST(TradingFormulas, UncalledHelpers)
{
    // A long ('2') closes with '1' and a short ('3') with '0'. The net direction '1' gets '\0'.
    EXPECT_EQ(closeDirection('2'), '1');
    EXPECT_EQ(closeDirection('3'), '0');
    EXPECT_EQ(closeDirection('1'), '\0');

    auto tick = makeTick("IF2406", 3600);
    tick.LowerLimitPrice = 3166.8;
    tick.UpperLimitPrice = 3870;
    // Both limits count as inside, 0.2 past the upper one does not, and NaN is never inside.
    EXPECT_TRUE(isPriceInLimits(3166.8, tick));
    EXPECT_TRUE(isPriceInLimits(3870, tick));
    EXPECT_FALSE(isPriceInLimits(3870.2, tick));
    EXPECT_FALSE(isPriceInLimits(kNaN, tick));

    const auto position = makePosition("8001", "IF2406", '2', 2, 0, 2 * 300 * 3601.1);
    // The average open is 2 x 300 x 3601.1 / (2 x 300) = 3601.1, which is 1.1 from the last price
    // 3600. That is 5.5 ticks of 0.2, truncated to 5; a price tick of 0 gives 0.
    EXPECT_EQ(openPriceTicks(position, makeInstrument("IF2406", 300, 0.2), tick), 5);  // 5.5 truncated
    EXPECT_EQ(openPriceTicks(position, makeInstrument("IF2406", 300, 0), tick), 0);   // no price tick

    const int held = 10, frozen = 4, small = 3, big = 9;
    // Held 10 with 4 frozen leaves 6 closable. Asking 3 closes 3 and asking 9 closes 6, and
    // overVolume gives the part past 6: 0 and 3.
    EXPECT_EQ(closeVolume(&held, &frozen, &small), 3);
    EXPECT_EQ(closeVolume(&held, &frozen, &big), 6);
    EXPECT_EQ(overVolume(&held, &frozen, &small), 0);
    EXPECT_EQ(overVolume(&held, &frozen, &big), 3);
}
