/*
 * Runs a settings read at once, and if it fails, queues it on one helper object parented to the
 * local settings database. That helper reruns each queued read whenever the database signals
 * busyEnded.
 */
#include "VSettingsReread.h"

#include "MLogMgr.h"
#include "VConfig.h"

#include <utility>

void VSettingsReread::readNow(QObject* context, std::function<bool()> read)
{
    // Nothing is queued when the read succeeds or no config exists.
    if (read() || g_pConfig.isNull())
        return;
    VSQLConfig& db = *g_pConfig->m_pLocalDb;
    // One per accessor: the one line after a hold is its own.
    auto* waiting = db.findChild<VSettingsReread*>(QString(), Qt::FindDirectChildrenOnly);
    if (waiting == nullptr)
        waiting = new VSettingsReread(db);
    waiting->m_oWaiting.push_back({context, std::move(read)});
}

VSettingsReread::VSettingsReread(VSQLConfig& db) : QObject(&db)
{
    connect(&db, &VSQLConfig::busyEnded, this, &VSettingsReread::readAgain);
}

void VSettingsReread::readAgain()
{
    // The swap lets reads that fail again be queued anew; a reader whose context is gone is
    // dropped.
    std::vector<Reader> readers;
    readers.swap(m_oWaiting);
    bool reread = false;
    for (Reader& reader : readers) {
        if (reader.context.isNull())
            continue;
        if (reader.read())
            reread = true;
        else
            m_oWaiting.push_back(std::move(reader));   // held again already
    }
    if (reread)
        MLOG_INFO(QStringLiteral("占用期间按默认值处理的设置已重新读取"));
}
