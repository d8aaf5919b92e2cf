#pragma once

#include <functional>

class VLocalDb;

// How the option pages and the speed test write the local settings database.
class VOptionStore final
{
public:
    // The process-wide local settings database.
    static VLocalDb& localDb();
    // Runs the work on the open database in one transaction: it stands when
    // the work returns true and the commit succeeds; otherwise it is rolled
    // back, the database's error is logged and the user is told ("保存失败:"
    // and the error, or that another program holds the file), and the
    // result is false. A database that cannot be opened is reported as well.
    static bool store(const std::function<bool(VLocalDb&)>& work);
    // Says that the database could not be opened, in the log and in a box.
    static void reportOpenFailure();
    // Runs the loads of the pages of one dialog (GUI thread) as one user
    // action: once one of them has found the settings file held, the rest
    // take their defaults without waiting for it again.
    static void loadTogether(const std::function<void()>& loads);
    // Runs the saves of one press of OK (GUI thread) as one user action: once
    // one of them has found the settings file held, the rest are refused
    // without waiting for it again; a box that their failures would show is
    // shown once, after all of them have run.
    static bool saveTogether(const std::function<bool()>& saves);
};
