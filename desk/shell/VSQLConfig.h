#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QSqlQuery;

// Accessor of one SQLite file in one folder. Every use is open, statements,
// close on one thread; the accessor is held by that thread from a successful
// open until close, so another thread's use waits instead of overlapping.
// Values always travel as bound parameters ("?"), never pasted into text.
class VSQLConfig : public QObject
{
    Q_OBJECT

public:
    explicit VSQLConfig(QString folder, QObject* parent = nullptr);
    ~VSQLConfig() override;

    virtual void setDir(const QString& folder);
    virtual bool open(const QString& dbName);
    virtual void close();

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

private:
    bool ownsUse() const;
    void acquireUse();
    void releaseUse();
    void closeConnection();
    void setLastError(const QString& text);
    QSqlQuery* reader() const;
    static bool runPrepared(QSqlQuery& statement, const QString& sql, const QVariantList& values);

    bool m_bOpen = false;
    int m_nRowCount = 0;
    QString m_sDir;
    QString m_sTableName;
    QSqlDatabase m_oDb;
    QString m_sConnectionName;
    std::unique_ptr<QSqlQuery> m_pQuery;
    std::unique_ptr<QSqlQuery> m_pExec;
    QString m_sLastError;

    std::mutex m_oUseMutex;
    std::atomic<std::thread::id> m_oOwner{};
    mutable std::mutex m_oFieldMutex;   // last error and kept table name

    static std::atomic<int> s_nConnections;
};
