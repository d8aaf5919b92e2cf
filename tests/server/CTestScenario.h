#pragma once
// What the test risk server plays, read from a JSON file: a risk desk's day.
//
//   {
//     "session": "demo",                  // start of the session ids handed out at login
//     "users": [
//       {"user": "risk01", "password": "pw01",
//        "result": {"UserID": 7, "RoleID": 1}}        // LoginResult fields (optional)
//     ],
//     "loginError": {"ID": 1, "Msg": "用户名或密码错误"},  // answer to a wrong user or password
//     "accounts": [                                    // the tree, in the order it is sent
//       {"AcctID": "100001", "AcctName": "张三", "ParentAcctID": "", "BIDS": "100001"}
//     ],
//     "funds": [{"AccountID": "100001", "PreBalance": 1000000, "Available": 800000}],
//     "positions": [{"InvestorID": "100001", "InstrumentID": "rb2501", "PosiDirection": "2",
//                    "Position": 3}],
//     "settlements": [{"InvestorID": "100001", "TradingDay": "20261211", "Balance": 1000000}],
//     "orders": [{"InvestorID": "100001", "InstrumentID": "rb2501", "Direction": "0",
//                 "OrderStatus": "3", "VolumeTotalOriginal": 1}],
//     "bans": [{"AcctID": "100002", "BanOpenType": 1}],
//     "history": {"9527": [{"TradingDay": "20261211"}], "9531": "[]"},
//     "returnValues": {"reqInputOrder": 0, "reqRemoveBanOpen": null},
//     "errors": {"reqInputOrderBanOpen": {"ID": 1025, "Msg": "强平失败"}},
//     "answers": [{"request": "reqQryMdLogin", "type": "onQryMdLogin",
//                  "record": "RiskMdLoginData", "fields": {"IPPort": "127.0.0.1:17002"}}],
//     "pushes": [
//       {"afterMs": 1000, "everyMs": 5000, "times": 3,
//        "type": "onSubscribeRiskInfo", "record": "RiskInfo",
//        "fields": {"AccountID": "100001", "Details": "保证金不足"}}
//     ],
//     "drops": [{"afterMs": 20000, "downMs": 3000, "moveMarket": true}],
//     "fills": [{"afterMs": 45000, "InvestorID": "100001", "OrderLocalID": "000125"}],
//     "loginDelayMs": 1500,                           // every login answered this late
//     "appliesActions": true,                         // cancels, lifts and force closes change the data
//     "commissionPerLot": 3.2,                        // of a closed lot (3.2 unless given)
//     "filtersHistory": true,                         // history answers keep what the query asks for
//     "statementsFromLedger": true,                   // statements worked out from the books when asked
//     "datedToRun": true,                             // the dates move to the day played
//     "slowLogins": [{"connection": 2, "delayMs": 7000}],  // but those on connection 2 this late
//     "market": {"credentials": {"broker": "9999", "user": "md01", "password": "md-pw"},
//                "stream": {"instruments": ["rb2501"], "perSecond": 2, "basePrice": 3500}}
//   }
//
// Every key is optional. A login ("reqLoginKunoRiskServ") whose user and
// password match an entry is answered with a LoginResult (UserLoginName is
// the user unless "result" says otherwise) under a new session; any other
// login gets the "loginError" entry. The requests are answered with the
// request's id and session:
// - reqSubscribeChildAcct: every account (onSubscribeChildAcct, RiskAcctInfo;
//   "opCode" 1 or 2 for a change or a removal), then onSubscribeChildAcctData;
// - reqQryTradingAccount: the funds of the account asked for
//   (onQryTradingAccount, TradingAccount);
// - reqSubscribeInvestorPosition: the account's positions
//   (onSubscribeInvestorPosition, InvestorPosition);
// - reqSettlementData: the account's latest settlement line, the previous
//   day's (onSettlementData, Settlement_Data);
// - reqQryOrder: the account's orders, every order when the query names no
//   account (onRspQryOrder, CThostFtdcOrderField);
// - reqQryBanOpen: every ban (onQryBanOpen, BanOpenInfo);
// - reqBZData: the "history" entry of the business number asked for
//   (onBZData, ReqBZDataInfo with the request's reqNo, bzNo, user and account
//   and the entry as jsonData: a text as it stands, other JSON written out);
//   no entry, no answer;
// - reqInputOrder, reqInputOrderBanOpen, reqRemoveBanOpen: the server's return
//   value, from "returnValues" (0 unless given; null sends none, so the
//   client's wait times out).
// With "appliesActions", what the server accepts changes what it answers
// next, and the answer also carries the pushes about the change:
// - reqOrderAction of an order still waiting (status "1" or "3"; found by
//   account, OrderRef, FrontID and SessionID): the order is cancelled ("5"),
//   pushed as onRtnOrder;
// - reqRemoveBanOpen of a ban by the client (BanOpenType 1): the ban goes,
//   pushed as onQryBanOpen with opCode 2; a ban by the server stays;
// - reqInputOrder and reqInputOrderBanOpen: the positions the order closes
//   (all of the account's when it names no instrument) lose the volume
//   closed, their money that grows with the volume (costs, margin,
//   commission, position profit) keeping its amount per lot, and are pushed,
//   each after its order, filled ("0", with the order's reference and price,
//   the volume closed and a new local number; onRtnOrder, and answered to
//   order queries from then on), and followed by an onRtnTrad; a trade of
//   today joins the "9530" history. The close trades as on an exchange: a
//   sell (closing a long) at the best bid the market front last sent for the
//   instrument, a buy at its best ask, when the order's limit reaches that
//   price or the order names none; at its limit when it does not reach it.
//   Without a price from the front it trades at the order's price; an order
//   without one at the price the market section starts the instrument at,
//   else at the position's cost. Its close profit (price x the instrument's
//   multiplier from the "9531" list, 1 when not listed, less the cost per
//   lot, a short the other way round) and commission ("commissionPerLot" a
//   lot) go into the trade and the account's funds, whose margin, position
//   profit and available money move with them and whose net value is worked
//   out again from them (as the desk does: less the money moved in and out,
//   a share); the money that may be withdrawn follows the available money
//   (95% of it, none while it is below 0). The funds are pushed
//   (onQryTradingAccount) and answered so from then on. With ban the
//   account's bans go, those of another type or rule pushed with opCode 2,
//   and it gets a ban by the server (BanOpenType 0), pushed. An order that
//   names an instrument and more lots than the account holds on the side it
//   closes is refused whole: answered with a RspInfo (ID 1025, a force close
//   that could not be started, and a text of the lots asked and held) in
//   place of the return value; nothing trades, fills, moves or is banned.
// With "filtersHistory", a history answer keeps the rows of the asked
// account and its subtree whose time falls within the query's "begin" and
// "end" (rows without such a field are kept); a settlement statement
// ("9527") keeps the asked account's own rows of the asked day.
// With "statementsFromLedger", a settlement statement ("9527") is worked out
// when asked, for the asked account and the day its query begins with: its
// funds are the account's settlement line of that day (none: an empty
// statement), its transfers and trades the "9529" and "9530" rows of the
// account and day, and its positions the lots the account held at the day's
// settlement, from its "9530" trades up to the day in the order they were
// made (TradingDay, TradeTime): an open adds a lot, a close of the day's
// lots ("3") takes the day's lots, any other close the earlier lots first,
// the oldest first. Each lot is valued at the price the market section
// starts its instrument at, with the multiplier, margin ratios and exchange
// of the "9531" list.
// With "datedToRun", the scenario's dates move when it starts playing: its
// latest settlement line's day becomes the weekday before the day played
// (SetToday, else the local date), each earlier day keeps its place counted
// in weekdays, and every later day becomes the day played. The fields moved
// are TradingDay, TradeDate, OpenDate and InsertDT of the settlement lines
// and of every history row. Trades of the day played (a force close) carry
// that day.
// Each fill, timed from the first login of the run like a drop, fills a
// waiting order (status "3", found by InvestorID and OrderLocalID) whole, as
// the exchange would: the order is filled ("0"), and it trades at the best
// price on the other side of the market front's book when its limit reaches
// it, else at its limit. An open adds its lots to the account's position of
// its side (a new one when it holds none), valued at the price the market
// section starts the instrument at; a close takes them from the position it
// closes, as a force close does. The trade (with its commission and its
// order's OrderLocalID) joins the "9530" history, and the money it moves the
// account's funds. The order, the trade, the position and the funds are
// pushed to every connection logged in then.
// Today's rows lie before the moment the scenario starts playing (SetStartTime,
// else the local time), in their order: with "datedToRun", the time of day
// of every order (InsertTime), and of the history rows of the day played
// (TradeTime, InsertDT), is scaled into the part of that day that has passed.
// The trades the server books while playing carry the start time and the
// time played since.
// An "errors" entry answers its request type with that RspInfo instead;
// "answers" adds answers of any record to any request type. Each push goes
// to every connection that logged in, "afterMs" after its login, then every
// "everyMs" until it has been sent "times" times (default 1), or until the
// connection logs in again: a login ends what the earlier session was pushed,
// so each push reaches a session once. Each drop, timed
// from the first login of the run, closes every connection and refuses new
// ones for "downMs"; with "moveMarket" the market front moves to a new port
// then (MoveMarketFront). "record" names the record type; "fields" holds its fields
// by their names, texts in UTF-8 (they travel in GBK).
//
// "market" starts a test market front of its own playing that section
// (CTestMarketScenario.h) and answers the market login request
// (reqQryMdLogin, onQryMdLogin) with the front's address and the section's
// credentials, unless "answers" answers that request already: the desktop's
// market-data feed then logs in to that front. Its ticks keep to the price
// ticks of the "9531" list for the instruments its "ticks" does not name.
//
// Records made of a protocol message (RspInfo, RiskInfo, RiskAcctInfo, ...)
// and the raw records of positions, funds, settlement, orders, trades and
// order inserts are known from the start; others are added with AddRecord.
// A key the loader does not know is an error, so a misspelt section never
// goes unnoticed.

#include "CTestMarketFront.h"
#include "CTestRiskServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CTestScenario final
{
public:
    // Builds the frame of a record from its fields; false with a reason when
    // the fields do not fit the record.
    using RecordBuilder = std::function<bool(const nlohmann::json& fields, const std::string& requestType,
                                             int requestID, const std::string& session, std::string& frame,
                                             std::string& error)>;

    struct User
    {
        std::string name;
        std::string password;
        nlohmann::json result = nlohmann::json::object();
    };
    struct Push
    {
        std::chrono::milliseconds after{0};
        std::chrono::milliseconds every{0};
        int times = 1;
        std::string type;
        std::string record;
        nlohmann::json fields = nlohmann::json::object();
    };
    // An answer of a record to a request type.
    struct Answer
    {
        std::string request;
        std::string type;
        std::string record;
        nlohmann::json fields = nlohmann::json::object();
    };
    struct Drop
    {
        std::chrono::milliseconds after{0};
        std::chrono::milliseconds down{0};
        bool moveMarket = false;
    };

    CTestScenario();
    // Stops the pushes. The login answers stay with the server (they hold
    // their own data), so the scenario may go first; the server it plays on
    // must not go before it.
    ~CTestScenario();
    CTestScenario(const CTestScenario&) = delete;
    CTestScenario& operator=(const CTestScenario&) = delete;

    // False with a reason ("users[1].password: ...") when the text is not a
    // scenario; the scenario is then left as it was.
    bool Load(const std::string& jsonText, std::string& error);
    bool LoadFile(const std::string& path, std::string& error);

    // Answers logins and the other requests, sends the timed pushes and drops
    // the links as the scenario says, and starts the market front (which
    // stops by itself after marketLifetime; 0: never). Load first.
    void Play(CTestRiskServer& server,
              std::chrono::milliseconds marketLifetime = CTestMarketFront::kTestLifetime);
    // The market front of the "market" section once playing, else null. A
    // move replaces it.
    CTestMarketFront* MarketFront() const { return m_MarketFront.get(); }
    // A front that comes back elsewhere: a new market front on another port
    // plays the "market" section, the market login answer points at it (unless
    // the scenario answers that request itself), and the old front stops, its
    // links dropped. Nothing without a "market" section.
    void MoveMarketFront();

    const std::vector<User>& Users() const;
    const std::vector<Push>& Pushes() const;

    // The frame of a record named in a scenario.
    static bool BuildFrame(const std::string& record, const nlohmann::json& fields, const std::string& requestType,
                           int requestID, const std::string& session, std::string& frame, std::string& error);
    static void AddRecord(const std::string& name, RecordBuilder builder);

    // The day played (YYYYMMDD), for today's trades and for the dates moved
    // to the run; the local date unless set. Set before Play.
    void SetToday(const std::string& day);

    // The time of day the scenario starts playing ("HH:MM:SS"), for placing
    // today's rows before it; the local time unless set. Set before Play.
    void SetStartTime(const std::string& time);

    // Receives a line for each login answered and each push sent (UTF-8).
    void SetLog(std::function<void(const std::string&)> log);

private:
    struct State;

    void RunPushes();

    std::shared_ptr<State> m_State;
    nlohmann::json m_Market;
    std::unique_ptr<CTestMarketFront> m_MarketFront;
    std::chrono::milliseconds m_MarketLifetime{0};
    CTestRiskServer* m_Server = nullptr;
    std::thread m_Thread;
};
