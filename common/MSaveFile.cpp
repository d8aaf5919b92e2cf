#include "MSaveFile.h"

#include "MFailureCause.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// A save running now touches its scratch within moments; one this old was cut off.
constexpr qint64 kScratchAgeSecs = 10 * 60;
// As QSaveFile: a chain of links longer than this is taken for the file itself.
constexpr int kMaxLinks = 128;

const QString& scratchMarker()
{
    static const QString marker = QStringLiteral(".tollen-scratch-");
    return marker;
}

bool isTemplateLetter(QChar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "<name>", the separator and the six letters Qt puts in place of "XXXXXX".
bool isFilledTemplate(const QString& entry, const QString& name, const QString& separator)
{
    return entry.size() == name.size() + separator.size() + 6 && entry.startsWith(name)
        && entry.midRef(name.size(), separator.size()) == separator
        && std::all_of(entry.end() - 6, entry.end(), isTemplateLetter);
}

bool isDraftItem(const QFileInfo& item, const QStringList& drafts)
{
    if (item.isSymLink() || !item.isFile())
        return false;
    const QString entry = item.fileName();
    const QString dot = QStringLiteral(".");
    return isFilledTemplate(entry, QStringLiteral("qt_temp"), dot)
        || std::any_of(drafts.begin(), drafts.end(), [&](const QString& draft) {
               return entry == draft || entry == draft + QStringLiteral(".lock")
                   || isFilledTemplate(entry, draft, dot);
           });
}

QFileInfoList entriesOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
}

enum class Outcome { Written, NotWritten, Short };

// Why a step failed: the system's text for the log and its error number.
struct Reason
{
    QString text;
    int systemError = 0;
};

// Writes the content into a scratch folder beside the file, flushed and
// checked, runs the step before the rename, renames it into place and checks
// its size. Until the rename a failure leaves the file in place untouched.
Outcome writeWhole(const QString& path, const QByteArray& content, Reason* reason,
                   const std::function<bool(Reason*)>& beforeRename = {})
{
    QFileInfo target(path);
    if (target.exists() && !target.isWritable()) {
        *reason = {QStringLiteral("原文件不可写"), EACCES};
        return Outcome::NotWritten;
    }
    for (int links = 0; links < kMaxLinks && target.isSymLink(); ++links)
        target.setFile(target.symLinkTarget());
    if (target.isSymLink())
        target.setFile(path);
    const bool replacing = target.exists();

    // The folder is the owner's alone: the content is nobody else's to read
    // before the file gets its permissions.
    // Qt keeps the system's text but not its number: errno is read right
    // after the step. A short write leaves Qt no text at all, but errno
    // holds the failure of the write that followed it.
    errno = 0;
    QTemporaryDir scratch(scratchTemplate(target.filePath()));
    if (!scratch.isValid()) {
        *reason = {scratch.errorString(), errno};
        return Outcome::NotWritten;
    }
    errno = 0;
    QFile file(scratch.filePath(target.fileName()));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush()
        || (replacing && !file.setPermissions(target.permissions()))) {
        *reason = {file.errorString(), errno};
        return Outcome::NotWritten;
    }
    // On the disk before it takes the file's place; a failure here is not
    // told apart, as QSaveFile does not.
    ::fsync(file.handle());
    errno = 0;
    file.close();
    if (file.error() != QFileDevice::NoError) {
        *reason = {file.errorString(), errno};
        return Outcome::NotWritten;
    }
    if (beforeRename && !beforeRename(reason))
        return Outcome::NotWritten;
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target.filePath()).constData())
        != 0) {
        *reason = {qt_error_string(errno), errno};
        return Outcome::NotWritten;
    }
    const QFileInfo written(target.filePath());
    if (written.isFile() && written.size() == content.size())
        return Outcome::Written;
    *reason = {QStringLiteral("写入后大小不符(%1/%2字节)").arg(written.size()).arg(content.size()), 0};
    return Outcome::Short;
}

} // namespace

QString keptOnFailure(const QString& path)
{
    return QFileInfo(path).isFile() ? QStringLiteral(",保留原文件") : QStringLiteral(",未建文件");
}

bool saveWholeFile(const QString& path, const QByteArray& content, QString* failure, const QString& backupPath,
                   QString* told)
{
    const bool replacing = QFileInfo(path).isFile();
    const QString untouched = keptOnFailure(path);
    const bool backedUp = replacing && !backupPath.isEmpty();
    const auto backUp = [&](Reason* reason) {
        QFile old(path);
        const QByteArray bytes = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
        if (old.error() != QFileDevice::NoError || bytes.size() != old.size()) {
            reason->text = QStringLiteral("读取原文件失败(%1)").arg(old.errorString());
            return false;
        }
        Reason why;
        if (writeWhole(backupPath, bytes, &why) == Outcome::Written)
            return true;
        *reason = {QStringLiteral("备份%1失败(%2)").arg(backupPath, why.text), why.systemError};
        return false;
    };

    Reason reason;
    QString kept;
    switch (writeWhole(path, content, &reason, backedUp ? std::function<bool(Reason*)>(backUp) : nullptr)) {
    case Outcome::Written:
        return true;
    case Outcome::NotWritten:
        kept = untouched;
        break;
    case Outcome::Short:
        // Short after all, though every step reported success: the backup goes back.
        if (backedUp && QFile::remove(path) && QFile::rename(backupPath, path))
            kept = QStringLiteral(",已恢复原文件");
        else if (backedUp)
            kept = QStringLiteral(",原文件保留在%1").arg(backupPath);
        else if (replacing)
            kept = QStringLiteral(",原文件已被替换");
        break;
    }
    *failure = reason.text + kept;
    if (told != nullptr)
        *told = writeFailureCause(reason.systemError) + kept;
    return false;
}

QString scratchTemplate(const QString& path)
{
    return path + scratchMarker() + QStringLiteral("XXXXXX");
}

void clearScratchBeside(const QString& path, const QStringList& drafts, ScratchLock lock)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    const QStringList held = QStringList(drafts) << name;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kScratchAgeSecs);
    const auto untouched = [&](const QFileInfo& item) {
        return lock == ScratchLock::Held || item.lastModified() < before;
    };
    QDir folder = target.absoluteDir();
    // Names first: a large folder (the user's own) is not read entry by entry.
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                 QDir::NoSort)) {
        if (!isFilledTemplate(entry, name, scratchMarker()))
            continue;
        const QFileInfo item(folder.filePath(entry));
        if (item.isSymLink() || !item.isDir() || !untouched(item))
            continue;
        const QFileInfoList inside = entriesOf(item.filePath());
        if (!std::all_of(inside.begin(), inside.end(),
                         [&](const QFileInfo& f) { return isDraftItem(f, held) && untouched(f); }))
            continue;
        for (const QFileInfo& f : inside)
            QFile::remove(f.filePath());
        folder.rmdir(entry);
    }
}
