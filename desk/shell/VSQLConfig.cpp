#include "VSQLConfig.h"

#include "MLogMgr.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <utility>

std::atomic<int> VSQLConfig::s_nConnections{0};

namespace {
// SQLite's primary result code (the low byte of an extended one) for a lock
// another connection holds; the driver reports it as the native error code.
constexpr int kSqliteBusy = 5;
// How often a known-held file is tried while nothing else uses it.
constexpr int kBusyWatchMs = 1000;

// A statement that changes the file or takes its write lock: only such a
// statement tells whether writes get through.
bool changesFile(const QString& sql)
{
    const QStringList words = sql.simplified().toLower().split(QLatin1Char(' '));
    const QString first = words.value(0);
    for (const char* write : {"insert", "update", "delete", "replace", "create", "drop", "alter"})
        if (first == QLatin1String(write))
            return true;
    return first == QLatin1String("begin")
           && (words.value(1) == QLatin1String("immediate") || words.value(1) == QLatin1String("exclusive"));
}
} // namespace

VSQLConfig::VSQLConfig(QString folder, QObject* parent)
    : QObject(parent)
    , m_sDir(std::move(folder))
{
    // A child, so that it can be found by name.
    m_oBusyWatch.setParent(this);
    m_oBusyWatch.setObjectName(QStringLiteral("busyWatch"));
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

bool VSQLConfig::acquireUse(bool wait)
{
    if (wait)
        m_oUseMutex.lock();
    else if (!m_oUseMutex.try_lock())
        return false;
    m_oOwner = std::this_thread::get_id();
    return true;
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

VSQLConfig::UserAction::UserAction(VSQLConfig& db) : m_db(db)
{
    std::thread::id none;
    m_bOuter = db.m_oActionThread.compare_exchange_strong(none, std::this_thread::get_id());
    if (m_bOuter)
        db.m_bActionHeld = false;
}

VSQLConfig::UserAction::~UserAction()
{
    if (!m_bOuter)
        return;
    m_db.m_bActionHeld = false;
    m_db.m_oActionThread = std::thread::id();
}

bool VSQLConfig::actionFoundHold() const
{
    return m_oActionThread.load() == std::this_thread::get_id() && m_bActionHeld;
}

VSQLConfig::Session VSQLConfig::session(const QString& dbName)
{
    if (isOpen())
        return Session(this, false);
    return Session(this, open(dbName));
}

VSQLConfig::Session VSQLConfig::session(const QString& dbName, QString* failure)
{
    if (isOpen())
        return Session(this, false);
    return Session(this, openUse(dbName, true, failure));
}

bool VSQLConfig::open(const QString& dbName)
{
    return openUse(dbName, true);
}

bool VSQLConfig::openUse(const QString& dbName, bool wait, QString* failure)
{
    // The cause is told while the use is still this thread's.
    const auto fail = [this, failure](const QString& text) {
        setLastError(text);
        if (failure != nullptr)
            *failure = text;
        return false;
    };
    if (ownsUse())
        return fail(QStringLiteral("already open on this thread"));
    // Qt's driver list is filled on first use behind a lock of its own, so it
    // is asked only by the thread that holds the accessor.
    if (!acquireUse(wait))
        return false;
    if (!QSqlDatabase::drivers().contains(QStringLiteral("QSQLITE"))) {
        fail(QStringLiteral("系统没有安装SQLITE驱动,无法连接SQLITE"));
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
        fail(m_oDb.lastError().text());
        closeConnection();
        releaseUse();
        return false;
    }
    m_oDb.setDatabaseName(QDir::currentPath() + "/" + m_sDir + "/" + dbName);
    m_nBusyWaitMs = m_bWritesBusy ? kKnownBusyWaitMs : kBusyWaitMs;
    m_oDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_nBusyWaitMs));
    m_bOpen = m_oDb.open();
    if (!m_bOpen) {
        fail(m_oDb.lastError().text());
        closeConnection();
        releaseUse();
        return false;
    }
    setLastError(m_oDb.lastError().text());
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
    // The watch's try runs on the GUI thread: it does not wait at all, nor
    // does a user action that has already met the hold.
    const int wait = m_bTrying || actionFoundHold() ? 0 : m_bWritesBusy ? kKnownBusyWaitMs : kBusyWaitMs;
    if (wait == m_nBusyWaitMs)
        return;
    // Sets the connection's own wait: takes no lock on the file.
    QSqlQuery(m_oDb).exec(QStringLiteral("pragma busy_timeout=%1").arg(wait));
    m_nBusyWaitMs = wait;
}

// What a statement's outcome says of another program's lock: the whole wait
// run out makes the file known busy, a statement that got through ends that.
// A read that gets through ends a hold of reads only: a pending write of the
// other program lets reads through and still holds writes back.
bool VSQLConfig::noteLock(bool ran, const QSqlError& error, bool writes)
{
    if (ran) {
        const bool readsHeld = m_bKnownBusy && m_bKnownBusy.exchange(false);
        const bool writesHeld = (writes || readsHeld) && m_bWritesBusy && m_bWritesBusy.exchange(false);
        if (readsHeld || writesHeld) {
            MLOG_INFO(QStringLiteral("设置文件%1已不再被占用,设置照常读写")
                          .arg(QDir::cleanPath(m_oDb.databaseName())));
            // Told after the use: a receiver that reads or writes at once
            // must not join this statement's use.
            if (writesHeld)
                QMetaObject::invokeMethod(this, &VSQLConfig::writesBusyEnded, Qt::QueuedConnection);
            if (readsHeld)
                QMetaObject::invokeMethod(this, &VSQLConfig::busyEnded, Qt::QueuedConnection);
        }
        return true;
    }
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known) & 0xff;
    if (!known || code != kSqliteBusy)
        return false;
    if (m_oActionThread.load() == std::this_thread::get_id())
        m_bActionHeld = true;
    if (m_bKnownBusy || (writes && m_bWritesBusy))
        return false;
    const int waited = m_nBusyWaitMs;
    const QString file = QDir::cleanPath(m_oDb.databaseName());
    // A held read holds writes too; a held write may leave reads through.
    m_bWritesBusy = true;
    if (!writes || !readsGetThrough()) {
        m_bKnownBusy = true;
        MLOG_ERROR(QStringLiteral("设置文件%1被其他程序占用,等待%2毫秒后仍无法读写;占用解除前,读不到的设置按默认值处理")
                       .arg(file)
                       .arg(waited));
    } else {
        MLOG_ERROR(QStringLiteral("设置文件%1被其他程序占用,等待%2毫秒后仍无法写入;占用解除前,设置的改动保存不了")
                       .arg(file)
                       .arg(waited));
    }
    watchBusy();
    return false;
}

// Beside a write held back: whether a read gets through now, without a wait.
bool VSQLConfig::readsGetThrough()
{
    const bool trying = std::exchange(m_bTrying, true);
    matchBusyWait();
    const bool through = QSqlQuery(m_oDb).exec(QStringLiteral("select count(*) from sqlite_master"));
    m_bTrying = trying;
    // Back to the brief wait of a file known held.
    matchBusyWait();
    return through;
}

void VSQLConfig::markBusy(const QString& dbName)
{
    {
        std::lock_guard<std::mutex> lock(m_oFieldMutex);
        m_sDbName = dbName;
    }
    m_bWritesBusy = true;
    if (!m_bKnownBusy.exchange(true))
        watchBusy();
}

// The timer belongs to the accessor's thread; any thread may find the hold.
// Its slot is asked for by name, so that the hand-over is all inside Qt.
void VSQLConfig::watchBusy()
{
    QMetaObject::invokeMethod(&m_oBusyWatch, "start", Qt::QueuedConnection);
}

void VSQLConfig::tryBusyFile()
{
    // A use of this thread's own is under way (a nested event loop): its
    // statements tell the end of the hold themselves.
    if (!m_bWritesBusy || ownsUse()) {
        if (!m_bWritesBusy)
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
    // Another thread's use (the market thread's read, say) is not waited
    // for: the next turn tries again.
    const Session use(this, openUse(name, false));
    if (use) {
        m_bTrying = true;
        // Where only writes are held, a write lock taken and let go at once
        // tells whether they get through, and changes nothing.
        if (m_bKnownBusy)
            query(QStringLiteral("select count(*) from sqlite_master"));
        else if (query(QStringLiteral("begin immediate")))
            rollback();
        m_bTrying = false;
    }
    if (!m_bWritesBusy)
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
    if (!noteLock(ran, statement->lastError(), changesFile(sql))) {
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
    if (!noteLock(ran, m_pExec->lastError(), changesFile(sql))) {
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
    // A commit held back is a write held back; one that got through tells no
    // more than the statements before it (there may have been no write).
    const bool committed = noteLock(ended, m_oDb.lastError(), !ended);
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
