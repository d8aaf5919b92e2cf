#pragma once

#include "HistoryUser.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

// The program's small configuration files beside the settings database:
// "../config/guiconfig_se.ini", "../config/update_se.ini", the saved logins in
// "history.data" and the dock layout files. Used on the GUI thread only.
//
// Remembered passwords live in the secret store, not in "history.data": the
// file keeps its record format with an empty password part.
class VUserConfig final : public QObject
{
    Q_OBJECT

public:
    explicit VUserConfig(QObject* parent = nullptr);
    ~VUserConfig() override;

    QString winTitle() const;
    QString ipport() const;
    QString ipports() const;
    // Returns whether the file now holds the address; otherwise *failure, when
    // given, says why and that the file was kept (for the user's box).
    bool setIpport(const QString& address, QString* failure = nullptr);
    QString updateUrl() const;

    // Loads the saved logins; the files hang off the program's folder.
    void loadData();
    // The same, with the files hanging off the given folder.
    void loadData(const QString& baseDir);
    QStringList users() const;
    HistoryUser historyUser(const QString& user) const;
    // Puts the user first and rewrites "history.data" from the saved logins.
    // A name holding ":" or "|" cannot be stored in the file and is refused.
    // The password goes to the secret store without waiting for it; the
    // saved login holds it once the store has it.
    void save(const QString& user, const QString& password, const int& loginType, const bool& remember);
    // The users whose saved login another program's lock on "history.data"
    // kept from the file (the next save writes it too); empty when none.
    QStringList keptLogins() const;
    // For the close: writes what keptLogins names; true when nothing is kept.
    bool saveKeptLogins();

    static QString scramblePassword(const QString& password);
    static QString unscramblePassword(const QString& text);

    void saveUserLayout(const QByteArray& layout);
    QByteArray userLayout() const;
    QByteArray deftLayout() const;

private:
    QString historyPath() const;
    QString layoutPath(const QString& baseName, const QString& suffix) const;
    QString readIni(const QString& file, const QString& key, const QString& fallback, const QString& errorText) const;
    QByteArray readLayout(const QString& baseName) const;
    QString historyRecord(const QString& user) const;
    // This run's change (the logins it saved, or whose password it moved to
    // the store) applied to the records the file holds now.
    QString mergedHistory(const QString& now) const;
    bool writeHistory();

    QString m_sBaseDir;
    QStringList m_oUsers;
    QMap<QString, HistoryUser> m_oHistoryUsers;
    // Users whose password could not be moved into the secret store yet: their
    // old file entry is kept as it was, so nothing is lost.
    QSet<QString> m_oFilePasswords;
    // The latest save of each user: only its store answer fills the password.
    QHash<QString, quint64> m_oSaveTurns;
    quint64 m_iLastSave = 0;
    // Users whose record this run changed and the file does not hold yet.
    QSet<QString> m_oChangedUsers;
    QString m_sLastSaved;   // goes first in the file
    // The saved logins are not in "history.data": its lock was held.
    bool m_bHistoryKept = false;
};

// The shared instance: the login dialog's saved users, the default server and the layouts.
extern QPointer<VUserConfig> g_pUserConfig;
