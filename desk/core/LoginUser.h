#pragma once

#include <QMetaType>
#include <QString>

// The user of the current or last login.
struct LoginUser
{
    QString user;
    QString password;
    int loginType = 0;   // 0 risk-control user, 1 futures account
    bool online = false;
};

Q_DECLARE_METATYPE(LoginUser)
