#pragma once

#include "SqliteProbe.h"
#include "VLocalDb.h"

#include <atomic>

// What another thread's use may do at any moment once a use of the accessor
// has ended, done at the earliest point: as each use closes, the accessor's
// last error is replaced (the closing thread's second open is refused, and
// says so). For as long as this lives.
class LastErrorReplacedAtClose final
{
public:
    explicit LastErrorReplacedAtClose(VLocalDb& db)
    {
        SqliteProbe::install();
        SqliteProbe::onClose([&db, this] {
            // The closing thread's own use of the accessor only.
            if (db.connectionName().isEmpty())
                return;
            db.open();
            ++m_nTimes;
        });
    }
    ~LastErrorReplacedAtClose() { SqliteProbe::onClose({}); }

    LastErrorReplacedAtClose(const LastErrorReplacedAtClose&) = delete;
    LastErrorReplacedAtClose& operator=(const LastErrorReplacedAtClose&) = delete;

    int times() const { return m_nTimes; }

private:
    std::atomic<int> m_nTimes{0};
};
