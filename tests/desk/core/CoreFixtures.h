/*
 * Builds zero-initialized position, instrument and tick records for the cache and formula tests.
 * Text ids are written through copyToField as identifiers, and every field not passed stays zero.
 */
#pragma once
// Small records for the cache and formula tests.

#include "FieldCopy.h"
#include "InvPstRecord.h"
#include "CThostFtdcMdApi.h"

#include <QString>

inline InvPstRecord makePosition(const char* account, const char* instrument, char direction, int volume,
                                 double positionCost = 0, double openCost = 0)
{
    InvPstRecord position{};
    copyToField(position.InvestorID, QString::fromLatin1(account), FieldUse::Identifier, "InvestorID");
    copyToField(position.InstrumentID, QString::fromLatin1(instrument), FieldUse::Identifier, "InstrumentID");
    // Stored as given; the tests pass '2' for their long positions and '3' for their short ones.
    position.PosiDirection = direction;
    position.Position = volume;
    position.PositionCost = positionCost;
    position.OpenCost = openCost;
    return position;
}

// Only id, multiplier and price tick are set; the recomputation reads the multiplier, e.g. 3005 ×
// 300 per lot.
inline CThostFtdcInstrumentField makeInstrument(const char* id, int volumeMultiple, double priceTick)
{
    CThostFtdcInstrumentField instrument{};
    copyToField(instrument.InstrumentID, QString::fromLatin1(id), FieldUse::Identifier, "InstrumentID");
    instrument.VolumeMultiple = volumeMultiple;
    instrument.PriceTick = priceTick;
    return instrument;
}

// Only the id and last price are set, so every other quote field is zero.
inline CThostFtdcDepthMarketDataField makeTick(const char* id, double lastPrice)
{
    CThostFtdcDepthMarketDataField tick{};
    copyToField(tick.InstrumentID, QString::fromLatin1(id), FieldUse::Identifier, "InstrumentID");
    tick.LastPrice = lastPrice;
    return tick;
}
