#pragma once

#include "VLocalDb.h"
#include "VSettingsRepair.h"
#include "VSystemDb.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

// Owns the two settings accessors of the process.
class VConfig final : public QObject
{
    Q_OBJECT

public:
    explicit VConfig(QObject* parent = nullptr);
    ~VConfig() override;

    // Opens both accessors, or neither.
    bool openAll();
    void closeAll();

    // Checks both files before their first use and rebuilds a missing or
    // damaged one from the seed; the texts to tell the user (damaged files,
    // and files left as they were because they could not be read). A file
    // another program holds is marked busy on its accessor.
    QStringList repairDatabases();
    // How long the check waits for another program's lock on a file.
    void setCheckBusyTimeout(int milliseconds) { m_nCheckBusyTimeoutMs = milliseconds; }

    const std::unique_ptr<VLocalDb> m_pLocalDb;
    const std::unique_ptr<VSystemDb> m_pSystemDb;

private:
    int m_nCheckBusyTimeoutMs = VSettingsRepair::kBusyTimeoutMs;
};

// The one configuration object, made before main runs and kept to the end.
extern QPointer<VConfig> g_pConfig;
