#include "VOptionStore.h"

#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VConfig.h"

#include <utility>

namespace {

// The boxes held back while saveTogether runs its saves; GUI thread only.
QStringList* s_pHeldBoxes = nullptr;

void tell(const QString& text)
{
    if (s_pHeldBoxes == nullptr)
        MMsgDlg::error(text, false, 0);
    else if (!s_pHeldBoxes->contains(text))
        s_pHeldBoxes->append(text);
}

} // namespace

VLocalDb& VOptionStore::localDb()
{
    return *g_pConfig->m_pLocalDb;
}

void VOptionStore::reportOpenFailure()
{
    MLOG_ERROR(QStringLiteral("打开缓存数据(localdb)失败:%1").arg(localDb().lastError()));
    tell(QStringLiteral("打开缓存数据(localdb)失败"));
}

void VOptionStore::loadTogether(const std::function<void()>& loads)
{
    const VSQLConfig::UserAction action(localDb());
    loads();
}

bool VOptionStore::saveTogether(const std::function<bool()>& saves)
{
    const VSQLConfig::UserAction action(localDb());
    QStringList boxes;
    QStringList* const outer = std::exchange(s_pHeldBoxes, &boxes);
    const bool saved = saves();
    s_pHeldBoxes = outer;
    for (const QString& text : qAsConst(boxes))
        tell(text);
    return saved;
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
    // The database's error names the fault, never the values; the user
    // gets it in the program's words where another program holds the file.
    MLOG_ERROR(QStringLiteral("保存设置失败:%1").arg(error));
    tell(db.writesBusy() ? QStringLiteral("保存失败:设置文件被其他程序占用,请稍后再试")
                         : QStringLiteral("保存失败:%1").arg(error));
    return false;
}
