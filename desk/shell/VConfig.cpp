#include "VConfig.h"

#include "MLogMgr.h"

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
    MLogMgr::setSettingsReader([config](const QString& group, const QStringList& keys) {
        return config->m_pLocalDb->getValues(group, keys);
    });
    return config;
}

} // namespace

QPointer<VConfig> g_pConfig = makeConfig();
