#include "ViewState.h"

#include "MLogMgr.h"
#include "MMsgDlg.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>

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

void saveViewSatate(QHeaderView* header, const QString& path, const QString& backupPath)
{
    const QString stateFile = path + kSuffix;
    const QString backupFile = backupPath + kSuffix;
    const QByteArray state = header->saveState();

    // Written aside and put in place whole: the state file in place is never
    // truncated, and a failed write leaves both files as they were.
    QSaveFile file(stateFile);
    bool written = file.open(QIODevice::WriteOnly) && file.write(state) == state.size();
    if (written) {
        // The state in place becomes the backup; it stays in place until the
        // new one replaces it.
        if (QFileInfo(stateFile).isFile()) {
            QFile::remove(backupFile);
            QFile::copy(stateFile, backupFile);
        }
        written = file.commit();
    }
    if (written)
        return;
    const QString error = file.errorString();
    file.cancelWriting();
    const QString text = QString("保存布局失败:%1").arg(error);
    MLOG_INFO(text);
    MMsgDlg::warning(text, false, 5000);
}
