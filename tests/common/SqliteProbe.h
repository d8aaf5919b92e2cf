#pragma once

#include <sqlite3.h>

#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

// What this process's SQLite connections (Qt's driver's too: it uses the same
// library) did, seen from inside the library, so that no count depends on
// how loaded the machine is:
// - how long they slept waiting for another connection's lock (their busy
//   waits), thread by thread. SQLite's busy wait sleeps in steps through the
//   file system layer; a copy of the default one with a counting sleep takes
//   its place, so a wait of 300 ms counts 300 ms however long it really took.
// - a hook run on the thread that closes a connection, as it closes.
// Only connections opened after install() are seen.
class SqliteProbe final
{
public:
    enum class Threads
    {
        ThisOne,
        AllButThisOne,
    };

    static void install()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
            state().real = real;
            state().vfs = *real;
            state().vfs.zName = "tollen-probe";
            state().vfs.xSleep = &sleep;
            sqlite3_vfs_register(&state().vfs, 1);
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchClose));
        });
    }

    // The waits from now on only.
    static void reset()
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().sleptUs.clear();
    }

    static qint64 sleptMs(Threads threads)
    {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(state().mutex);
        qint64 us = 0;
        for (const auto& [thread, slept] : state().sleptUs)
            if ((thread == self) == (threads == Threads::ThisOne))
                us += slept;
        return us / 1000;
    }

    // Runs on every connection's close until cleared (an empty function).
    static void onClose(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().closing = std::move(hook);
    }

private:
    struct State
    {
        sqlite3_vfs* real = nullptr;
        sqlite3_vfs vfs{};
        std::mutex mutex;
        std::map<std::thread::id, qint64> sleptUs;
        std::function<void()> closing;
    };
    static State& state()
    {
        static State s;
        return s;
    }

    static int sleep(sqlite3_vfs*, int us)
    {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            state().sleptUs[std::this_thread::get_id()] += us;
        }
        return state().real->xSleep(state().real, us);
    }

    static int traceClose(unsigned, void*, void*, void*)
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            hook = state().closing;
        }
        if (hook)
            hook();
        return 0;
    }

    static int watchClose(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, &traceClose, nullptr);
        return SQLITE_OK;
    }
};
