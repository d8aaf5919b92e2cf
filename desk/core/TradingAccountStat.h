#pragma once

#include "KunoRiskRecords.h"

// The funds view's record of one account: its funds, then the market value of
// its positions as the market-data feed last summed it.
struct TradingAccountStat : kuno::risk::TradingAccount
{
    double MarketValue;
};

static_assert(sizeof(TradingAccountStat) == 448, "an account statistic is 448 bytes");
static_assert(std::is_trivially_copyable<TradingAccountStat>::value, "an account statistic is a plain record");
