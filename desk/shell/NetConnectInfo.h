#pragma once

#include <QString>

// One row of the local table cfgconnect: a risk-server address.
struct NetConnectInfo
{
    QString connname;
    QString address;
    int port = 0;
    int netspeed = 0;    // kb/s, 0 until measured
    int netdelayed = 0;  // ms, 0 until measured
    int status = 0;      // 1: enabled, used for login
    QString remark;
};
