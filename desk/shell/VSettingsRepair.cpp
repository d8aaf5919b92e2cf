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

std::atomic<int> g_nConnection{0};

// One connection for the duration of a check; gone before the file is moved.
class Connection final
{
public:
    explicit Connection(const QString& path)
        : m_sName(QStringLiteral("settings-check-%1").arg(++g_nConnection))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_sName);
        db.setDatabaseName(path);
    }
    ~Connection() { QSqlDatabase::removeDatabase(m_sName); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_sName, false); }

private:
    QString m_sName;
};

QString examine(QSqlDatabase db, const VSettingsRepair::Tables& tables)
{
    if (!db.open())
        return db.lastError().text();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("pragma quick_check")))
        return query.lastError().text();
    QStringList findings;
    while (query.next())
        findings << query.value(0).toString();
    if (findings != QStringList{QStringLiteral("ok")})
        return findings.join(QStringLiteral("; "));
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        QStringList columns;
        if (!query.exec(QStringLiteral("pragma table_info(%1)").arg(it.key())))
            return query.lastError().text();
        while (query.next())
            columns << query.value(1).toString().toLower();
        if (columns.isEmpty())
            return QStringLiteral("缺少表%1").arg(it.key());
        for (const QString& column : it.value())
            if (!columns.contains(column))
                return QStringLiteral("表%1缺少列%2").arg(it.key(), column);
    }
    return QString();
}

// Runs the script (statements end with ";" at the end of a line) into a new file.
QString build(const QString& path, const QString& seed)
{
    QFile script(seed);
    if (!script.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取%1").arg(seed);
    const QString text = QString::fromUtf8(script.readAll());
    Connection connection(path);
    QSqlDatabase db = connection.db();
    if (!db.open())
        return db.lastError().text();
    QSqlQuery statement(db);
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
    db.close();
    return QString();
}

} // namespace

QString VSettingsRepair::problemOf(const QString& path, const Tables& tables)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("文件不存在");
    QString problem;
    {
        Connection connection(path);
        QSqlDatabase db = connection.db();
        problem = examine(db, tables);
        db.close();
    }
    return problem;
}

VSettingsRepair::Outcome VSettingsRepair::checkAndRepair(const QString& path, const QString& seed,
                                                         const Tables& tables)
{
    Outcome outcome;
    outcome.problem = problemOf(path, tables);
    if (outcome.problem.isEmpty())
        return outcome;

    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    if (info.exists()) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QString kept = info.dir().filePath(QStringLiteral("%1.damaged-%2.%3")
                                               .arg(info.completeBaseName(), stamp, info.suffix()));
        for (int n = 2; QFile::exists(kept); ++n)
            kept = info.dir().filePath(QStringLiteral("%1.damaged-%2-%3.%4")
                                           .arg(info.completeBaseName(), stamp)
                                           .arg(n)
                                           .arg(info.suffix()));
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
    const QString building = path + ".new";
    QFile::remove(building);
    const QString error = build(building, seed);
    if (!error.isEmpty() || !QFile::rename(building, path)) {
        QFile::remove(building);
        outcome.error = QStringLiteral("无法重建:%1").arg(error.isEmpty() ? path : error);
        MLOG_ERROR(QStringLiteral("设置文件%1损坏(%2),%3").arg(path, outcome.problem, outcome.error));
        return outcome;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    outcome.rebuilt = true;
    if (outcome.keptCopy.isEmpty())
        MLOG_ERROR(QStringLiteral("设置文件%1不存在,已按初始设置重建").arg(path));
    else
        MLOG_ERROR(QStringLiteral("设置文件%1损坏(%2),已另存为%3并按初始设置重建")
                       .arg(path, outcome.problem, outcome.keptCopy));
    return outcome;
}

QString VSettingsRepair::notice(const QString& path, const Outcome& outcome)
{
    if (!outcome.error.isEmpty())
        return QStringLiteral("设置文件%1已损坏,且%2").arg(QFileInfo(path).fileName(), outcome.error);
    return QStringLiteral("设置文件%1已损坏,已恢复为初始设置。原文件保存为:%2")
        .arg(QFileInfo(path).fileName(), QDir::cleanPath(QFileInfo(outcome.keptCopy).absoluteFilePath()));
}

VSettingsRepair::Tables VSettingsRepair::localTables()
{
    return {{QStringLiteral("cfgsystem"), {"groupname", "paramname", "paramvalue"}},
            {QStringLiteral("cfgconnect"),
             {"connname", "address", "port", "netspeed", "netdelayed", "status", "remark"}}};
}

VSettingsRepair::Tables VSettingsRepair::systemTables()
{
    return {{QStringLiteral("cfgsystem"), {"groupname", "paramname", "paramvalue", "encrypt"}}};
}
