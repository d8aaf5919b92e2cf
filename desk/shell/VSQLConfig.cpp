#include "VSQLConfig.h"

#include "MLogMgr.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

std::atomic<int> VSQLConfig::s_nConnections{0};

namespace {
// SQLite's primary result code (the low byte of an extended one) for a lock
// another connection holds; the driver reports it as the native error code.
constexpr int kSqliteBusy = 5;
// How often a known-held file is tried while nothing else uses it.
constexpr int kBusyWatchMs = 1000;
} // namespace

VSQLConfig::VSQLConfig(QString folder, QObject* parent)
    : QObject(parent)
    , m_sDir(std::move(folder))
{
    m_oBusyWatch.setInterval(kBusyWatchMs);
    connect(&m_oBusyWatch, &QTimer::timeout, this, &VSQLConfig::tryBusyFile);
}

VSQLConfig::~VSQLConfig()
{
    close();
}

bool VSQLConfig::ownsUse() const
{
    return m_oOwner.load() == std::this_thread::get_id();
}

void VSQLConfig::acquireUse()
{
    m_oUseMutex.lock();
    m_oOwner = std::this_thread::get_id();
}

void VSQLConfig::releaseUse()
{
    if (!ownsUse())
        return;
    m_oOwner = std::thread::id();
    m_oUseMutex.unlock();
}

void VSQLConfig::setDir(const QString& folder)
{
    close();
    acquireUse();
    m_sDir = folder;
    releaseUse();
}

VSQLConfig::Session::Session(Session&& other) noexcept : m_pDb(other.m_pDb), m_bOwns(other.m_bOwns)
{
    other.m_bOwns = false;
}

VSQLConfig::Session::~Session()
{
    close();
}

bool VSQLConfig::Session::isOpen() const
{
    return m_pDb->isOpen();
}

void VSQLConfig::Session::close()
{
    if (m_bOwns)
        m_pDb->close();
    m_bOwns = false;
}

VSQLConfig::Session VSQLConfig::session(const QString& dbName)
{
    if (isOpen())
        return Session(this, false);
    return Session(this, open(dbName));
}

bool VSQLConfig::open(const QString& dbName)
{
    if (ownsUse()) {
        setLastError(QStringLiteral("already open on this thread"));
        return false;
    }
    // Qt's driver list is filled on first use behind a lock of its own, so it
    // is asked only by the thread that holds the accessor.
    acquireUse();
    if (!QSqlDatabase::drivers().contains(QStringLiteral("QSQLITE"))) {
        setLastError(QStringLiteral("系统没有安装SQLITE驱动,无法连接SQLITE"));
        releaseUse();
        return false;
    }

    const int number = ++s_nConnections;
    setLastError(QString());
    m_sConnectionName = QStringLiteral("%1_%2").arg(dbName).arg(number);
    {
        std::lock_guard<std::mutex> lock(m_oFieldMutex);
        m_sDbName = dbName;
    }
    m_oDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_sConnectionName);
    if (!m_oDb.isValid()) {
        setLastError(m_oDb.lastError().text());
        closeConnection();
        releaseUse();
        return false;
    }
    m_oDb.setDatabaseName(QDir::currentPath() + "/" + m_sDir + "/" + dbName);
    m_nBusyWaitMs = m_bKnownBusy ? kKnownBusyWaitMs : kBusyWaitMs;
    m_oDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_nBusyWaitMs));
    m_bOpen = m_oDb.open();
    setLastError(m_oDb.lastError().text());
    if (!m_bOpen) {
        closeConnection();
        releaseUse();
        return false;
    }
    m_pQuery = std::make_unique<QSqlQuery>(m_oDb);
    m_pExec = std::make_unique<QSqlQuery>(m_oDb);
    return true;
}

void VSQLConfig::close()
{
    if (!ownsUse())
        return;
    closeConnection();
    releaseUse();
}

void VSQLConfig::closeConnection()
{
    m_nRowCount = 0;
    m_bOpen = false;
    m_pQuery.reset();
    m_pExec.reset();
    if (m_oDb.isOpen())
        m_oDb.close();
    m_oDb = QSqlDatabase();
    // Forget the connection's registration too: a long run would otherwise
    // collect one per opening.
    if (!m_sConnectionName.isEmpty())
        QSqlDatabase::removeDatabase(m_sConnectionName);
    m_sConnectionName.clear();
}

QSqlQuery* VSQLConfig::reader() const
{
    // Another thread's open accessor is closed as far as this thread goes.
    return ownsUse() ? m_pQuery.get() : nullptr;
}

bool VSQLConfig::runPrepared(QSqlQuery& statement, const QString& sql, const QVariantList& values)
{
    if (values.isEmpty())
        return statement.exec(sql);
    if (!statement.prepare(sql))
        return false;
    for (const QVariant& v : values)
        statement.addBindValue(v);
    return statement.exec();
}

// Another thread's time-out, or a statement that got through, changes the
// wait of a connection already open.
void VSQLConfig::matchBusyWait()
{
    // The watch's try runs on the GUI thread: it does not wait at all.
    const int wait = m_bTrying ? 0 : m_bKnownBusy ? kKnownBusyWaitMs : kBusyWaitMs;
    if (wait == m_nBusyWaitMs)
        return;
    // Sets the connection's own wait: takes no lock on the file.
    QSqlQuery(m_oDb).exec(QStringLiteral("pragma busy_timeout=%1").arg(wait));
    m_nBusyWaitMs = wait;
}

// What a statement's outcome says of another program's lock: the whole wait
// run out makes the file known busy, a statement that got through ends that.
bool VSQLConfig::noteLock(bool ran, const QSqlError& error)
{
    if (ran) {
        if (m_bKnownBusy && m_bKnownBusy.exchange(false)) {
            MLOG_INFO(QStringLiteral("设置文件%1已不再被占用,设置照常读写")
                          .arg(QDir::cleanPath(m_oDb.databaseName())));
            // Told after the use: a receiver that reads at once must not
            // join this statement's use.
            QMetaObject::invokeMethod(this, &VSQLConfig::busyEnded, Qt::QueuedConnection);
        }
        return true;
    }
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known) & 0xff;
    if (known && code == kSqliteBusy && !m_bKnownBusy.exchange(true)) {
        MLOG_ERROR(QStringLiteral("设置文件%1被其他程序占用,等待%2毫秒后仍无法读写;占用解除前,读不到的设置按默认值处理")
                       .arg(QDir::cleanPath(m_oDb.databaseName()))
                       .arg(m_nBusyWaitMs));
        watchBusy();
    }
    return false;
}

void VSQLConfig::markBusy()
{
    if (!m_bKnownBusy.exchange(true))
        watchBusy();
}

// The timer belongs to the accessor's thread; any thread may find the hold.
void VSQLConfig::watchBusy()
{
    QMetaObject::invokeMethod(
        this, [this] { m_oBusyWatch.start(); }, Qt::QueuedConnection);
}

void VSQLConfig::tryBusyFile()
{
    // A use of this thread's own is under way (a nested event loop): its
    // statements tell the end of the hold themselves.
    if (!m_bKnownBusy || ownsUse()) {
        if (!m_bKnownBusy)
            m_oBusyWatch.stop();
        return;
    }
    QString name;
    {
        std::lock_guard<std::mutex> lock(m_oFieldMutex);
        name = m_sDbName;
    }
    if (name.isEmpty())
        return;
    const Session use = session(name);
    if (use) {
        m_bTrying = true;
        query(QStringLiteral("select count(*) from sqlite_master"));
        m_bTrying = false;
    }
    if (!m_bKnownBusy)
        m_oBusyWatch.stop();
}

bool VSQLConfig::query(const QString& sql, const QVariantList& values)
{
    QSqlQuery* statement = reader();
    if (!statement)
        return false;
    setLastError(QString());
    m_nRowCount = 0;
    matchBusyWait();
    const bool ran = runPrepared(*statement, sql, values);
    if (!noteLock(ran, statement->lastError())) {
        setLastError(statement->lastError().text());
        return false;
    }
    if (statement->driver()->hasFeature(QSqlDriver::QuerySize))
        m_nRowCount = qMax(0, statement->size());
    else if (statement->last())
        m_nRowCount = statement->at() + 1;
    if (m_nRowCount == 0)
        return true;
    if (!statement->first()) {
        m_nRowCount = 0;
        return false;
    }
    return true;
}

int VSQLConfig::execute(const QString& sql, const QVariantList& values)
{
    if (sql.isEmpty()) {
        if (ownsUse())
            setLastError(QString());
        return -1;
    }
    if (!ownsUse() || !m_pExec)
        return 0;
    setLastError(QString());
    matchBusyWait();
    const bool ran = runPrepared(*m_pExec, sql, values);
    if (!noteLock(ran, m_pExec->lastError())) {
        setLastError(m_pExec->lastError().text());
        return -1;
    }
    return m_pExec->numRowsAffected();
}

bool VSQLConfig::transaction()
{
    if (!isOpen())
        return false;
    const bool begun = m_oDb.transaction();
    setLastError(begun ? QString() : m_oDb.lastError().text());
    return begun;
}

bool VSQLConfig::commit()
{
    if (!isOpen())
        return false;
    // A result set still being read would hold the commit back.
    m_pQuery->finish();
    m_pExec->finish();
    matchBusyWait();
    const bool ended = m_oDb.commit();
    const bool committed = noteLock(ended, m_oDb.lastError());
    setLastError(committed ? QString() : m_oDb.lastError().text());
    return committed;
}

bool VSQLConfig::rollback()
{
    if (!isOpen())
        return false;
    m_pQuery->finish();
    m_pExec->finish();
    const bool undone = m_oDb.rollback();
    if (!undone)
        setLastError(m_oDb.lastError().text());
    return undone;
}

int VSQLConfig::rowCount() const
{
    return reader() ? m_nRowCount : 0;
}

bool VSQLConfig::next()
{
    QSqlQuery* statement = reader();
    return statement && statement->isActive() && statement->next();
}

bool VSQLConfig::previous()
{
    QSqlQuery* statement = reader();
    return statement && statement->isActive() && statement->previous();
}

bool VSQLConfig::first()
{
    QSqlQuery* statement = reader();
    return statement && statement->isActive() && statement->first();
}

bool VSQLConfig::last()
{
    QSqlQuery* statement = reader();
    return statement && statement->isActive() && statement->last();
}

int VSQLConfig::at() const
{
    QSqlQuery* statement = reader();
    return statement && statement->isActive() ? statement->at() : -1;
}

QVariant VSQLConfig::value(const QString& fieldName) const
{
    QSqlQuery* statement = reader();
    if (!statement || !statement->isValid())
        return {};
    return statement->record().value(fieldName);
}

QVariant VSQLConfig::value(int column) const
{
    QSqlQuery* statement = reader();
    if (!statement || !statement->isValid())
        return {};
    return statement->value(column);
}

QString VSQLConfig::lastError() const
{
    std::lock_guard<std::mutex> lock(m_oFieldMutex);
    return m_sLastError;
}

void VSQLConfig::setLastError(const QString& text)
{
    std::lock_guard<std::mutex> lock(m_oFieldMutex);
    m_sLastError = text;
}

bool VSQLConfig::tableExists(const QString& table)
{
    if (!query(QStringLiteral("select count(*) as cnt from sqlite_master where type='table' and name=?"),
               {table}))
        return false;
    return rowCount() == 1 && value(QStringLiteral("cnt")).toInt() == 1;
}

bool VSQLConfig::selectTable(const QString& table, const QString& condition, const QVariantList& values)
{
    // A table name cannot be bound: only plain identifiers are taken.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!table.isEmpty() && !identifier.match(table).hasMatch()) {
        if (reader())
            setLastError(QStringLiteral("invalid table name"));
        return false;
    }
    QString name;
    {
        std::lock_guard<std::mutex> lock(m_oFieldMutex);
        if (!table.isEmpty())
            m_sTableName = table;
        name = m_sTableName;
    }
    if (name.isEmpty()) {
        if (reader())
            m_nRowCount = 0;
        return false;
    }
    QString sql = QStringLiteral("select * from %1 ").arg(name);
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    return query(sql, values);
}

QString VSQLConfig::tableName() const
{
    std::lock_guard<std::mutex> lock(m_oFieldMutex);
    return m_sTableName;
}

void VSQLConfig::setTableName(const QString& table)
{
    std::lock_guard<std::mutex> lock(m_oFieldMutex);
    m_sTableName = table;
}

bool VSQLConfig::isOpen() const
{
    return ownsUse() && m_bOpen;
}

QString VSQLConfig::connectionName() const
{
    return ownsUse() ? m_sConnectionName : QString();
}
