#include "VUserConfig.h"

#include "MLogMgr.h"
#include "MSaveFile.h"
#include "MScratchFolder.h"
#include "VSecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>

#include <functional>
#include <utility>

QPointer<VUserConfig> g_pUserConfig = new VUserConfig;

namespace {

const QString kGuiConfig = QStringLiteral("../config/guiconfig_se.ini");
const QString kUpdateConfig = QStringLiteral("../config/update_se.ini");
const QString kUsersKey = QStringLiteral("login/users");
const QString kUserLayout = QStringLiteral("UserLayoutData");
const QString kDefaultLayout = QStringLiteral("DefualtLayoutData");
const QString kLayoutSuffix = QStringLiteral(".lyt");
const QString kBackupSuffix = QStringLiteral("_bac.lyt");

QChar randomLetter()
{
    return QChar('A' + QRandomGenerator::global()->bounded(26));
}

QString trimEnds(const QString& text)
{
    return text.size() > 2 ? text.mid(1, text.size() - 2) : QString();
}

void openIni(QSettings& settings)
{
    settings.setIniCodec("UTF-8");
}

// An unquoted comma makes QSettings read a list; the text is what was meant.
QString iniText(const QVariant& value)
{
    return value.type() == QVariant::StringList ? value.toStringList().join(',') : value.toString();
}

QVariantMap iniValues(const QSettings& settings)
{
    QVariantMap values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// Another instance may be writing the file with QSettings; its write holds
// the lock for moments, and a lock left by a program that ended is taken at
// once. The GUI thread waits no longer than about that: a program that keeps
// the lock does not freeze the desk.
constexpr int kIniLockWaitMs = 300;
// A lock file is taken over only when nobody holds its native lock (Qt checks
// that before it removes a stale one): a live holder keeps it, and a file its
// holder has let go, which has no owner for Qt to ask after (one a flock
// holder leaves), is taken at once rather than after Qt's 30 s. The margin
// covers a holder between making the file and locking it.
constexpr int kReleasedLockMs = 100;

// The value to write, from the key's value in the file under its lock.
using IniChange = std::function<QString(const QVariant& now)>;

// Sets one value of an INI file. QSettings gives the INI form, written into a
// scratch copy beside the file and read back whole; the checked bytes then
// replace the file, so that a failed write leaves the file as it was. The
// file's lock, the one QSettings takes to write it, is held throughout.
// lockHeld tells a lock another program holds from every other failure.
bool writeIniValue(const QString& file, const QString& key, const IniChange& change, QString* failure,
                   bool* lockHeld = nullptr)
{
    // As QSettings does: "bin/../config" is a path even where bin/ is not,
    // and the folder of a new file is made.
    const QString path = QDir::cleanPath(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kReleasedLockMs);
    if (!lock.tryLock(kIniLockWaitMs)) {
        // Held by another is not the same as a lock file that cannot be made
        // (a full disk, a read-only folder).
        const bool held = lock.error() == QLockFile::LockFailedError;
        if (lockHeld != nullptr)
            *lockHeld = held;
        *failure = held ? QStringLiteral("无法锁定文件,保留原文件") : QStringLiteral("无法建立锁文件,保留原文件");
        return false;
    }
    // Saves cut off earlier (a kill) left their scratch beside the file;
    // under the lock none of them is still running.
    clearScratchBeside(path, ScratchLock::Held);
    // The copy is written with the file's bytes, not by QFile::copy, whose
    // own scratch name would not tell whose it is.
    MScratchFolder scratch(path);
    const QString copy = scratch.draftPath();
    QFile original(path);
    QFile draft(copy);
    const auto copied = [&] {
        const QByteArray bytes = original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
        return original.error() == QFileDevice::NoError && draft.open(QIODevice::WriteOnly)
            && draft.write(bytes) == bytes.size() && draft.flush();
    };
    if (!scratch.isValid() || (original.exists() && !copied())) {
        *failure = QStringLiteral("无法准备临时文件,保留原文件");
        return false;
    }
    draft.close();
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QVariantMap meant;
    {
        QSettings settings(copy, QSettings::IniFormat);
        openIni(settings);
        // What the file holds now is not known: nothing is written over it.
        if (settings.status() != QSettings::NoError) {
            *failure = QStringLiteral("读取原文件失败,保留原文件");
            return false;
        }
        meant = iniValues(settings);
        const QString value = change(settings.value(key));
        meant.insert(key, value);
        settings.setValue(key, value);
    }
    // Read back from a scratch folder of its own: QSettings answers the file
    // it has just written from its memory, not from the disk.
    MScratchFolder checking(path);
    const QString checked = checking.draftPath();
    QFile rendered(checked);
    if (!checking.isValid() || !QFile::rename(copy, checked) || !rendered.open(QIODevice::ReadOnly)) {
        *failure = QStringLiteral("临时文件写入失败,保留原文件");
        return false;
    }
    QSettings check(checked, QSettings::IniFormat);
    openIni(check);
    if (check.status() != QSettings::NoError || iniValues(check) != meant) {
        *failure = QStringLiteral("临时文件写入不全,保留原文件");
        return false;
    }
    return saveWholeFile(path, rendered.readAll(), failure);
}

} // namespace

VUserConfig::VUserConfig(QObject* parent) : QObject(parent) {}

VUserConfig::~VUserConfig() = default;

QString VUserConfig::readIni(const QString& file, const QString& key, const QString& fallback,
                             const QString& errorText) const
{
    QSettings settings(file, QSettings::IniFormat);
    openIni(settings);
    if (settings.status() != QSettings::NoError) {
        MLOG_ERROR(errorText.arg(m_sBaseDir));
        return QString();
    }
    return iniText(settings.value(key, fallback));
}

QString VUserConfig::winTitle() const
{
    return readIni(kGuiConfig, "TitleText", "风控终端", "读取配置更新TitleText失败:%1");
}

QString VUserConfig::ipport() const
{
    return readIni(kGuiConfig, "IpPort", "", "读取配置更新IpPort失败:%1");
}

QString VUserConfig::ipports() const
{
    return readIni(kGuiConfig, "IpPorts", "", "读取配置更新IpPort失败:%1");
}

bool VUserConfig::setIpport(const QString& address, QString* failure)
{
    QString why;
    QSettings settings(kGuiConfig, QSettings::IniFormat);
    openIni(settings);
    if (settings.status() != QSettings::NoError) {
        MLOG_ERROR(QString("读取配置更新IpPort失败:%1").arg(m_sBaseDir));
        why = QStringLiteral("读取原文件失败,保留原文件");
    } else if (writeIniValue(kGuiConfig, QStringLiteral("IpPort"), [&](const QVariant&) { return address; }, &why)) {
        return true;
    } else {
        MLOG_ERROR(QString("保存配置IpPort:%1 失败 :%2").arg(kGuiConfig, why));
    }
    if (failure != nullptr)
        *failure = why;
    return false;
}

QString VUserConfig::updateUrl() const
{
    return readIni(kUpdateConfig, "url", "", "读取配置更新url失败:%1");
}

QString VUserConfig::historyPath() const
{
    return m_sBaseDir + "/../config/history.data";
}

void VUserConfig::loadData()
{
    loadData(QCoreApplication::applicationDirPath());
}

void VUserConfig::loadData(const QString& baseDir)
{
    m_sBaseDir = baseDir;
    // The lists are what the file holds: loading again lists nobody twice.
    m_oUsers.clear();
    m_oHistoryUsers.clear();
    m_oFilePasswords.clear();
    m_oChangedUsers.clear();
    m_sLastSaved.clear();
    m_bHistoryKept = false;
    QSettings settings(historyPath(), QSettings::IniFormat);
    openIni(settings);
    if (settings.status() != QSettings::NoError) {
        MLOG_ERROR("加载历史用户数据错误");
        return;
    }
    const QString users = settings.value(kUsersKey).toString();
    if (users.isEmpty()) {
        MLOG_INFO("加载历史用户数据为空");
        return;
    }

    bool moved = false;
    for (const QString& record : users.split('|', Qt::SkipEmptyParts)) {
        const QStringList parts = record.split(':', Qt::SkipEmptyParts);
        HistoryUser saved;
        saved.user = parts.value(0);
        if (parts.size() >= 3) {
            // A password part in the file is from before the secret store:
            // move it there once; keep it in the file until that works.
            saved.password = unscramblePassword(parts[1]);
            saved.loginType = parts[2].toInt();
            if (!saved.password.isEmpty()) {
                if (VSecretStore::writePassword(saved.user, saved.password)) {
                    moved = true;
                    m_oFilePasswords.remove(saved.user);
                    m_oChangedUsers.insert(saved.user);
                } else {
                    m_oFilePasswords.insert(saved.user);
                }
            }
        } else {
            if (parts.size() == 2)
                saved.loginType = parts[1].toInt();
            VSecretStore::readPassword(saved.user, &saved.password);
        }
        m_oUsers.append(saved.user);
        m_oHistoryUsers.insert(saved.user, saved);
    }
    if (moved)
        writeHistory();
}

QStringList VUserConfig::users() const
{
    return m_oUsers;
}

HistoryUser VUserConfig::historyUser(const QString& user) const
{
    return m_oHistoryUsers.value(user);
}

void VUserConfig::save(const QString& user, const QString& password, const int& loginType, const bool& remember)
{
    if (user.contains(':') || user.contains('|')) {
        MLOG_ERROR(QString("用户名含有分隔符,不保存:%1").arg(user));
        return;
    }
    HistoryUser saved;
    saved.user = user;
    saved.loginType = loginType;
    // The login does not wait for the store: without a store that answers,
    // the password is simply not remembered (and the failure logged).
    const quint64 turn = ++m_iLastSave;
    m_oSaveTurns.insert(user, turn);
    if (remember)
        VSecretStore::writePasswordLater(user, password, this, [this, user, password, turn](bool stored) {
            if (stored && m_oSaveTurns.value(user) == turn && m_oHistoryUsers.contains(user))
                m_oHistoryUsers[user].password = password;
        });
    else
        VSecretStore::removePasswordLater(user);
    m_oFilePasswords.remove(user);
    m_oHistoryUsers.insert(user, saved);
    m_oChangedUsers.insert(user);
    m_sLastSaved = user;

    m_oUsers = QStringList{user};
    for (auto it = m_oHistoryUsers.cbegin(); it != m_oHistoryUsers.cend(); ++it)
        if (it.key() != user)
            m_oUsers.append(it.key());
    writeHistory();
}

QString VUserConfig::historyRecord(const QString& user) const
{
    const HistoryUser saved = m_oHistoryUsers.value(user);
    const QString passwordPart = m_oFilePasswords.contains(user) ? scramblePassword(saved.password) : QString();
    return QString("%1:%2:%3").arg(user, passwordPart).arg(saved.loginType);
}

QString VUserConfig::mergedHistory(const QString& now) const
{
    // Records of other programs stay as they are; a name twice keeps its last.
    QStringList order;
    QMap<QString, QString> records;
    for (const QString& record : now.split('|', Qt::SkipEmptyParts)) {
        const QString user = record.split(':', Qt::SkipEmptyParts).value(0);
        if (user.isEmpty())
            continue;
        if (!records.contains(user))
            order << user;
        records.insert(user, record);
    }
    for (const QString& user : qAsConst(m_oUsers)) {
        const bool inFile = records.contains(user);
        if (!inFile)
            order << user;
        if (!inFile || m_oChangedUsers.contains(user))
            records.insert(user, historyRecord(user));
    }
    // A login saved this run goes first, the others follow in name order.
    if (!m_sLastSaved.isEmpty() && records.contains(m_sLastSaved)) {
        order = records.keys();
        order.removeAll(m_sLastSaved);
        order.prepend(m_sLastSaved);
    }
    QStringList written;
    for (const QString& user : qAsConst(order))
        written << records.value(user);
    return written.join('|');
}

bool VUserConfig::writeHistory()
{
    QSettings settings(historyPath(), QSettings::IniFormat);
    openIni(settings);
    if (settings.status() != QSettings::NoError) {
        MLOG_ERROR("打开用户历史数据文件错误");
        return false;
    }
    // Applied to what the file holds under its lock: another program (a second
    // desk in the same folder) may have saved a login since this one loaded.
    const auto merge = [this](const QVariant& now) { return mergedHistory(now.toString()); };
    QString failure;
    bool lockHeld = false;
    if (writeIniValue(historyPath(), kUsersKey, merge, &failure, &lockHeld)) {
        m_oChangedUsers.clear();
        if (std::exchange(m_bHistoryKept, false))
            MLOG_INFO(QString("锁定时未保存的用户历史数据已写入:%1").arg(historyPath()));
        return true;
    }
    MLOG_ERROR(QString("保存用户历史数据:%1 失败 :%2").arg(historyPath(), failure));
    // What another program's lock kept back goes with the file's next save,
    // or at the close.
    if (lockHeld && !std::exchange(m_bHistoryKept, true))
        MLOG_INFO(QString("用户历史数据将在下次保存或程序关闭时写入:%1").arg(historyPath()));
    return false;
}

QStringList VUserConfig::keptLogins() const
{
    if (!m_bHistoryKept)
        return {};
    QStringList users = m_oChangedUsers.values();
    users.sort();
    return users;
}

bool VUserConfig::saveKeptLogins()
{
    return !m_bHistoryKept || writeHistory();
}

QString VUserConfig::scramblePassword(const QString& password)
{
    const QString padded = randomLetter() + password + randomLetter();
    const QByteArray hex = padded.toUtf8().toBase64().toHex();
    return randomLetter() + QString::fromLatin1(hex) + randomLetter();
}

QString VUserConfig::unscramblePassword(const QString& text)
{
    if (text.size() <= 2)
        return QString();
    const QByteArray base64 = QByteArray::fromHex(trimEnds(text).toLatin1());
    return trimEnds(QString::fromUtf8(QByteArray::fromBase64(base64)));
}

QString VUserConfig::layoutPath(const QString& baseName, const QString& suffix) const
{
    return m_sBaseDir.isEmpty() ? baseName + suffix : QString("%1/%2").arg(m_sBaseDir, baseName) + suffix;
}

void VUserConfig::saveUserLayout(const QByteArray& layout)
{
    // The old layout stays, in place or in its backup, until the new one is
    // in place whole; only then does the backup go.
    const QString path = layoutPath(kUserLayout, kLayoutSuffix);
    const QString backup = layoutPath(kUserLayout, kBackupSuffix);
    // What saves cut off earlier (a kill) left beside the two files goes first.
    for (const QString& file : {path, backup})
        clearScratchBeside(file, ScratchLock::NotHeld);
    QString failure;
    if (!saveWholeFile(path, layout, &failure, backup)) {
        MLOG_ERROR(QString("保存布局：%1 失败 :%2").arg(path, failure));
        return;
    }
    QFile::remove(backup);
}

QByteArray VUserConfig::readLayout(const QString& baseName) const
{
    QFile file(layoutPath(baseName, kLayoutSuffix));
    if (!file.open(QIODevice::ReadOnly)) {
        MLOG_INFO(QString("加载配置文件:%1 失败:%2").arg(file.fileName(), file.errorString()));
        file.setFileName(layoutPath(baseName, kBackupSuffix));
        if (!file.open(QIODevice::ReadOnly)) {
            MLOG_INFO(QString("加载备份配置文件:%1 失败:%2").arg(file.fileName(), file.errorString()));
            return QByteArray();
        }
    }
    return file.readAll();
}

QByteArray VUserConfig::userLayout() const
{
    const QByteArray layout = readLayout(kUserLayout);
    if (layout.isEmpty()) {
        MLOG_INFO("加载备份配置文件失败:无数据 使用默认布局");
        return deftLayout();
    }
    return layout;
}

QByteArray VUserConfig::deftLayout() const
{
    const QByteArray layout = readLayout(kDefaultLayout);
    if (layout.isEmpty())
        MLOG_INFO("加载置文件失败");
    return layout;
}
