#include "ViewState.h"

#include "MLogMgr.h"
#include "MSaveFile.h"

#include <QFile>
#include <QHeaderView>

namespace {
const char* const kSuffix = ".view";

// One file's try; openFailure names the file's role in the log.
bool restoreFrom(QHeaderView* header, const QString& fileName, const QString& openFailure)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MLOG_INFO(openFailure.arg(file.errorString()));
        return false;
    }
    const QByteArray state = file.readAll();
    file.close();
    if (state.isEmpty()) {
        MLOG_INFO(QString("加载备份配置文件失败:%1").arg(file.errorString()));
        return false;
    }
    if (!header->restoreState(state)) {
        MLOG_INFO("加载备份配置文件失败:restoreState == false");
        return false;
    }
    return true;
}
} // namespace

void readViewSatate(QHeaderView* header, const QString& path, const QString& backupPath)
{
    // An empty or rejected state file (a crash mid-write, a file of another
    // version) falls back to the backup as a missing one does.
    if (restoreFrom(header, path + kSuffix, QStringLiteral("加载配置文件失败:%1"))
        || restoreFrom(header, backupPath + kSuffix, QStringLiteral("加载备份配置文件失败:%1")))
        return;
    // Nothing saved: the built-in widths fit every column title, so that a
    // long one ("禁止开仓账号公司代码") is not cut. Saved widths stand as saved.
    for (int section = 0; section < header->count(); ++section)
        if (header->sectionSize(section) < header->sectionSizeHint(section))
            header->resizeSection(section, header->sectionSizeHint(section));
}

QString saveViewSatate(QHeaderView* header, const QString& path, const QString& backupPath)
{
    // The state in place becomes the backup once the new one is written whole;
    // a failed write keeps both files as they were.
    // What saves cut off earlier (a kill) left beside the two files goes first.
    for (const QString& file : {path + kSuffix, backupPath + kSuffix})
        clearScratchBeside(file, ScratchLock::NotHeld);
    QString failure;
    if (saveWholeFile(path + kSuffix, header->saveState(), &failure, backupPath + kSuffix))
        return QString();
    // The path too: four panels log the same reasons.
    const QString text = QString("保存布局失败:%1 %2").arg(path + kSuffix, failure);
    MLOG_INFO(text);
    return text;
}
