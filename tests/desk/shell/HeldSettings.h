#pragma once

#include "EventLoopWait.h"
#include "SqliteLockHolder.h"
#include "VConfig.h"
#include "VSettingsRepair.h"

#include <QObject>

// Another program holds the test's local settings file, and the desk knows
// it as it does after the start-up check's box: reads give no values until
// release.
class HeldSettings final
{
public:
    HeldSettings() : m_holder(QStringLiteral("../config/localdb.db"))
    {
        m_ended = QObject::connect(g_pConfig->m_pLocalDb.get(), &VSQLConfig::busyEnded, [this] { ++m_nEnded; });
        if (!m_holder.held())
            return;
        g_pConfig->setCheckBusyTimeout(300);
        g_pConfig->repairDatabases();
        g_pConfig->setCheckBusyTimeout(VSettingsRepair::kBusyTimeoutMs);
    }
    ~HeldSettings() { QObject::disconnect(m_ended); }

    HeldSettings(const HeldSettings&) = delete;
    HeldSettings& operator=(const HeldSettings&) = delete;

    bool held() const { return m_holder.held() && g_pConfig->m_pLocalDb->knownBusy(); }
    QString output() const { return m_holder.output(); }

    // Lets go; true once the desk has seen the end of the hold and told its
    // readers.
    bool release()
    {
        m_holder.release();
        return waitUntil([this] { return m_nEnded > 0; }, 60000);
    }

private:
    SqliteLockHolder m_holder;
    QMetaObject::Connection m_ended;
    int m_nEnded = 0;
};
