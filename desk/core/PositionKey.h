#pragma once

#include <QString>

// Key of one position within an account: instrument, then direction ('2' long,
// '3' short) as a signed char.
struct PositionKey
{
    QString InstrumentID;
    char PosiDirection = 0;

    bool operator<(const PositionKey& other) const
    {
        const int order = InstrumentID.compare(other.InstrumentID);
        if (order != 0)
            return order < 0;
        return static_cast<signed char>(PosiDirection) < static_cast<signed char>(other.PosiDirection);
    }
    bool operator==(const PositionKey& other) const
    {
        return PosiDirection == other.PosiDirection && InstrumentID == other.InstrumentID;
    }
};
