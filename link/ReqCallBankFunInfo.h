#pragma once

#include "KunoRiskRecords.h"

#include <boost/function.hpp>

#include <chrono>
#include <string>

// Delivers one answer to its callback. With a body, the body came from the
// network and is verified and decoded first; without one (time-outs, error
// answers) the callback gets an empty record and the given result.
using DealHandler =
    boost::function<void(const kuno::risk::Header&, const kuno::risk::RspInfo&, const std::string* body)>;

// Milliseconds of a clock that runs steadily in real time.
inline long long ProcessClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A request waiting for its answer; it times out when none comes in time.
struct ReqCallBankFunInfo
{
    unsigned int RequestType = 0;
    int RequestID = 0;
    long long ClockStamp = ProcessClockMs();
    DealHandler CallBackFun;
};
