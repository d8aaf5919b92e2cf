#pragma once

// The market-data login block the subscription thread hands to the feed.
struct MdLoginInfo
{
    char BrokerID[11];
    char UserID[13];
    char Password[41];
};
static_assert(sizeof(MdLoginInfo) == 65, "MdLoginInfo keeps its 65 bytes");
