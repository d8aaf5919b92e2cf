#pragma once

#include <QString>

// One style row of "systemdb.db".
struct StyleParam
{
    QString paramname;
    QString paramvalue;
    bool encrypt = false;
};
