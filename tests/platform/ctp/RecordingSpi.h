/*
 * Records each market-data callback as a short text with the thread that delivered it, and lets a
 * test wait until those texts meet a condition. Every callback goes through note(), which appends
 * under m_mutex and wakes all waiters on m_changed, so m_seen holds callbacks in the order they
 * took the lock. Readers get copies through seen() or texts(), or block in waitUntil() or
 * waitFor() until a predicate over the texts holds or the timeout passes.
 */
#pragma once

#include "CThostFtdcMdApi.h"
#include "FieldText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes down every callback with the thread it came on.
class RecordingSpi final : public CThostFtdcMdSpi
{
public:
    // One recorded callback: its text and the id of the thread it ran on, so a test can check
    // which thread the API calls back on.
    struct Seen
    {
        std::string what;
        std::thread::id thread;
    };

    void OnFrontConnected() override { note("connected"); }
    void OnFrontDisconnected(int nReason) override { note("disconnected " + std::to_string(nReason)); }
    void OnHeartBeatWarning(int nTimeLapse) override { note("heartbeat " + std::to_string(nTimeLapse)); }
    void OnRspUserLogin(CThostFtdcRspUserLoginField* login, CThostFtdcRspInfoField* info, int id, bool last) override
    {
        // A null login prints "-" and a null info prints "noinfo", so user md01, no info, id 1 and
        // last give "login md01 noinfo 1 last".
        note("login " + (login ? kuno::risk::FieldString(login->UserID) : "-") + " " + infoText(info) + " "
             + std::to_string(id) + (last ? " last" : ""));
    }
    void OnRspError(CThostFtdcRspInfoField* info, int id, bool last) override
    {
        note("error " + infoText(info) + " " + std::to_string(id) + (last ? " last" : ""));
    }
    void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* instrument, CThostFtdcRspInfoField* info, int,
                            bool last) override
    {
        // The request id is not part of the text, so answers to different requests for the same
        // instrument read alike.
        note("sub " + (instrument ? kuno::risk::FieldString(instrument->InstrumentID) : "-") + " " + infoText(info)
             + (last ? " last" : ""));
    }
    void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* instrument, CThostFtdcRspInfoField* info, int,
                              bool last) override
    {
        note("unsub " + (instrument ? kuno::risk::FieldString(instrument->InstrumentID) : "-") + " "
             + infoText(info) + (last ? " last" : ""));
    }
    void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* tick) override
    {
        // The last price is cut to an int, so 100.7 on rb prints "tick rb 100".
        note("tick " + kuno::risk::FieldString(tick->InstrumentID) + " " + std::to_string(int(tick->LastPrice)));
    }

    std::vector<Seen> seen() const
    {
        // Returns a copy made under the lock, so the caller can iterate it while callbacks keep
        // appending.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> texts;
        // Built from the seen() copy, so the lock is not held during this loop.
        for (const Seen& s : seen())
            texts.push_back(s.what);
        return texts;
    }

    // Waits until the texts seen so far satisfy the condition.
    bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& condition, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate runs with m_mutex held, first before any wait, so an already-met condition
        // returns true at once; it is checked again after each note(). Returns false if it still
        // fails when the timeout ends. The condition must not call seen() or texts(), which lock
        // the same mutex.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            std::vector<std::string> texts;
            for (const Seen& s : m_seen)
                texts.push_back(s.what);
            return condition(texts);
        });
    }
    // Waits until a callback text equal to `what` has been seen `times` times.
    bool waitFor(const std::string& what, std::size_t times = 1, int timeoutMs = 30000)
    {
        return waitUntil([&](const std::vector<std::string>& texts) {
            // Counts exact matches only: waitFor("connected", 2) needs two "connected" texts, and
            // "disconnected 0" never counts.
            return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), what)) >= times;
        }, timeoutMs);
    }

private:
    static std::string infoText(const CThostFtdcRspInfoField* info)
    {
        // Gives "ErrorID:ErrorMsg", for example "3:login refused", or "noinfo" for a null info.
        return info ? std::to_string(info->ErrorID) + ":" + kuno::risk::FieldString(info->ErrorMsg) : "noinfo";
    }
    void note(std::string what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back({std::move(what), std::this_thread::get_id()});
        // Notifies while still holding the lock, so a waiter checks its predicate against the
        // record that includes this callback.
        m_changed.notify_all();
    }

    // Mutable so that the const seen() can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};
