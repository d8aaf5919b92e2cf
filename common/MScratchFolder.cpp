/*
 * Makes a private folder beside a target file, named ".tollen-scratch-" plus six random letters,
 * where a save writes its draft under the target's own file name. It keeps descriptors for the
 * parent folder and the scratch folder so later calls work through them rather than through paths.
 * The destructor empties and removes the folder. Static helpers let a cleaner list a folder,
 * recognise scratch names and check ownership.
 */
#include "MScratchFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString& scratchMarker()
{
    static const QString marker = QStringLiteral(".tollen-scratch-");
    return marker;
}

constexpr int kLetters = 6;
// As QTemporaryDir: so many names taken in a row is not chance.
constexpr int kAttempts = 256;

bool isLetter(QChar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

QString randomLetters()
{
    QString letters;
    for (int i = 0; i < kLetters; ++i) {
        // Values 0–25 map to 'A'–'Z' and 26–51 to 'a'–'z'; for example, 30 gives 'e'.
        const int n = QRandomGenerator::global()->bounded(52);
        letters += QChar(n < 26 ? 'A' + n : 'a' + n - 26);
    }
    return letters;
}

} // namespace

MScratchFolder::MScratchFolder(const QString& target)
{
    const QFileInfo file(target);
    m_oName = QFile::encodeName(file.fileName());
    m_nBeside = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_nBeside < 0) {
        m_nError = errno;
        return;
    }
    // A name already taken (EEXIST) draws new letters. Any other mkdir error stops at once, and
    // 256 collisions end with EEXIST.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString name = scratchMarker() + randomLetters();
        const QByteArray encoded = QFile::encodeName(name);
        // Mode 0700 keeps the draft unreadable to other users before the file gets its
        // permissions.
        if (::mkdirat(m_nBeside, encoded.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            m_nError = errno;
            return;
        }
        // O_NOFOLLOW refuses a link swapped in under the new name. On failure the just-made folder
        // is removed so nothing is left behind.
        m_nFolder = ::openat(m_nBeside, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_nFolder < 0) {
            m_nError = errno;
            ::unlinkat(m_nBeside, encoded.constData(), AT_REMOVEDIR);
            return;
        }
        m_sFolderName = name;
        return;
    }
    m_nError = EEXIST;
}

MScratchFolder::~MScratchFolder()
{
    // Only a folder that was made and opened is emptied and removed; the parent descriptor is
    // closed in either case.
    if (m_nFolder >= 0) {
        // Only the save's own files lie in it: the draft and what a library
        // left beside it while writing it.
        for (const QByteArray& entry : entries(m_nFolder))
            ::unlinkat(m_nFolder, entry.constData(), 0);
        ::close(m_nFolder);
        ::unlinkat(m_nBeside, QFile::encodeName(m_sFolderName).constData(), AT_REMOVEDIR);
    }
    if (m_nBeside >= 0)
        ::close(m_nBeside);
}

QString MScratchFolder::errorString() const
{
    return qt_error_string(m_nError);
}

QString MScratchFolder::draftPath() const
{
    return folderPath() + QLatin1Char('/') + QFile::decodeName(m_oName);
}

QString MScratchFolder::folderPath() const
{
    // Goes through the held parent descriptor, so the path names the folder that was opened even
    // if the parent's own path changes.
    return QStringLiteral("/proc/self/fd/%1/%2").arg(m_nBeside).arg(m_sFolderName);
}

bool MScratchFolder::isFolderName(const QString& entry)
{
    // The name is the marker followed by exactly six ASCII letters and nothing more.
    return entry.size() == scratchMarker().size() + kLetters && entry.startsWith(scratchMarker())
        && std::all_of(entry.end() - kLetters, entry.end(), isLetter);
}

bool MScratchFolder::isOwn(int folder)
{
    struct stat info = {};
    return ::fstat(folder, &info) == 0 && info.st_uid == ::geteuid();
}

QList<QByteArray> MScratchFolder::entries(int folder)
{
    QList<QByteArray> names;
    // Duplicated because closedir() closes the descriptor it wraps, and the caller's descriptor
    // must stay open.
    const int listed = ::dup(folder);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}
