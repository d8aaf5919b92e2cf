#include "VUserConfig.h"

#include "MLogMgr.h"
#include "VSecretStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>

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
    const QVariant value = settings.value(key, fallback);
    // An unquoted comma makes QSettings read a list; the text is what was meant.
    return value.type() == QVariant::StringList ? value.toStringList().join(',') : value.toString();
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

void VUserConfig::setIpport(const QString& address)
{
    QSettings settings(kGuiConfig, QSettings::IniFormat);
    openIni(settings);
    if (settings.status() != QSettings::NoError) {
        MLOG_ERROR(QString("读取配置更新IpPort失败:%1").arg(m_sBaseDir));
        return;
    }
    settings.setValue("IpPort", address);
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

    m_oUsers = QStringList{user};
    for (auto it = m_oHistoryUsers.cbegin(); it != m_oHistoryUsers.cend(); ++it)
        if (it.key() != user)
            m_oUsers.append(it.key());
    writeHistory();
}

bool VUserConfig::writeHistory()
{
    QSettings settings(historyPath(), QSettings::IniFormat);
    openIni(settings);
    if (settings.status() != QSettings::NoError) {
        MLOG_ERROR("打开用户历史数据文件错误");
        return false;
    }
    QStringList records;
    for (const QString& user : qAsConst(m_oUsers)) {
        const HistoryUser saved = m_oHistoryUsers.value(user);
        const QString passwordPart =
            m_oFilePasswords.contains(user) ? scramblePassword(saved.password) : QString();
        records << QString("%1:%2:%3").arg(user, passwordPart).arg(saved.loginType);
    }
    settings.setValue(kUsersKey, records.join('|'));
    settings.sync();
    return settings.status() == QSettings::NoError;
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
    // Written beside the old layout and renamed over it only when complete:
    // a failed save leaves the old layout as it was.
    const QString path = layoutPath(kUserLayout, kLayoutSuffix);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        MLOG_ERROR(QString("保存布局：%1 失败 :%2").arg(path, file.errorString()));
        return;
    }
    if (file.write(layout) != layout.size() || !file.commit()) {
        MLOG_ERROR(QString("保存布局：%1 失败 :%2").arg(path, file.errorString()));
        return;
    }
    // A backup left by an older save would shadow nothing now; drop it.
    QFile::remove(layoutPath(kUserLayout, kBackupSuffix));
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
