#include "MSaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>

namespace {

enum class Outcome { Written, NotWritten, Short };

// Writes the content beside the file, flushed and checked, runs the step
// before the rename, renames it into place and checks its size. Until the
// rename a failure leaves the file in place untouched.
Outcome writeWhole(const QString& path, const QByteArray& content, QString* reason,
                   const std::function<bool(QString*)>& beforeRename = {})
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush()
        || file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        file.cancelWriting();
        return Outcome::NotWritten;
    }
    if (beforeRename && !beforeRename(reason)) {
        file.cancelWriting();
        return Outcome::NotWritten;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return Outcome::NotWritten;
    }
    const QFileInfo written(path);
    if (written.isFile() && written.size() == content.size())
        return Outcome::Written;
    *reason = QStringLiteral("写入后大小不符(%1/%2字节)").arg(written.size()).arg(content.size());
    return Outcome::Short;
}

} // namespace

bool saveWholeFile(const QString& path, const QByteArray& content, QString* failure, const QString& backupPath)
{
    const bool replacing = QFileInfo(path).isFile();
    const bool backedUp = replacing && !backupPath.isEmpty();
    const auto backUp = [&](QString* reason) {
        QFile old(path);
        const QByteArray bytes = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
        if (old.error() != QFileDevice::NoError || bytes.size() != old.size()) {
            *reason = QStringLiteral("读取原文件失败(%1)").arg(old.errorString());
            return false;
        }
        QString why;
        if (writeWhole(backupPath, bytes, &why) == Outcome::Written)
            return true;
        *reason = QStringLiteral("备份%1失败(%2)").arg(backupPath, why);
        return false;
    };

    switch (writeWhole(path, content, failure, backedUp ? std::function<bool(QString*)>(backUp) : nullptr)) {
    case Outcome::Written:
        return true;
    case Outcome::NotWritten:
        *failure += replacing ? QStringLiteral(",保留原文件") : QStringLiteral(",未建文件");
        return false;
    case Outcome::Short:
        break;
    }
    // Short after all, though every step reported success: the backup goes back.
    if (backedUp && QFile::remove(path) && QFile::rename(backupPath, path))
        *failure += QStringLiteral(",已恢复原文件");
    else if (backedUp)
        *failure += QStringLiteral(",原文件保留在%1").arg(backupPath);
    else if (replacing)
        *failure += QStringLiteral(",原文件已被替换");
    return false;
}
