#pragma once

#include "KunoRiskRecords.h"

// The library's own callbacks: the server's return value of a blocking
// request, and the state changes of one server link.
class AddZeptSpi
{
public:
    virtual void OnMyRecReturnValue(const kuno::risk::ReturnValue&, const kuno::risk::RspInfo&, int requestID) = 0;
    virtual void OnMyConnected(const kuno::risk::ConnectedField&, const kuno::risk::RspInfo&) = 0;
    virtual void OnMyDisConnected(const kuno::risk::DisConnectedField&, const kuno::risk::RspInfo&) = 0;

protected:
    ~AddZeptSpi() = default;
};
