#pragma once

#include <QString>

// One saved login of the login dialog. The default is what an unknown user
// looks up to.
struct HistoryUser
{
    int loginType = 1;   // 0 risk-control user, 1 futures account
    QString user;
    QString password;
};
