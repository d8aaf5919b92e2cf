#pragma once

#include "KunoRiskRecords.h"

// A cached position: the 328 bytes of the position record as received, then
// the market value of the position at its last valuation (kept so that the
// per-account sums need no quote look-ups), then bytes never read.
struct InvPstRecord : kuno::risk::InvestorPosition
{
    double MarketValue;
    char Reserved[32];
};

static_assert(sizeof(InvPstRecord) == 368, "a cached position is 368 bytes");
static_assert(std::is_trivially_copyable<InvPstRecord>::value, "a cached position is a plain record");
