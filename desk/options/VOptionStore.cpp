#include "VOptionStore.h"

#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VConfig.h"

VLocalDb& VOptionStore::localDb()
{
    return *g_pConfig->m_pLocalDb;
}

void VOptionStore::reportOpenFailure()
{
    MLOG_ERROR(QStringLiteral("打开缓存数据(localdb)失败:%1").arg(localDb().lastError()));
    MMsgDlg::error(QStringLiteral("打开缓存数据(localdb)失败"), false, 0);
}

bool VOptionStore::store(const std::function<bool(VLocalDb&)>& work)
{
    VLocalDb& db = localDb();
    auto use = db.session();
    if (!use) {
        reportOpenFailure();
        return false;
    }
    const bool stored = db.transaction() && work(db) && db.commit();
    const QString error = db.lastError();
    if (!stored)
        db.rollback();
    use.close();
    if (stored)
        return true;
    // The database's error names the fault, never the values.
    MLOG_ERROR(QStringLiteral("保存设置失败:%1").arg(error));
    MMsgDlg::error(QStringLiteral("保存失败:%1").arg(error), false, 0);
    return false;
}
