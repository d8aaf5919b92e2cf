/*
 * Tests the scenario loader and the test market front, partly through the network market-data API:
 * malformed scenarios are refused with the place of their fault, streamed prices follow their
 * walks and swing, ticks carry limits and quotes on their price tick or no prices at all, the
 * front's last quote keeps only usable prices, and the standalone program plays the demo scenario.
 * The API tests point a CNetMdApi at the front's address, wait for the connection before logging
 * in, and release the API before checking what arrived.
 */
#include "CNetMdApi.h"
#include "CTestMarketScenario.h"
#include "RecordingSpi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Released
{
    // Deleter for unique_ptr so that the API is given back through Release rather than delete.
    void operator()(CNetMdApi* api) const { api->Release(); }
};

void login(CNetMdApi& api, const char* broker, const char* user, const char* password)
{
    // A zeroed login request with request id 1, the id the program test expects in its answers
    // ("... 1 last").
    CThostFtdcReqUserLoginField field{};
    std::strcpy(field.BrokerID, broker);
    std::strcpy(field.UserID, user);
    std::strcpy(field.Password, password);
    api.ReqUserLogin(&field, 1);
}

} // namespace

TEST(CTestMarketScenario, WhatIsNotAScenarioIsRefusedWithItsPlace)
{
    // Each text is paired with the exact first error Load reports; some cases depend on the
    // reading order, e.g. perSecond 0 is only reached after the instruments were read.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "scenario: object expected"},
        {R"({"login": {}})", "login: unknown key"},
        {R"({"credentials": {"user": 7}})", "credentials.user: text expected"},
        {R"({"loginAnswer": "maybe"})", "loginAnswer: one of success, error, notLast, silence expected"},
        {R"({"loginError": {"ID": "3"}})", "loginError.ID: integer expected"},
        {R"({"neverConfirm": "IF2506"})", "neverConfirm: array of texts expected"},
        {R"({"stream": {"instruments": ["a"], "perSecond": 0}})", "stream.perSecond: a number above 0 and at most 1000 expected"},
        {R"({"stream": {"rate": 2}})", "stream.rate: unknown key"},
        {R"({"stream": {"swing": 2.5}})", "stream.swing: a whole number from 0 to 1000000 expected"},
        {R"({"stream": {"prices": {"rb2505": {"bse": 1}}}})", "stream.prices.rb2505.bse: unknown key"},
        {R"({"stream": {"prices": {"rb2505": {"step": "1"}}}})", "stream.prices.rb2505.step: number expected"},
        {R"({"stream": {"ticks": {"cu2503": 0}}})", "stream.ticks.cu2503: a number above 0 expected"},
        {R"({"stream": {"ticks": [10]}})", "stream.ticks: object expected"},
        {R"({"stream": {"instruments": ["IF2512"], "noPrices": {"IF2512": "none"}}})",
         "stream.noPrices.IF2512: absent or zero expected"},
        {R"({"stream": {"instruments": ["IF2512"], "noPrices": {"ag2512": "zero"}}})",
         "stream.noPrices.ag2512: not among stream.instruments"},
        {"{", "not JSON"},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        // A fresh scenario per case, with SCOPED_TRACE naming the JSON that failed.
        CTestMarketScenario scenario;
        std::string error;
        EXPECT_FALSE(scenario.LoadText(json, error));
        EXPECT_EQ(error, expected);
    }
}

// A demo runs for hours: with a swing each price zigzags around its own
// start by its own step; without one it climbs from the common base.
TEST(CTestMarketFront, StreamedPricesWalkAsTheirInstrumentsSay)
{
    CTestMarketFront front;
    std::mutex mutex;
    std::condition_variable enough;
    std::map<std::string, std::vector<double>> prices;
    // Records each streamed price per id under the mutex the waiting side uses, and wakes that
    // side.
    const auto collect = [&](const std::string& id, double price, std::chrono::steady_clock::time_point) {
        std::lock_guard<std::mutex> lock(mutex);
        prices[id].push_back(price);
        enough.notify_all();
    };
    // Waits up to 10 s for nine prices of an id and returns the first nine, or fewer after a
    // timeout with the expectation failed.
    const auto firstNine = [&](const std::string& id) {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(enough.wait_for(lock, std::chrono::seconds(10), [&] { return prices[id].size() >= 9; }));
        return std::vector<double>(prices[id].begin(), prices[id].begin() + std::min<size_t>(9, prices[id].size()));
    };

    // au2506 walks from 618.5 by 0.5; rb2505 has no walk, so it goes from the common base 3500 by
    // 1. The swing of 4 applies to both.
    front.SetPriceWalks({{"au2506", {618.5, 0.5}}}, 4);
    front.StartStream({"au2506", "rb2505"}, 200, 3500, collect);
    // With swing 4 a price turns two steps from its start: 618.5 climbs to 619.5, falls four steps
    // to 617.5, then climbs again, staying within 618.5 ± 1.
    EXPECT_EQ(firstNine("au2506"), (std::vector<double>{618.5, 619, 619.5, 619, 618.5, 618, 617.5, 618, 618.5}));
    // The same swing zigzags the common walk: 3500 up to 3502, down to 3498, back up.
    EXPECT_EQ(firstNine("rb2505"), (std::vector<double>{3500, 3501, 3502, 3501, 3500, 3499, 3498, 3499, 3500}));
    front.StopStream();

    prices.clear();
    // Walks and swing are cleared for the next stream; with swing 0 the price only climbs, 3500 by
    // 1 each tick.
    front.SetPriceWalks({}, 0);
    front.StartStream({"rb2505"}, 200, 3500, collect);
    EXPECT_EQ(firstNine("rb2505"), (std::vector<double>{3500, 3501, 3502, 3503, 3504, 3505, 3506, 3507, 3508}));
}

// A tick's limits and quotes are prices the instrument trades at, on its
// tick; an instrument may stream ticks without any price, its prices absent
// (the quote's "no value") or zero. The front keeps each one's last quote.
TEST(CTestMarketScenario, StreamedTicksKeepToTheirTickOrCarryNoPrices)
{
    CTestMarketScenario scenario;
    std::string error;
    // A step of 0 holds the three walked prices still, so whichever tick comes first shows the
    // expected values; the two noPrices ids carry no price at all.
    ASSERT_TRUE(scenario.LoadText(R"({"stream": {
        "instruments": ["cu2503", "au2506", "rb2505", "IF2512", "ag2512"], "perSecond": 50,
        "prices": {"cu2503": {"base": 74930, "step": 0}, "au2506": {"base": 618.5, "step": 0},
                   "rb2505": {"base": 3500, "step": 0}},
        "ticks": {"cu2503": 10, "au2506": 0.02},
        "noPrices": {"IF2512": "absent", "ag2512": "zero"}}})", error)) << error;
    CTestMarketFront front;
    scenario.Play(front);

    // Keeps each id's first tick (emplace leaves a present key alone) and signals every change
    // under one mutex, which WaitFor waits on for up to 20 s.
    struct TickSpy final : CThostFtdcMdSpi
    {
        std::mutex mutex;
        std::condition_variable arrived;
        bool connected = false;
        bool loggedIn = false;
        std::map<std::string, CThostFtdcDepthMarketDataField> first;
        void OnFrontConnected() override { Note([&] { connected = true; }); }
        void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField*, int, bool) override
        {
            Note([&] { loggedIn = true; });
        }
        void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* tick) override
        {
            Note([&] { first.emplace(kuno::risk::FieldString(tick->InstrumentID), *tick); });
        }
        void Note(const std::function<void()>& change)
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
            arrived.notify_all();
        }
        bool WaitFor(const std::function<bool()>& done)
        {
            std::unique_lock<std::mutex> lock(mutex);
            return arrived.wait_for(lock, std::chrono::seconds(20), done);
        }
    } spy;
    std::unique_ptr<CNetMdApi, Released> api(CNetMdApi::create());
    api->RegisterSpi(&spy);
    std::string address = front.Address();
    api->RegisterFront(address.data());
    api->Init();
    ASSERT_TRUE(spy.WaitFor([&] { return spy.connected; }));
    // The scenario gives no credentials, so this login succeeds and the stream starts reaching the
    // connection.
    login(*api, "9999", "md01", "md-pw");
    // The prices stand still: whichever tick comes first after the login shows them.
    ASSERT_TRUE(spy.WaitFor([&] { return spy.first.size() == 5; }));
    api.reset();

    const double none = DBL_MAX;
    // For au2506, 618.5 × 1.1 = 680.35 is not on the 0.02 tick, so the upper limit drops to
    // 680.34, and 618.5 × 0.9 = 556.65 rises to 556.66; cu2503's 82423 and 67437 become 82420 and
    // 67440 on its tick of 10.
    const struct {
        const char* id;
        double last, upper, lower, bid, ask;
    } cases[] = {
        // 110% and 90% of the last price, the upper limit rounded down to
        // the tick and the lower one up, so both stay within the band.
        {"cu2503", 74930, 82420, 67440, 74920, 74940},
        {"au2506", 618.5, 680.34, 556.66, 618.48, 618.52},
        {"rb2505", 3500, 3850, 3150, 3499, 3501},
        {"IF2512", none, none, none, none, none},
        {"ag2512", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CThostFtdcDepthMarketDataField& tick = spy.first.at(c.id);
        EXPECT_DOUBLE_EQ(tick.LastPrice, c.last);
        EXPECT_DOUBLE_EQ(tick.UpperLimitPrice, c.upper);
        EXPECT_DOUBLE_EQ(tick.LowerLimitPrice, c.lower);
        EXPECT_DOUBLE_EQ(tick.BidPrice1, c.bid);
        EXPECT_DOUBLE_EQ(tick.AskPrice1, c.ask);
        // What a close on the test risk server trades against: no price, 0.
        const CTestMarketFront::Quote quote = front.LastQuote(c.id);
        // A side without a usable price reads back as 0, so DBL_MAX sent becomes 0 here, while a
        // price of 0 stays 0.
        EXPECT_DOUBLE_EQ(quote.bid, c.bid == none ? 0 : c.bid);
        EXPECT_DOUBLE_EQ(quote.ask, c.ask == none ? 0 : c.ask);
    }
}

// What a close on the test risk server trades against is a price only where
// the desk takes it as one: at or past the ceiling 99999999999 on either
// side, infinity, NaN and zero are none.
TEST(CTestMarketFront, TheLastQuoteKeepsOnlyWhatTheDeskTakesForAPrice)
{
    constexpr double ceiling = 99999999999.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double sent;
        double kept;
    } cases[] = {
        {75050, 75050},
        {0.02, 0.02},
        {ceiling - 0.01, ceiling - 0.01},
        {ceiling, 0},
        {ceiling + 1, 0},
        {1e15, 0},
        {DBL_MAX, 0},
        {inf, 0},
        {nan, 0},
        {0, 0},
        {-ceiling, 0},
        {-inf, 0},
        {-DBL_MAX, 0},
    };
    CTestMarketFront front;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Each round sends a cu2503 tick with only the bid replaced, then an rb2505 tick with only
        // the ask replaced; the other side, a tick off the last price (75060 + 10 = 75070, 3440 −
        // 1 = 3439), must stay as sent.
        CThostFtdcDepthMarketDataField tick = CTestMarketFront::MakeTick("cu2503", 75060, 10);
        tick.BidPrice1 = c.sent;
        front.SendTick(tick);
        // The quote is read right after SendTick with no wait and no connection logged in.
        EXPECT_EQ(front.LastQuote("cu2503").bid, c.kept);
        EXPECT_EQ(front.LastQuote("cu2503").ask, 75070) << "the other side stands";
        tick = CTestMarketFront::MakeTick("rb2505", 3440);
        tick.AskPrice1 = c.sent;
        front.SendTick(tick);
        EXPECT_EQ(front.LastQuote("rb2505").ask, c.kept);
        EXPECT_EQ(front.LastQuote("rb2505").bid, 3439);
    }
}

TEST(CTestMarketScenario, TheProgramPlaysTheDemoScenario)
{
    // The shell names the program's process id first; it ends by itself
    // after a minute at the latest.
    const std::string command =
        "echo $$; exec " + std::string(TOLLEN_TEST_MARKET) + " --seconds 60 --scenario " TOLLEN_DEMO_SCENARIO;
    FILE* program = ::popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), program), nullptr);
    const pid_t pid = static_cast<pid_t>(std::stol(line));
    ASSERT_NE(std::fgets(line, sizeof(line), program), nullptr);
    const std::string first = line;
    const auto at = first.find("tcp://");
    ASSERT_NE(at, std::string::npos) << first;
    std::string address = first.substr(at, first.find_first_of("\r\n", at) - at);

    RecordingSpi spi;
    std::unique_ptr<CNetMdApi, Released> api(CNetMdApi::create());
    api->RegisterSpi(&spi);
    api->RegisterFront(address.data());
    api->Init();
    ASSERT_TRUE(spi.waitFor("connected"));
    // A wrong password draws the scenario's login error, ID 3 with its message as GBK bytes; the
    // right password then succeeds with ID 0. Both answers are last and carry request id 1.
    login(*api, "9999", "md01", "wrong");
    EXPECT_TRUE(spi.waitFor("login md01 3:" "\xD3\xC3\xBB\xA7\xC3\xFB\xBB\xF2\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3 1 last"));
    login(*api, "9999", "md01", "md-pw");
    EXPECT_TRUE(spi.waitFor("login md01 0: 1 last"));
    // The stream reaches the connection once it has logged in.
    EXPECT_TRUE(spi.waitUntil([](const auto& texts) {
        return std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("tick ", 0) == 0; }) >= 4;
    }));
    api.reset();
    ::kill(pid, SIGTERM);
    std::string output;
    while (std::fgets(line, sizeof(line), program) != nullptr)
        output += line;
    EXPECT_EQ(::pclose(program), 0);
    // The program logs each login's broker, user and request id but never the password, and its
    // last line is "stopping", 9 characters with the newline.
    EXPECT_NE(output.find("connection 1: login broker=9999 user=md01 RequestID=1"), std::string::npos) << output;
    EXPECT_EQ(output.find("md-pw"), std::string::npos) << output;
    EXPECT_EQ(output.substr(output.size() - 9), "stopping\n") << output;
}
