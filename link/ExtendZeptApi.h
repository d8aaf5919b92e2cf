/*
 * Pure interface for the library's own requests and raw frame sending, which an implementing class
 * supplies in full.
 */
#pragma once

#include "KunoRiskRecords.h"
#include "SendType.h"

#include <string>

// The library's internal requests.
class ExtendZeptApi
{
public:
    virtual int MyReqExit(const kuno::risk::Exit& body, int requestID) = 0;
    virtual int MySendReturnValue(const kuno::risk::ReturnValue& body, int requestID) = 0;
    virtual int ReqShareUserState(const kuno::risk::ShareUserState& body, int requestID) = 0;
    virtual int SendBitStr(std::string& frame, kuno::risk::SendType type) = 0;
    virtual void SetSession(std::string session) = 0;

protected:
    // Protected and non-virtual, so the object can never be deleted through this interface.
    ~ExtendZeptApi() = default;
};
