#include "CheckUpdate.h"

#include "SysUpdate.h"

ICheckUpdate::~ICheckUpdate() = default;

ICheckUpdate* ICheckUpdate::Create()
{
    static CheckUpdate* const instance = new CheckUpdate;
    return instance;
}

void CheckUpdate::setVersion(const char* version)
{
    m_sVersion = QString::fromUtf8(version);
}

void CheckUpdate::setUpdateUrl(const char* url)
{
    m_sUpdateUrl = QString::fromUtf8(url);
}

void CheckUpdate::checkUpdate()
{
    // Each check runs on its own and lives until the process ends: its
    // answer may come at any time of the run.
    auto* run = new SysUpdate;
    run->setUpdateUrl(m_sUpdateUrl);
    run->setVersion(m_sVersion);
    run->start();
}
