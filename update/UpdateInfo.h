#pragma once

#include <QString>

// One offered version as the update reply describes it.
struct UpdateInfo
{
    QString version;
    QString date;
    QString name;
    QString link;
    QString remark;
    // The installer's SHA-256 in hex, when the reply gives one.
    QString sha256;
};
