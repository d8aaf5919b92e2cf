#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Start-up check of a settings database: SQLite's quick_check and the tables
// (with their columns) the program reads. A damaged file is kept under a new
// name with the time in it and a fresh one is built from the seed script the
// program carries, the same script the build seeds a new tree with.
class VSettingsRepair final
{
public:
    struct Outcome
    {
        bool rebuilt = false;
        // The moved-aside copy; empty when there was no file to keep.
        QString keptCopy;
        QString problem;
        // Set when not even a fresh file could be made.
        QString error;
    };

    // Table name -> the columns it must have.
    using Tables = QMap<QString, QStringList>;

    // What is wrong with the file; empty when it is sound.
    static QString problemOf(const QString& path, const Tables& tables);
    // Checks the file and rebuilds it from the seed (a resource path of an
    // SQL script) when it is missing or damaged.
    static Outcome checkAndRepair(const QString& path, const QString& seed, const Tables& tables);
    // The text of the box that tells the user of a rebuilt file.
    static QString notice(const QString& path, const Outcome& outcome);

    // "../config/localdb.db" and "../data/systemdb.db", as the program reads them.
    static Tables localTables();
    static Tables systemTables();
};
