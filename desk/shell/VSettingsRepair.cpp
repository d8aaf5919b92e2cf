/*
 * Checks a SQLite settings file at start-up and, when it is missing or damaged, rebuilds it from a
 * seed script. examine opens a uniquely named connection, runs quick_check, then checks each
 * required table and its columns. findingOf sorts each SQL error into Damaged, Busy or Unreadable
 * by SQLite's result code. checkAndRepair acts only on Missing or Damaged. It moves a damaged file
 * and its side files aside, builds the seed into "<path>.new" and renames that over the path.
 * notice turns the resulting Outcome into the text shown to the user.
 */
#include "VSettingsRepair.h"

#include "MLogMgr.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

// Makes each Connection's name unique, e.g. the first check registers "settings-check-1"; atomic
// so increments from different threads never hand out the same name.
std::atomic<int> g_nConnection{0};

// SQLite's primary result codes (the low byte of an extended code) that the
// check tells apart; the driver reports them as the native error code.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

using Verdict = VSettingsRepair::Verdict;
using Finding = VSettingsRepair::Finding;

// One connection for the duration of a check; gone before the file is moved.
class Connection final
{
public:
    // Registers a QSQLITE connection without opening it; the busy time-out makes SQLite retry a
    // locked file for up to busyTimeoutMs before it reports busy.
    Connection(const QString& path, int busyTimeoutMs)
        : m_sName(QStringLiteral("settings-check-%1").arg(++g_nConnection))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_sName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    }
    // Callers declare their QSqlDatabase copy after the Connection, so that copy is destroyed
    // first and no handle to the name is left when removeDatabase runs.
    ~Connection() { QSqlDatabase::removeDatabase(m_sName); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Passing false returns the handle unopened; the caller opens it so that it can read the open
    // error.
    QSqlDatabase db() const { return QSqlDatabase::database(m_sName, false); }

private:
    QString m_sName;
};

// Only SQLite's own verdict calls the file damaged; a lock is another
// program's, and any other failure says nothing about the file's contents.
Finding findingOf(const QSqlError& error)
{
    bool known = false;
    // The mask keeps the primary code of an extended one: 261 & 0xff is 5, so that is Busy. A code
    // that is not a number leaves known false, which gives Unreadable.
    const int code = error.nativeErrorCode().toInt(&known) & 0xff;
    const QString text = QStringLiteral("%1 [%2]").arg(error.text(), error.nativeErrorCode());
    if (known && (code == kSqliteCorrupt || code == kSqliteNotADb))
        return {Verdict::Damaged, text};
    if (known && (code == kSqliteBusy || code == kSqliteLocked))
        return {Verdict::Busy, text};
    return {Verdict::Unreadable, text};
}

// The checks run in order and the first failure is returned. A failed open also sets opens to
// false. quick_check must answer exactly one row, "ok". Then every listed table must exist and
// hold each listed column. A Finding left at its defaults means Sound.
Finding examineOpen(QSqlDatabase db, const VSettingsRepair::Tables& tables)
{
    if (!db.open()) {
        Finding finding = findingOf(db.lastError());
        finding.opens = false;
        return finding;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("pragma quick_check")))
        return findingOf(query.lastError());
    QStringList findings;
    while (query.next())
        findings << query.value(0).toString();
    // Rows that stopped early (a lock taken between them) are no verdict.
    if (query.lastError().isValid())
        return findingOf(query.lastError());
    // quick_check reports problems as rows instead of "ok"; they are joined with "; " into the
    // detail.
    if (findings != QStringList{QStringLiteral("ok")})
        return {Verdict::Damaged, findings.join(QStringLiteral("; "))};
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        QStringList columns;
        if (!query.exec(QStringLiteral("pragma table_info(%1)").arg(it.key())))
            return findingOf(query.lastError());
        while (query.next())
            columns << query.value(1).toString().toLower();
        if (query.lastError().isValid())
            return findingOf(query.lastError());
        // table_info gives no rows for a table that does not exist, so an empty list means the
        // table is missing.
        if (columns.isEmpty())
            return {Verdict::Damaged, QStringLiteral("缺少表%1").arg(it.key())};
        for (const QString& column : it.value())
            if (!columns.contains(column))
                return {Verdict::Damaged, QStringLiteral("表%1缺少列%2").arg(it.key(), column)};
    }
    return {};
}

// Runs the script (statements end with ";" at the end of a line) into a new file.
QString build(const QString& path, const QString& seed)
{
    // Lines starting with "--" are skipped. Other lines are gathered until one ends in ";", and
    // the gathered text then runs as one statement. Returns an empty string on success, otherwise
    // the error text.
    QFile script(seed);
    if (!script.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取%1").arg(seed);
    const QString text = QString::fromUtf8(script.readAll());
    Connection connection(path, VSettingsRepair::kBusyTimeoutMs);
    QSqlDatabase db = connection.db();
    if (!db.open())
        return db.lastError().text();
    QSqlQuery statement(db);
    // Everything runs in one transaction, so a failing statement is rolled back and nothing from
    // the script is committed.
    db.transaction();
    QString pending;
    for (const QString& line : text.split('\n')) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        pending += line + '\n';
        if (!line.trimmed().endsWith(';'))
            continue;
        if (!statement.exec(pending)) {
            const QString error = statement.lastError().text();
            db.rollback();
            return error;
        }
        pending.clear();
    }
    if (!db.commit())
        return db.lastError().text();
    // Closed here; the Connection's destructor then removes the registration on return, before the
    // caller renames the file.
    db.close();
    return QString();
}

} // namespace

// A path that does not exist is Missing. One that exists but is not a regular file is Unreadable
// with opens false. Otherwise the inner block ends the connection before returning, so the file is
// no longer held when the caller moves it.
VSettingsRepair::Finding VSettingsRepair::examine(const QString& path, const Tables& tables, int busyTimeoutMs)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {Verdict::Missing, QStringLiteral("文件不存在")};
    if (!info.isFile())
        return {Verdict::Unreadable, QStringLiteral("不是文件"), false};
    Finding finding;
    {
        Connection connection(path, busyTimeoutMs);
        QSqlDatabase db = connection.db();
        finding = examineOpen(db, tables);
        db.close();
    }
    return finding;
}

// Sound returns at once, and Busy and Unreadable are only logged; none of the three touches the
// file. Only Missing and Damaged go on to the rebuild below.
VSettingsRepair::Outcome VSettingsRepair::checkAndRepair(const QString& path, const QString& seed,
                                                         const Tables& tables, int busyTimeoutMs)
{
    Outcome outcome;
    const Finding finding = examine(path, tables, busyTimeoutMs);
    outcome.verdict = finding.verdict;
    outcome.problem = finding.detail;
    outcome.opens = finding.opens;
    switch (finding.verdict) {
    case Verdict::Sound:
        return outcome;
    case Verdict::Busy:
        MLOG_ERROR(QStringLiteral("设置文件%1被其他程序占用,等待%2毫秒后仍无法读取(%3);未检查也未修复,文件保持原样")
                       .arg(path)
                       .arg(busyTimeoutMs)
                       .arg(outcome.problem));
        return outcome;
    case Verdict::Unreadable:
        MLOG_ERROR(QStringLiteral("设置文件%1无法读取(%2);未检查也未修复,文件保持原样").arg(path, outcome.problem));
        return outcome;
    case Verdict::Missing:
    case Verdict::Damaged:
        break;
    }

    const QFileInfo info(path);
    // Makes the folder, so that a missing file can still be rebuilt in it.
    QDir().mkpath(info.absolutePath());
    if (info.exists()) {
        // For "localdb.db" the copy is named "localdb.damaged-<stamp>.db". If that name is taken,
        // "-2", "-3" and so on are added after the stamp until the name is free.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QString kept = info.dir().filePath(QStringLiteral("%1.damaged-%2.%3")
                                               .arg(info.completeBaseName(), stamp, info.suffix()));
        for (int n = 2; QFile::exists(kept); ++n)
            kept = info.dir().filePath(QStringLiteral("%1.damaged-%2-%3.%4")
                                           .arg(info.completeBaseName(), stamp)
                                           .arg(n)
                                           .arg(info.suffix()));
        // If the damaged file cannot be moved, nothing is rebuilt and the file stays where it is;
        // only outcome.error reports it.
        if (!QFile::rename(path, kept)) {
            outcome.error = QStringLiteral("无法移走损坏的文件%1").arg(path);
            MLOG_ERROR(QStringLiteral("设置文件%1损坏(%2),%3").arg(path, outcome.problem, outcome.error));
            return outcome;
        }
        outcome.keptCopy = kept;
        // SQLite's side files belong to the damaged copy, not to the new file.
        for (const char* side : {"-journal", "-wal", "-shm"})
            if (QFile::exists(path + side))
                QFile::rename(path + side, kept + side);
    }
    // The new file is built under "<path>.new" and only renamed over the path after the whole
    // script has committed, so the path never holds a half-built file. A ".new" left by an earlier
    // run is removed first.
    const QString building = path + ".new";
    QFile::remove(building);
    const QString error = build(building, seed);
    if (!error.isEmpty() || !QFile::rename(building, path)) {
        QFile::remove(building);
        // When build succeeded and only the rename failed, the path itself is named in the error.
        outcome.error = QStringLiteral("无法重建:%1").arg(error.isEmpty() ? path : error);
        MLOG_ERROR(QStringLiteral("设置文件%1损坏(%2),%3").arg(path, outcome.problem, outcome.error));
        return outcome;
    }
    // The rebuilt file is readable and writable by its owner only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    outcome.rebuilt = true;
    if (outcome.keptCopy.isEmpty())
        MLOG_ERROR(QStringLiteral("设置文件%1不存在,已按初始设置重建").arg(path));
    else
        MLOG_ERROR(QStringLiteral("设置文件%1损坏(%2),已另存为%3并按初始设置重建")
                       .arg(path, outcome.problem, outcome.keptCopy));
    return outcome;
}

// The cases are tried in order: Busy, then Unreadable that cannot be opened with the login reading
// the file, then other Unreadable, then a rebuild error, then a kept copy. Sound, and a Missing
// file rebuilt without error, have no kept copy and give an empty string.
QString VSettingsRepair::notice(const QString& path, const Outcome& outcome, bool loginReadsIt)
{
    const QString name = QFileInfo(path).fileName();
    // Without the server list only a default server is left to log in to.
    const QString noServerList =
        loginReadsIt ? QStringLiteral(",服务器列表也读不到,未设默认风控服务器时无法登录") : QString();
    const QString remedy = loginReadsIt ? QStringLiteral("\n请修复或移走%1后重新启动程序,移走后将按初始设置新建。")
                                              .arg(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
                                        : QString();
    if (outcome.verdict == Verdict::Busy)
        return QStringLiteral("设置文件%1正被其他程序占用,无法读取。文件未作改动;占用解除前,读不到的设置按默认值处理%2。")
            .arg(name, noServerList);
    if (outcome.verdict == Verdict::Unreadable && loginReadsIt && !outcome.opens)
        return QStringLiteral("设置文件%1无法读取(%2)。文件未作改动;打不开它就无法登录。%3")
            .arg(name, outcome.problem, remedy);
    if (outcome.verdict == Verdict::Unreadable)
        return QStringLiteral("设置文件%1无法读取(%2)。文件未作改动;读不到的设置按默认值处理%3。%4")
            .arg(name, outcome.problem, noServerList, remedy);
    if (!outcome.error.isEmpty())
        return QStringLiteral("设置文件%1已损坏,且%2").arg(name, outcome.error);
    if (outcome.keptCopy.isEmpty())
        return QString();
    return QStringLiteral("设置文件%1已损坏,已恢复为初始设置。原文件保存为:%2")
        .arg(name, QDir::cleanPath(QFileInfo(outcome.keptCopy).absoluteFilePath()));
}

// Every column name is lower case, matching the lowered table_info names that examineOpen compares
// them with.
VSettingsRepair::Tables VSettingsRepair::localTables()
{
    return {{QStringLiteral("cfgsystem"), {"groupname", "paramname", "paramvalue"}},
            {QStringLiteral("cfgconnect"),
             {"connname", "address", "port", "netspeed", "netdelayed", "status", "remark"}}};
}

VSettingsRepair::Tables VSettingsRepair::systemTables()
{
    // Includes the "encrypt" column that VSystemDb reads and updates.
    return {{QStringLiteral("cfgsystem"), {"groupname", "paramname", "paramvalue", "encrypt"}}};
}
