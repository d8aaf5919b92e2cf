/*
 * Records every callback the library makes as a Call, so tests can check them and wait for them
 * from their own thread. Each override builds its Call from the record and its RspInfo and hands
 * it to Add, which appends it under the mutex and wakes every waiter. Tests take copies with Calls
 * or Count, block with WaitFor, WaitUntil or WaitForCount until enough calls have arrived or the
 * timeout passes, and use Clear between steps so later counts start from zero. Some records are
 * also kept whole as bytes, and Record turns those bytes back into the struct.
 */
#pragma once

#include "MyZeptSpi.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Records every callback the library makes: which one, its result, its
// request id and one identifying field of its record.
class RecordingSpi final : public MyZeptSpi
{
public:
    // One callback as it arrived; its text fields are copied out, so a Call stays valid after the
    // library's own record is gone.
    struct Call
    {
        std::string name;
        int id = 0;           // RspInfo.ID
        std::string msg;      // RspInfo.Msg
        int requestID = 0;
        std::string marker;   // one field of the record
        std::string detail;   // another, for some records: what changed
        std::string bytes;    // the whole record, for the raw records whose money a test reads

        // Copies at most sizeof R bytes back into a value-initialised R; for a call stored without
        // bytes, the result stays that value-initialised R.
        template <class R>
        R Record() const
        {
            R record{};
            std::memcpy(&record, bytes.data(), std::min(sizeof record, bytes.size()));
            return record;
        }
    };

    // Returns a copy taken under the lock, so the caller can walk it while callbacks keep arriving
    // on other threads.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }
    // Counts calls of every name since the last Clear; returns true at once if there are already
    // enough, and false once the timeout passes.
    bool WaitFor(size_t count, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_Calls.size() >= count; });
    }
    // Waits until the calls made so far satisfy the test.
    bool WaitUntil(const std::function<bool(const std::vector<Call>&)>& test, int timeoutMs = 30000)
    {
        // The test runs while the mutex is held, so it must not call Calls, Count or any other
        // method here that locks it.
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return test(m_Calls); });
    }
    size_t Count(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t count = 0;
        for (const auto& call : m_Calls)
            count += call.name == name;
        return count;
    }
    // Counts only calls with this name, e.g. after two onLoginKunoRiskServ calls, waiting for 2 of
    // them returns at once however many other calls came.
    bool WaitForCount(const std::string& name, size_t count, int timeoutMs = 30000)
    {
        return WaitUntil(
            [&](const std::vector<Call>& calls) {
                size_t found = 0;
                for (const auto& call : calls)
                    found += call.name == name;
                return found >= count;
            },
            timeoutMs);
    }
    // Waits and counts after this see only calls that come later; it wakes no waiter.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }
    // Runs inside onLoginKunoRiskServ, on the library's thread.
    std::function<void()> onLogin;

    void onConnected(const kuno::risk::ConnectedField& r, const kuno::risk::RspInfo& i) override
    {
        Add("onConnected", i, 0, r.LinkInfo);
    }
    void onDisConnected(const kuno::risk::DisConnectedField& r, const kuno::risk::RspInfo& i) override
    {
        Add("onDisConnected", i, 0, r.LinkInfo);
    }
    void OnMyConnected(const kuno::risk::ConnectedField& r, const kuno::risk::RspInfo& i) override
    {
        Add("OnMyConnected", i, 0, r.LinkInfo);
    }
    void OnMyDisConnected(const kuno::risk::DisConnectedField& r, const kuno::risk::RspInfo& i) override
    {
        Add("OnMyDisConnected", i, 0, r.LinkInfo);
    }
    void onRspErrorInfo(const kuno::risk::RspInfo& info, int requestID) override
    {
        Add("onRspErrorInfo", info, requestID, "");
    }
    void onLoginKunoRiskServ(const kuno::risk::LoginResult& r, const kuno::risk::RspInfo& i, int id) override
    {
        // The hook runs before Add, so a test waiting for the login callback wakes only after the
        // hook has finished.
        if (onLogin)
            onLogin();
        Add("onLoginKunoRiskServ", i, id, r.UserLoginName);
    }
    void onSubscribeChildAcct(const kuno::risk::RiskAcctInfo& r, const kuno::risk::RspInfo& i, int id) override
    {
        // The detail: its parent and its id path.
        Add("onSubscribeChildAcct", i, id, r.AcctID, r.ParentAcctID + " " + r.BIDS);
    }
    void onSubscribeChildAcctData(const kuno::risk::RiskAcctInfoData& r, const kuno::risk::RspInfo& i,
                                  int id) override
    {
        Add("onSubscribeChildAcctData", i, id, r.msg);
    }
    void onSubscribeInvestorPosition(const kuno::risk::InvestorPosition& r, const kuno::risk::RspInfo& i,
                                     int id) override
    {
        // The position count goes in as decimal text in the detail, and the whole record is kept
        // so tests can read its money through Record.
        Add("onSubscribeInvestorPosition", i, id, Text(r.InstrumentID), std::to_string(r.Position), Bytes(r));
    }
    void onSubscribeRiskInfo(const kuno::risk::RiskInfo& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onSubscribeRiskInfo", i, id, r.AccountID);
    }
    void onInputOrder(const kuno::risk::InputOrder& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onInputOrder", i, id, Text(r.InstrumentID));
    }
    void onInputOrderBanOpen(const kuno::risk::InputOrder& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onInputOrderBanOpen", i, id, Text(r.InstrumentID));
    }
    void onQryBanOpen(const kuno::risk::BanOpenInfo& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onQryBanOpen", i, id, r.AcctID, std::to_string(r.opCode));
    }
    void onRemoveBanOpen(const kuno::risk::RiskAcctInfo& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onRemoveBanOpen", i, id, r.AcctID);
    }
    void onSettlementData(const kuno::risk::Settlement_Data& r, const kuno::risk::RspInfo& i, int id) override
    {
        // The trading day goes in as the detail; tests use it to ask for that day's statement.
        Add("onSettlementData", i, id, Text(r.InvestorID), Text(r.TradingDay), Bytes(r));
    }
    void onBZData(const kuno::risk::ReqBZDataInfo& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onBZData", i, id, r.account, r.jsonData);
    }
    void onQryTradingAccount(const kuno::risk::TradingAccount& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onQryTradingAccount", i, id, Text(r.AccountID), std::string(), Bytes(r));
    }
    void onQryMdLogin(const kuno::risk::RiskMdLoginData& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onQryMdLogin", i, id, r.User);
    }
    void onQryMdInstruments(const kuno::risk::RiskInstruments& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onQryMdInstruments", i, id, r.Instruments);
    }
    void onRtnTrad(const kuno::risk::CThostFtdcTradeField& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onRtnTrad", i, id, Text(r.InvestorID));
    }
    void onRtnCash(const kuno::risk::RiskAcctInfo& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onRtnCash", i, id, r.AcctID);
    }
    void onRspQryOrder(const kuno::risk::CThostFtdcOrderField& r, const kuno::risk::RspInfo& i, int id) override
    {
        // The single-character order status becomes the detail, e.g. status '0' gives "0".
        Add("onRspQryOrder", i, id, Text(r.InstrumentID), std::string(1, r.OrderStatus), Bytes(r));
    }
    void onRtnOrder(const kuno::risk::CThostFtdcOrderField& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("onRtnOrder", i, id, Text(r.InstrumentID), std::string(1, r.OrderStatus), Bytes(r));
    }
    void OnMyRecReturnValue(const kuno::risk::ReturnValue& r, const kuno::risk::RspInfo& i, int id) override
    {
        Add("OnMyRecReturnValue", i, id, r.Type);
    }

private:
    // Stops at the first NUL or after N bytes, so a fixed field filled to its full length without
    // a terminator is never read past its end.
    template <size_t N>
    static std::string Text(const char (&field)[N])
    {
        return std::string(field, strnlen(field, N));
    }
    // Takes the object's sizeof R bytes exactly as they are in memory, which Record later copies
    // back.
    template <class R>
    static std::string Bytes(const R& record)
    {
        return std::string(reinterpret_cast<const char*>(&record), sizeof record);
    }
    // Only the records passed with bytes can later be read whole; the bytes are moved into the
    // Call, not copied again.
    void Add(const char* name, const kuno::risk::RspInfo& info, int requestID, const std::string& marker,
             const std::string& detail = std::string(), std::string bytes = std::string())
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back({name, info.ID, info.Msg, requestID, marker, detail, std::move(bytes)});
        // notify_all rather than notify_one, because each waiter has its own condition (a total, a
        // name's count, or a test) and all must check again.
        m_Changed.notify_all();
    }

    // Guards m_Calls for the callback threads and the test thread alike.
    std::mutex m_Mutex;
    // Signalled only when Add appends a call.
    std::condition_variable m_Changed;
    std::vector<Call> m_Calls;
};
