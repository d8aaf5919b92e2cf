#pragma once

#include "ServerEntry.h"

#include <vector>

class MyZeptSpi;

// Start-up parameters, shared by the API object, the connection manager and
// the dispatcher.
struct InitParams
{
    std::vector<ServerEntry> servers;
    MyZeptSpi* spi = nullptr;
    int Reserved1 = 5;
    int Reserved2 = 0;
    // Seconds a pending request waits for its answer.
    int RequestTimeOut = 5;
    // Milliseconds a frame may take to leave for its server; a link whose
    // server takes no more within that time is taken down.
    int WriteTimeOutMs = 5000;
};
