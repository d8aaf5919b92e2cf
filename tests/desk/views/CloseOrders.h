/*
 * Builds the exact InputOrder the close-position dialog should send for one part of a position, so
 * a test can compare a sent order with it byte for byte.
 */
#pragma once

// The order the close-position dialog sends for one part of a position.

#include "KunoRiskRecords.h"

#include <QByteArray>

#include <cstring>

// Starts from a zero-filled record, so fields not set here must also be zero in the sent order;
// the order ref is written as decimal text, so 42 becomes "42".
inline kuno::risk::InputOrder closeOrder(const char* account, const char* instrument, int orderRef, char direction,
                                         char offsetFlag, double price, int volume)
{
    kuno::risk::InputOrder order{};
    std::strcpy(order.InvestorID, account);
    std::strcpy(order.InstrumentID, instrument);
    std::strcpy(order.OrderRef, QByteArray::number(orderRef).constData());
    std::strcpy(order.UserID, account);
    order.OrderPriceType = '2';
    order.Direction = direction;
    order.CombOffsetFlag[0] = offsetFlag;
    order.CombHedgeFlag[0] = '1';
    order.LimitPrice = price;
    order.VolumeTotalOriginal = volume;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
    order.ContingentCondition = '1';
    order.ForceCloseReason = '0';
    return order;
}
