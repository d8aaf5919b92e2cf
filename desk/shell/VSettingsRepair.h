#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Start-up check of a settings database: SQLite's quick_check and the tables
// (with their columns) the program reads. A damaged file is kept under a new
// name with the time in it and a fresh one is built from the seed script the
// program carries, the same script the build seeds a new tree with. Only
// SQLite's own verdict makes a file damaged: a file another program holds
// locked, or one that cannot be read at all, is left as it is.
class VSettingsRepair final
{
public:
    enum class Verdict
    {
        Sound,
        Missing,
        Damaged,
        // Still locked by another connection when the busy time-out ran out.
        Busy,
        // Neither SQLite's verdict nor a lock: permissions, I/O, not a file.
        Unreadable,
    };

    struct Finding
    {
        Verdict verdict = Verdict::Sound;
        // What was found; empty when sound.
        QString detail;
        // False when SQLite could not open the file at all; then neither can
        // anyone who reads a setting from it.
        bool opens = true;
    };

    struct Outcome
    {
        Verdict verdict = Verdict::Sound;
        bool rebuilt = false;
        // The moved-aside copy; empty when there was no file to keep.
        QString keptCopy;
        QString problem;
        bool opens = true;
        // Set when not even a fresh file could be made.
        QString error;
    };

    // Table name -> the columns it must have.
    using Tables = QMap<QString, QStringList>;

    // How long a check waits for another connection's lock: a writer's
    // transaction on these files takes milliseconds.
    static constexpr int kBusyTimeoutMs = 5000;

    static Finding examine(const QString& path, const Tables& tables, int busyTimeoutMs = kBusyTimeoutMs);
    // Checks the file and rebuilds it from the seed (a resource path of an
    // SQL script) when it is missing or damaged.
    static Outcome checkAndRepair(const QString& path, const QString& seed, const Tables& tables,
                                  int busyTimeoutMs = kBusyTimeoutMs);
    // The text of the box that tells the user of a rebuilt, busy or unreadable
    // file; empty when there is nothing to tell. The login reads its server
    // list from the local settings: their box says what that means for it.
    static QString notice(const QString& path, const Outcome& outcome, bool loginReadsIt);

    // "../config/localdb.db" and "../data/systemdb.db", as the program reads them.
    static Tables localTables();
    static Tables systemTables();
};
