#include "MSaveFile.h"

#include "MFailureCause.h"
#include "MScratchFolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A save running now touches its scratch within moments; one this old was cut off.
constexpr qint64 kScratchAgeSecs = 10 * 60;
// As QSaveFile: a chain of links longer than this is taken for the file itself.
constexpr int kMaxLinks = 128;

// The scratch folders of earlier versions: "<file>.tollen-scratch-" and six
// letters, holding the file's draft or one of these.
const QStringList& formerDrafts()
{
    static const QStringList drafts = {QStringLiteral("export.xlsx"), QStringLiteral("report.pdf"),
                                       QStringLiteral("settings.ini"), QStringLiteral("checked.ini")};
    return drafts;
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

// A draft named so, or what Qt leaves while writing it ("<draft>.lock",
// "<draft>.XXXXXX").
bool isDraftOf(const QString& entry, const QString& draft)
{
    return entry == draft || entry == draft + QStringLiteral(".lock")
        || isFilledTemplate(entry, draft, QStringLiteral("."));
}

enum class Outcome { Written, NotWritten, Short };

// Why a step failed: the system's text for the log and its error number.
struct Reason
{
    QString text;
    int systemError = 0;
};

Reason systemReason()
{
    const int error = errno;
    return {qt_error_string(error), error};
}

// As the kernel's fs.protected_symlinks rules at open(), which a link
// resolved here escapes: in a sticky folder everyone may write to, a link is
// followed only when it is the user's or the folder owner's. Another user
// may plant one there pointing at his own file.
bool isForeignLink(const QString& link)
{
    struct stat own = {};
    struct stat folder = {};
    if (::lstat(QFile::encodeName(link).constData(), &own) != 0
        || ::stat(QFile::encodeName(QFileInfo(link).absolutePath()).constData(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return shared && own.st_uid != ::geteuid() && own.st_uid != folder.st_uid;
}

bool writeAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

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
    for (int links = 0; links < kMaxLinks && target.isSymLink(); ++links) {
        if (isForeignLink(target.filePath())) {
            *reason = {QStringLiteral("原文件是其他用户的链接"), EACCES};
            return Outcome::NotWritten;
        }
        target.setFile(target.symLinkTarget());
    }
    if (target.isSymLink())
        target.setFile(path);
    struct stat old = {};
    const bool replacing = ::stat(QFile::encodeName(target.filePath()).constData(), &old) == 0;

    // The folder is the owner's alone: the content is nobody else's to read
    // before the file gets its permissions. A new file gets those of any new
    // file (0666 under the umask), a replaced one keeps its own.
    MScratchFolder scratch(target.filePath());
    if (!scratch.isValid()) {
        *reason = {scratch.errorString(), scratch.error()};
        return Outcome::NotWritten;
    }
    const char* name = scratch.name().constData();
    const int fd = ::openat(scratch.folder(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = systemReason();
        return Outcome::NotWritten;
    }
    // On the disk before it takes the file's place; a failure of the sync
    // is not told apart, as QSaveFile does not.
    const bool written = writeAll(fd, content) && (!replacing || ::fchmod(fd, old.st_mode & 0777) == 0);
    if (written)
        ::fsync(fd);
    else
        *reason = systemReason();
    if (::close(fd) != 0 && written) {
        *reason = systemReason();
        return Outcome::NotWritten;
    }
    if (!written)
        return Outcome::NotWritten;
    if (beforeRename && !beforeRename(reason))
        return Outcome::NotWritten;
    if (::renameat(scratch.folder(), name, scratch.beside(), name) != 0) {
        *reason = systemReason();
        return Outcome::NotWritten;
    }
    struct stat placed = {};
    const bool isFile = ::fstatat(scratch.beside(), name, &placed, 0) == 0 && S_ISREG(placed.st_mode);
    if (isFile && placed.st_size == content.size())
        return Outcome::Written;
    *reason = {QStringLiteral("写入后大小不符(%1/%2字节)").arg(isFile ? qint64(placed.st_size) : 0).arg(content.size()), 0};
    return Outcome::Short;
}

// The file's times and what it is, its link not followed; false when it is gone.
bool statAt(int folder, const QByteArray& name, struct stat* info)
{
    return ::fstatat(folder, name.constData(), info, AT_SYMLINK_NOFOLLOW) == 0;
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
        // Seen after the failure: the folder may have gone meanwhile.
        kept = keptOnFailure(path);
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

void clearScratchBeside(const QString& path, ScratchLock lock)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    const int beside = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (beside < 0)
        return;
    const qint64 before = QDateTime::currentSecsSinceEpoch() - kScratchAgeSecs;
    const auto untouched = [&](const struct stat& item) { return item.st_mtime < before; };
    for (const QByteArray& encoded : MScratchFolder::entries(beside)) {
        const QString entry = QFile::decodeName(encoded);
        // A folder of earlier versions names its file; one of now holds
        // nothing but the file's draft, named as the file.
        const bool named = isFilledTemplate(entry, name, QStringLiteral(".tollen-scratch-"));
        if (!named && !MScratchFolder::isFolderName(entry))
            continue;
        struct stat item = {};
        if (!statAt(beside, encoded, &item) || !S_ISDIR(item.st_mode))
            continue;
        const int folder = ::openat(beside, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        // Asked of the folder opened, not of the name: root may empty
        // another user's folder, but it is not the program's to clear.
        if (!MScratchFolder::isOwn(folder)) {
            ::close(folder);
            continue;
        }
        bool old = untouched(item);
        const QList<QByteArray> inside = MScratchFolder::entries(folder);
        const bool drafts = std::all_of(inside.begin(), inside.end(), [&](const QByteArray& file) {
            struct stat draft = {};
            if (!statAt(folder, file, &draft) || !S_ISREG(draft.st_mode))
                return false;
            old = old && untouched(draft);
            const QString draftName = QFile::decodeName(file);
            return isDraftOf(draftName, name)
                || (named
                    && (isFilledTemplate(draftName, QStringLiteral("qt_temp"), QStringLiteral("."))
                        || std::any_of(formerDrafts().begin(), formerDrafts().end(),
                                       [&](const QString& d) { return isDraftOf(draftName, d); })));
        });
        // Under the file's lock no other save of it runs, and a folder that
        // holds its draft, or names it, is its own; any other goes only once
        // nobody has touched it for minutes.
        const bool own = named || !inside.isEmpty();
        if (drafts && (old || (lock == ScratchLock::Held && own))) {
            for (const QByteArray& file : inside)
                ::unlinkat(folder, file.constData(), 0);
            ::unlinkat(beside, encoded.constData(), AT_REMOVEDIR);
        }
        ::close(folder);
    }
    ::close(beside);
}
