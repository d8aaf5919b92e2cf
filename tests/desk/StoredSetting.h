/*
 * Reads one value straight from the settings database file through SQLite, past the desk's
 * accessor. It returns an empty string when the file will not open, the query fails or no row
 * matches.
 */
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// One setting as the file holds it, read past the desk's accessor.
inline QString storedSetting(const QString& file, const QString& group, const QString& key)
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "stored-setting");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare("select paramvalue from cfgsystem where groupname=? and paramname=?");
            query.addBindValue(group);
            query.addBindValue(key);
            if (query.exec() && query.next())
                value = query.value(0).toString();
        }
        db.close();
    }
    // The connection is removed only once db has left its scope, so no handle to it is still
    // alive.
    QSqlDatabase::removeDatabase("stored-setting");
    return value;
}
