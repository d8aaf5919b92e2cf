#pragma once
// What the program computes about positions and funds. Pure functions: they
// read their arguments and, for the close prices only, the instrument table
// of the cache.

#include "CThostFtdcMdApi.h"
#include "InvPstRecord.h"
#include "KunoRiskRecords.h"
#include "TradingAccountStat.h"

// The tick's last price; 0, as on an instrument without a tick, when the
// front marks it absent (the largest double either way, infinity, NaN, or
// any size at or past the price ceiling). Every formula and cell reads the
// last price through it.
double lastPriceOf(const CThostFtdcDepthMarketDataField& tick);

// A tick's last price read once through lastPriceOf, for the formulas of
// every position one tick marks.
class TickLastPrice final
{
public:
    explicit TickLastPrice(const CThostFtdcDepthMarketDataField& tick) : m_dValue(lastPriceOf(tick)) {}
    double value() const { return m_dValue; }

private:
    double m_dValue;
};

double avgOpenPrice(const kuno::risk::InvestorPosition& position, const CThostFtdcInstrumentField& instrument);
double avgOpenPrice(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument);
double avgPositionPrice(const kuno::risk::InvestorPosition& position, const CThostFtdcInstrumentField& instrument);
double avgPositionPrice(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument);

// Marked to the last price; without one (at or below 1e-7, or absent) to the
// average open price.
double positionProfit(const InvPstRecord& position, const CThostFtdcDepthMarketDataField& tick,
                      const CThostFtdcInstrumentField& instrument);
double positionProfit(const InvPstRecord& position, TickLastPrice last, const CThostFtdcInstrumentField& instrument);
// Against the average open price; 0 without a last price.
double floatProfit(const InvPstRecord& position, const CThostFtdcDepthMarketDataField& tick,
                   const CThostFtdcInstrumentField& instrument);
double floatProfit(const InvPstRecord& position, TickLastPrice last, const CThostFtdcInstrumentField& instrument);
double floatProfit(const kuno::risk::InvestorPosition& position, const CThostFtdcDepthMarketDataField& tick,
                   const CThostFtdcInstrumentField& instrument);
// Note the argument order: instrument before tick.
double marketValue(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument,
                   const CThostFtdcDepthMarketDataField& tick);
double marketValue(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument, TickLastPrice last);
double marketValue(const kuno::risk::InvestorPosition& position, const CThostFtdcInstrumentField& instrument,
                   const CThostFtdcDepthMarketDataField& tick);

double netProfit(const kuno::risk::TradingAccount& account);
double netProfit(const TradingAccountStat& account);
double dynamicEquity(const kuno::risk::TradingAccount& account);
double dynamicEquity(const TradingAccountStat& account);
// Margin over equity in percent; 0 when the equity is exactly 0.
double riskDegree(double margin, double equity);
// The account's equity without its deposits and withdrawals, per share; 0
// when the share is smaller than 1e-6 either way.
double netValue(const kuno::risk::TradingAccount& account);

// Prices a forced close is sent at: a long position is closed by selling, a
// short one by buying. 0 when the tick holds no usable price.
double closeSellPrice(const CThostFtdcDepthMarketDataField& tick);
double closeBuyPrice(const CThostFtdcDepthMarketDataField& tick);

// The order direction that closes a position direction: '2' gives '1',
// '3' gives '0', anything else the zero character.
char closeDirection(char posiDirection);
bool isPriceInLimits(double price, const CThostFtdcDepthMarketDataField& tick);
// (average open price - last price) / price tick, truncated toward zero; 0
// when that is no number of ticks (no price tick).
int openPriceTicks(const InvPstRecord& position, const CThostFtdcInstrumentField& instrument,
                   const CThostFtdcDepthMarketDataField& tick);
// With a - b the volume that can be closed and c the volume asked for: the
// volume closed, and the volume asked for beyond what can be closed.
int closeVolume(const int* a, const int* b, const int* c);
int overVolume(const int* a, const int* b, const int* c);
