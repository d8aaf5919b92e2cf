/*
 * Keeps the URL and version as text until checkUpdate hands them to a new SysUpdate.
 */
#pragma once

#include "ICheckUpdate.h"

#include <QString>

class CheckUpdate final : public ICheckUpdate
{
public:
    void setVersion(const char* version) override;
    void setUpdateUrl(const char* url) override;
    void checkUpdate() override;

private:
    QString m_sUpdateUrl;
    QString m_sVersion;
};
