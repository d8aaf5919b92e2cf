#include "VConfig.h"

#include "MLogMgr.h"
#include "VSettingsRepair.h"

#include <QFileInfo>

// The seed scripts are built into this static library's resources.
static void initSeedResources()
{
    Q_INIT_RESOURCE(seed);
}

VConfig::VConfig(QObject* parent)
    : QObject(parent)
    , m_pLocalDb(std::make_unique<VLocalDb>(QStringLiteral("../config")))
    , m_pSystemDb(std::make_unique<VSystemDb>(QStringLiteral("../data")))
{
}

VConfig::~VConfig() = default;

bool VConfig::openAll()
{
    if (!m_pLocalDb->open())
        return false;
    // Both or neither: a half-opened pair would keep the first file's lock.
    if (!m_pSystemDb->open()) {
        m_pLocalDb->close();
        return false;
    }
    return true;
}

QStringList VConfig::repairDatabases()
{
    initSeedResources();
    struct File { QString path; QString seed; VSettingsRepair::Tables tables; bool loginReadsIt; VSQLConfig* db; };
    const File files[] = {
        {QStringLiteral("../config/localdb.db"), QStringLiteral(":/seed/localdb.sql"), VSettingsRepair::localTables(),
         true, m_pLocalDb.get()},
        {QStringLiteral("../data/systemdb.db"), QStringLiteral(":/seed/systemdb.sql"), VSettingsRepair::systemTables(),
         false, m_pSystemDb.get()},
    };
    QStringList notices;
    for (const File& file : files) {
        const VSettingsRepair::Outcome outcome =
            VSettingsRepair::checkAndRepair(file.path, file.seed, file.tables, m_nCheckBusyTimeoutMs);
        // The check has waited for the lock already: what the box says
        // (defaults until it is let go) holds without a wait per statement.
        if (outcome.verdict == VSettingsRepair::Verdict::Busy)
            file.db->markBusy(QFileInfo(file.path).fileName());
        const QString notice = VSettingsRepair::notice(file.path, outcome, file.loginReadsIt);
        if (!notice.isEmpty())
            notices << notice;
    }
    return notices;
}

void VConfig::closeAll()
{
    m_pLocalDb->close();
    m_pSystemDb->close();
}

namespace {

VConfig* makeConfig()
{
    // Never deleted: threads may still read settings while the process ends.
    auto* config = new VConfig;
    // The log switches of this program come from the local settings.
    MLogMgr::setSettingsReader([config](const QString& group, const QStringList& keys, bool* read) {
        return config->m_pLocalDb->getValues(group, keys, read);
    });
    return config;
}

} // namespace

QPointer<VConfig> g_pConfig = makeConfig();
