#pragma once

#include "AddZeptSpi.h"
#include "KUNORiskSpi.h"

// The callback side of the API object as the dispatcher and the connection
// manager see it: the user's callbacks and the library's own.
class MyZeptSpi : public AddZeptSpi, public KUNORiskSpi
{
public:
    void OnMyRecReturnValue(const kuno::risk::ReturnValue&, const kuno::risk::RspInfo&, int) override {}
    void OnMyConnected(const kuno::risk::ConnectedField&, const kuno::risk::RspInfo&) override {}
    void OnMyDisConnected(const kuno::risk::DisConnectedField&, const kuno::risk::RspInfo&) override {}

protected:
    ~MyZeptSpi() = default;
};
