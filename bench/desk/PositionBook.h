#pragma once
// The position book of the market-data benchmarks: 5,000 instruments, each
// with a tick, and 100,000 positions held by 10,000 accounts (10 each, 20
// holders per instrument).

#include "FieldCopy.h"
#include "VBZData.h"

#include <QByteArray>

namespace PositionBook {

constexpr int kInstruments = 5000;
constexpr int kAccounts = 10000;
constexpr int kPerAccount = 10;
constexpr int kPositions = kAccounts * kPerAccount;

inline QByteArray instrumentId(int i)
{
    return QByteArray("in") + QByteArray::number(i).rightJustified(4, '0');
}

inline QByteArray accountId(int k)
{
    return QByteArray("8") + QByteArray::number(k).rightJustified(7, '0');
}

inline CThostFtdcDepthMarketDataField tickFor(int i, double lastPrice)
{
    CThostFtdcDepthMarketDataField tick{};
    copyToField(tick.InstrumentID, instrumentId(i).toStdString(), FieldUse::Identifier, "InstrumentID");
    tick.LastPrice = lastPrice;
    tick.BidPrice1 = lastPrice - 0.2;
    tick.AskPrice1 = lastPrice + 0.2;
    return tick;
}

// Account k holds instruments (k*perAccount + j) mod 5000, j = 0..perAccount-1
// (perAccount at most 5000): every instrument ends up with 20 holders however
// the 100,000 positions are split among accounts.
inline void fill(VBZData& data, int perAccount = kPerAccount)
{
    const int accounts = kPositions / perAccount;
    for (int i = 0; i < kInstruments; ++i) {
        CThostFtdcInstrumentField instrument{};
        copyToField(instrument.InstrumentID, instrumentId(i).toStdString(), FieldUse::Identifier, "InstrumentID");
        instrument.VolumeMultiple = 10;
        instrument.PriceTick = 0.2;
        data.setInstrument(instrument);
        data.setDepthMarketData(tickFor(i, 3000 + i % 100));
    }
    for (int k = 0; k < accounts; ++k) {
        for (int j = 0; j < perAccount; ++j) {
            InvPstRecord position{};
            copyToField(position.InvestorID, accountId(k).toStdString(), FieldUse::Identifier, "InvestorID");
            copyToField(position.InstrumentID, instrumentId((k * perAccount + j) % kInstruments).toStdString(),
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

} // namespace PositionBook
