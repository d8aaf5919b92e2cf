#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QSqlError;
class QSqlQuery;

// Accessor of one SQLite file in one folder. Every use is open, statements,
// close on one thread; the accessor is held by that thread from a successful
// open until close, so another thread's use waits instead of overlapping.
// Values always travel as bound parameters ("?"), never pasted into text.
//
// Uses go through a session, which closes what it opened when it ends:
//
//     auto s = db.session();   // VLocalDb and VSystemDb name their file
//     if (s) db.getValue(...);
//
// A session taken by the thread that already holds the accessor joins that
// use and leaves the closing to it; a second open() by that thread is refused
// (it would destroy the connection its caller still works on).
//
// A file another program holds costs its wait once per run, not once per
// statement: after one statement has waited the whole busy wait in vain, or
// after the start-up check found the file held, statements on every thread
// wait only briefly until one gets through again. The whole busy wait is
// itself short, so that the first statement into a hold begun while the desk
// runs neither freezes the GUI thread nor holds the accessor long; a thread
// that would wait longer tries again in a later use of its own. While the
// file is known held, the accessor tries it once a second on its own thread,
// so that the end of the hold is seen even when nothing else reads:
// busyEnded() then tells the readers that what they took as defaults can be
// read again.
//
// The watch runs on the GUI thread: it never waits for another thread's use,
// it skips its turn while one is under way.
//
// Another program's pending write lets reads through but holds writes back:
// a write that waited in vain makes writes known held, and only a write that
// gets through (or the watch's trial write) ends that, not a read.
class VSQLConfig : public QObject
{
    Q_OBJECT

public:
    class Session final
    {
    public:
        Session(Session&& other) noexcept;
        Session& operator=(Session&&) = delete;
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        ~Session();

        // The accessor is open for this thread.
        bool isOpen() const;
        explicit operator bool() const { return isOpen(); }
        // Ends the use early (only a session that opened it closes it).
        void close();

    private:
        friend class VSQLConfig;
        Session(VSQLConfig* db, bool owns) : m_pDb(db), m_bOwns(owns) {}

        VSQLConfig* m_pDb;
        bool m_bOwns;
    };

    // One user action of the thread that makes it (a dialog opening, a press
    // of OK): once one of its statements has found the file held, the rest
    // of the action does not wait again. Its statements then fail at once
    // while the hold lasts, as for a known hold: reads give no values and
    // writes are refused. Actions nest; the outermost one counts.
    class UserAction final
    {
    public:
        explicit UserAction(VSQLConfig& db);
        ~UserAction();
        UserAction(const UserAction&) = delete;
        UserAction& operator=(const UserAction&) = delete;

    private:
        VSQLConfig& m_db;
        bool m_bOuter = false;
    };

    // How long a statement waits for another program's lock on the file:
    // about what the GUI thread may stop for (Qt's driver would wait five
    // seconds), and the brief wait while the file is known to be held (still
    // more than a writer's transaction takes).
    static constexpr int kBusyWaitMs = 300;
    static constexpr int kKnownBusyWaitMs = 100;

    explicit VSQLConfig(QString folder, QObject* parent = nullptr);
    ~VSQLConfig() override;

    virtual void setDir(const QString& folder);
    // False, leaving everything as it is, when this thread has it open already.
    virtual bool open(const QString& dbName);
    virtual void close();
    Session session(const QString& dbName);

    bool query(const QString& sql, const QVariantList& values = {});
    int execute(const QString& sql, const QVariantList& values = {});
    // Statements between these stand or fall together; each is false when
    // the accessor is not open on this thread or the database refuses.
    bool transaction();
    bool commit();
    bool rollback();
    int rowCount() const;
    bool next();
    bool previous();
    bool first();
    bool last();
    int at() const;
    QVariant value(const QString& fieldName) const;
    QVariant value(int column) const;
    QString lastError() const;

    bool tableExists(const QString& table);
    // The condition is SQL text written by the program, its values bound.
    bool selectTable(const QString& table, const QString& condition,
                     const QVariantList& values = {});
    QString tableName() const;
    void setTableName(const QString& table);

    bool isOpen() const;
    QString connectionName() const;

    // Another program was found holding the file dbName in the folder (the
    // start-up check, which has told the user): statements wait briefly from
    // now on, and the watch tries that file, also before any use opened it.
    void markBusy(const QString& dbName);
    // Another program is known to hold the file: reads give no values.
    bool knownBusy() const { return m_bKnownBusy; }
    // Writes are known to be held back (also while reads get through).
    bool writesBusy() const { return m_bWritesBusy; }

signals:
    // The known hold has ended. Sent from the accessor's own thread's event
    // loop, never from inside a use, so a receiver may read at once.
    void busyEnded();
    // Writes get through again; sent as busyEnded is, and before it when both
    // end together, so that a change kept for this moment is stored before
    // the readers read again.
    void writesBusyEnded();

protected:
    // As session(dbName); where the open fails, *failure is its cause, taken
    // before another thread's use can replace the last error.
    Session session(const QString& dbName, QString* failure);

private:
    bool ownsUse() const;
    // Without wait, false when another thread's use is under way.
    bool acquireUse(bool wait = true);
    bool openUse(const QString& dbName, bool wait, QString* failure = nullptr);
    void releaseUse();
    void closeConnection();
    void setLastError(const QString& text);
    QSqlQuery* reader() const;
    static bool runPrepared(QSqlQuery& statement, const QString& sql, const QVariantList& values);
    void matchBusyWait();
    bool noteLock(bool ran, const QSqlError& error, bool writes);
    bool actionFoundHold() const;
    bool readsGetThrough();
    void watchBusy();
    void tryBusyFile();

    bool m_bOpen = false;
    int m_nRowCount = 0;
    QString m_sDir;
    QString m_sTableName;
    QString m_sDbName;   // the file last opened, which the busy watch tries
    QSqlDatabase m_oDb;
    QString m_sConnectionName;
    std::unique_ptr<QSqlQuery> m_pQuery;
    std::unique_ptr<QSqlQuery> m_pExec;
    QString m_sLastError;
    // The wait the open connection has; the holder of the accessor's.
    int m_nBusyWaitMs = kBusyWaitMs;
    bool m_bTrying = false;   // the busy watch's statement, the holder's

    std::mutex m_oUseMutex;
    std::atomic<std::thread::id> m_oOwner{};
    mutable std::mutex m_oFieldMutex;   // last error and kept table name
    // Shared by every thread's uses: one time-out tells them all.
    std::atomic<bool> m_bKnownBusy{false};
    std::atomic<bool> m_bWritesBusy{false};   // also set while reads are held
    // The thread whose user action is under way; that thread only: whether
    // one of the action's statements has found the file held.
    std::atomic<std::thread::id> m_oActionThread{};
    bool m_bActionHeld = false;
    QTimer m_oBusyWatch;   // the accessor's thread only

    static std::atomic<int> s_nConnections;
};
