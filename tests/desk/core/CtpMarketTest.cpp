/*
 * Drives the market-data feed singleton through an in-process front that raises its callbacks on
 * demand. The tests check the login and subscription requests the feed makes and the profit
 * figures and per-account sums it emits. Each test gets a fresh feed, API and cache from the
 * fixture. Ticks delivered to the feed lead to recomputations on the delayed-task thread, which
 * the test steps by hand on a fake clock. The figures then cross to the GUI thread, so runUntil
 * ends by serving events before Emitted records them as text.
 */
#include "../DeskTestApp.h"
#include "CInProcMdApi.h"
#include "CoreFixtures.h"
#include "CtpMarket.h"
#include "FakeClock.h"
#include "LogTail.h"
#include "QStringPrinter.h"
#include "VBZData.h"
#include "VDispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cfloat>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

// gtest sets a global environment up before the first test and tears it down after the last.
static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

// What the feed emitted, in order, as text.
class Emitted final
{
public:
    // Direct connections run the lambdas on whichever thread emits, so add takes the mutex; the
    // texts keep emission order.
    explicit Emitted(CtpMarket* market)
    {
        QObject::connect(market, &CtpMarket::connInfo, market, [this](int kind, const QString& text) {
            add(QStringLiteral("connInfo %1 %2").arg(kind).arg(text));
        }, Qt::DirectConnection);
        QObject::connect(market, &CtpMarket::onUpdatePositionProfit, market,
                         [this](const QString& account, const QString& id, const QString& direction, double pp,
                                double last, double mv, double fp) {
                             add(QStringLiteral("profit %1 %2 %3 pp=%4 last=%5 mv=%6 fp=%7")
                                     .arg(account, id, direction)
                                     .arg(pp)
                                     .arg(last)
                                     .arg(mv)
                                     .arg(fp));
                         }, Qt::DirectConnection);
        QObject::connect(market, &CtpMarket::statistic, market,
                         [this](const QString& account, const double& margin, const double& commission,
                                const double& profit, const double& value) {
                             add(QStringLiteral("statistic %1 margin=%2 commission=%3 pp=%4 mv=%5")
                                     .arg(account)
                                     .arg(margin)
                                     .arg(commission)
                                     .arg(profit)
                                     .arg(value));
                         }, Qt::DirectConnection);
    }

    // Hands over everything recorded since the previous take and leaves an empty list, so each
    // check sees only what came after the last one.
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        QStringList taken;
        taken.swap(m_oTexts);
        return taken;
    }

private:
    void add(const QString& text)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_oTexts << text;
    }

    std::mutex m_oMutex;
    QStringList m_oTexts;
};

struct Released
{
    // The API object is given back through its own Release instead of delete.
    void operator()(CInProcMdApi* api) const { api->Release(); }
};

// A fresh feed on an in-process front, a fresh cache, and the delayed-task
// thread driven by hand on a clock the test moves.
class CtpMarketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops any feed left by an earlier test, so instance below builds a new one; the old
        // global cache pointer is kept for TearDown.
        CtpMarket::release();
        m_pOldData = g_pBZData;
        g_pBZData = &m_oData;
        // Clock and delayed thread are in place before the feed is created, so whatever it
        // schedules lands on the thread this test steps.
        m_oDelayed.setClock(m_oClock.function());
        VDispatcher::instance()->setDelayedThread(&m_oDelayed);
        m_pMarket = CtpMarket::instance();
        m_pEmitted.emplace(m_pMarket);
        m_pApi.reset(CInProcMdApi::create());
        m_pApi->RegisterSpi(m_pMarket);
        m_pMarket->setMdApi(m_pApi.get());
        // Set before Init, since each connection's login request is built from this block.
        MdLoginInfo info{};
        std::strcpy(info.BrokerID, "9999");
        std::strcpy(info.UserID, "md01");
        std::strcpy(info.Password, "md-secret");
        m_pMarket->setLoginInfo(info);
        m_pApi->Init();
    }

    void TearDown() override
    {
        // The API goes first so no callback reaches the feed after it is released; the cache
        // pointer is restored last, after the feed that used it.
        m_pApi.reset();
        m_pEmitted.reset();
        VDispatcher::instance()->setDelayedThread(nullptr);
        CtpMarket::release();
        g_pBZData = m_pOldData;
    }

    // Bounded wait for the callbacks raised so far to reach the feed; false fails the caller's
    // assertion instead of hanging.
    bool delivered() { return m_pApi->waitDelivered(10000); }

    // Passes of the delayed-task thread every 10 ms of fake time up to `ms`.
    void runUntil(long ms)
    {
        // Starts from m_nNow, so repeated calls never rerun a past moment: from 0 with ms 990 it
        // processes 0, 10, …, 990 and leaves m_nNow at 1000.
        for (; m_nNow <= ms; m_nNow += 10) {
            m_oClock.advanceTo(m_nNow);
            m_oDelayed.processDue();
        }
        // The figures are emitted on this (the GUI) thread.
        QCoreApplication::processEvents();
    }

    void tickAt(long ms, const char* id, double price)
    {
        // Moments only up to ms − 10 are processed and the clock then set to ms unprocessed, so
        // the tick arrives at ms before anything due at ms runs; the next runUntil starts with ms
        // itself.
        runUntil(ms - 10);
        m_oClock.advanceTo(ms);
        m_nNow = ms;
        m_pApi->raiseDepthMarketData(makeTick(id, price));
        // An ASSERT in a void helper returns only from the helper; the calling test goes on.
        ASSERT_TRUE(delivered());
    }

    // The recorded API calls of that name, in call order.
    std::vector<CInProcMdApi::Call> callsNamed(const std::string& name) const
    {
        std::vector<CInProcMdApi::Call> found;
        for (const auto& call : m_pApi->calls())
            if (call.name == name)
                found.push_back(call);
        return found;
    }

    // Raises the last answer of request 0 for id; a nonzero errorId makes it a refusal.
    void confirm(const char* id, int errorId = 0)
    {
        CThostFtdcSpecificInstrumentField instrument{};
        std::strcpy(instrument.InstrumentID, id);
        CThostFtdcRspInfoField info{};
        info.ErrorID = errorId;
        m_pApi->raiseRspSubMarketData(instrument, info, 0, true);
    }

    VBZData m_oData;
    // QPointer turns null if the previous global cache is destroyed meanwhile, so TearDown never
    // restores a dangling pointer.
    QPointer<VBZData> m_pOldData;
    FakeClock m_oClock;
    DeleyedHDThread m_oDelayed;
    // Fake time of the next pass runUntil makes.
    long m_nNow = 0;
    CtpMarket* m_pMarket = nullptr;
    // Optional, so TearDown can drop the recorder and SetUp build a new one for each fresh feed.
    std::optional<Emitted> m_pEmitted;
    std::unique_ptr<CInProcMdApi, Released> m_pApi;
};

// strcpy needs message to fit ErrorMsg with its terminator.
CThostFtdcRspInfoField rspInfo(int id, const char* message)
{
    CThostFtdcRspInfoField info{};
    info.ErrorID = id;
    std::strcpy(info.ErrorMsg, message);
    return info;
}

} // namespace

TEST_F(CtpMarketTest, EveryConnectionLogsInWithTheLoginBlock)
{
    LogTail log;
    // Connect, drop with reason 4097, connect again: each connection must send its own login from
    // the block.
    m_pApi->raiseFrontConnected();
    ASSERT_TRUE(delivered());
    m_pApi->raiseFrontDisconnected(4097);
    m_pApi->raiseFrontConnected();
    ASSERT_TRUE(delivered());

    const auto logins = callsNamed("ReqUserLogin");
    ASSERT_EQ(logins.size(), 2u);
    for (const auto& login : logins) {
        EXPECT_STREQ(login.login.BrokerID, "9999");
        EXPECT_STREQ(login.login.UserID, "md01");
        EXPECT_STREQ(login.login.Password, "md-secret");
    }
    // Each login gets a new request id.
    EXPECT_NE(logins[0].requestId, logins[1].requestId);
    EXPECT_EQ(m_pEmitted->take(),
              (QStringList{"connInfo 1 链接成功", "connInfo 1 链接断开:4097", "connInfo 1 链接成功"}));
    EXPECT_TRUE(log.texts().contains("行情连接断开 reason 4097"));
    // The password must reach the request yet no byte of the log.
    EXPECT_FALSE(log.bytes().contains("md-secret"));
}

TEST_F(CtpMarketTest, LoginBlockFieldsOfFullLengthReachTheRequestWhole)
{
    MdLoginInfo info{};
    // Each field is filled to its size less one and keeps the zero from {} as terminator; 10, 12
    // and 40 bytes must reach the request uncut.
    std::memset(info.BrokerID, 'B', sizeof(info.BrokerID) - 1);
    std::memset(info.UserID, 'U', sizeof(info.UserID) - 1);
    std::memset(info.Password, 'P', sizeof(info.Password) - 1);
    m_pMarket->setLoginInfo(info);
    m_pApi->raiseFrontConnected();
    ASSERT_TRUE(delivered());
    const auto logins = callsNamed("ReqUserLogin");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(std::string(logins[0].login.BrokerID), std::string(10, 'B'));
    EXPECT_EQ(std::string(logins[0].login.UserID), std::string(12, 'U'));
    EXPECT_EQ(std::string(logins[0].login.Password), std::string(40, 'P'));
}

TEST_F(CtpMarketTest, OnlyALastAnswerWithoutAnErrorLogsIn)
{
    struct Case
    {
        const char* name;
        std::optional<CThostFtdcRspInfoField> info;
        bool isLast;
        QString emitted;
        bool loggedIn;
    };
    // A missing info counts as no error; an answer not marked last fails with an empty message,
    // and every failure logs exactly one error line.
    const Case cases[] = {
        {"last, no error", rspInfo(0, ""), true, "connInfo 1 登录成功", true},
        {"last, no info", std::nullopt, true, "connInfo 1 登录成功", true},
        {"not last", rspInfo(0, ""), false, "connInfo 1 登录失败:", false},
        {"not last, no info", std::nullopt, false, "connInfo 1 登录失败:", false},
        {"error", rspInfo(3, "bad password"), true, "connInfo 1 登录失败:bad password", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp gives each case a new feed, API and recorder; the fixture's own
        // TearDown still runs after the loop.
        TearDown();
        SetUp();
        LogTail log;
        m_pApi->raiseRspUserLogin(std::nullopt, c.info, 1, c.isLast);
        ASSERT_TRUE(delivered());
        EXPECT_EQ(m_pEmitted->take(), QStringList{c.emitted});
        EXPECT_EQ(m_pMarket->isLogin(), c.loggedIn);
        if (!c.loggedIn)
            EXPECT_TRUE(log.texts().filter("登录行情服务器错误 id=").size() == 1) << log.texts().join("|").toStdString();
    }
}

TEST_F(CtpMarketTest, TheFirstLoginSubscribesNothingAndEveryLaterOneEveryConfirmedIdInOneCall)
{
    // With answering on, the connection alone leaves the feed logged in, as the check below shows.
    m_pApi->setAnswering(true);
    LogTail log;
    m_pApi->raiseFrontConnected();
    ASSERT_TRUE(delivered());
    EXPECT_TRUE(m_pMarket->isLogin());
    EXPECT_TRUE(callsNamed("SubscribeMarketData").empty());
    EXPECT_TRUE(log.texts("INFO ").contains("m_oInstrumentIDs为空"));

    // Confirmations keep first-seen order and drop an exact duplicate; ids are case-sensitive, so
    // IF2506 and if2506 are both kept. The refused ag2512 (error 16) is only logged.
    confirm("IF2506");
    confirm("rb2510");
    confirm("IF2506");
    confirm("if2506");
    confirm("ag2512", 16);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(m_pMarket->subscribedInstruments(), (QStringList{"IF2506", "rb2510", "if2506"}));
    EXPECT_TRUE(log.texts().contains("订阅合约ag2512行情失败"));

    // A confirmation without an instrument, or with an empty id, changes nothing.
    m_pApi->raiseRspSubMarketData(std::nullopt, rspInfo(0, ""), 0, true);
    m_pApi->raiseRspSubMarketData(CThostFtdcSpecificInstrumentField{}, rspInfo(0, ""), 0, true);
    // After the reconnect every confirmed id goes out in a single subscribe call, while the first
    // login made none.
    m_pApi->raiseFrontDisconnected(4097);
    m_pApi->raiseFrontConnected();
    ASSERT_TRUE(delivered());
    const auto subscriptions = callsNamed("SubscribeMarketData");
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].args, (std::vector<std::string>{"IF2506", "rb2510", "if2506"}));
    EXPECT_TRUE(m_pMarket->isLogin());
}

TEST_F(CtpMarketTest, ReplacedInstrumentsAreSubscribedOnlyOnceALoginWasAskedFor)
{
    LogTail log;
    // Before any connection there is no login to subscribe under: the call returns false and logs
    // an INFO line.
    EXPECT_FALSE(m_pMarket->setInstrumentIDs({"IF2506"}));
    EXPECT_TRUE(log.texts("INFO ").contains("行情订阅失败、未登录"));
    m_pApi->raiseFrontConnected();
    ASSERT_TRUE(delivered());
    // Once a connection has asked for a login, even unanswered, the new list goes out in one call;
    // only confirmations fill subscribedInstruments, so it stays empty.
    EXPECT_TRUE(m_pMarket->setInstrumentIDs({"IF2506", "IF2507"}));
    const auto subscriptions = callsNamed("SubscribeMarketData");
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].args, (std::vector<std::string>{"IF2506", "IF2507"}));
    EXPECT_TRUE(m_pMarket->subscribedInstruments().isEmpty());
}

TEST_F(CtpMarketTest, TicksWithoutAnIdOrWithAnIdThatFillsTheFieldAreDropped)
{
    const std::string thirty(30, 'A');
    CThostFtdcDepthMarketDataField full = makeTick("", 1);
    // Every byte of full's id is set and none is a terminator, so its id fills the field; the
    // 30-character id fits with its terminator and is the only one stored.
    std::memset(full.InstrumentID, 'B', sizeof(full.InstrumentID));
    m_pApi->raiseDepthMarketData(makeTick("", 1));
    m_pApi->raiseDepthMarketData(full);
    m_pApi->raiseDepthMarketData(makeTick(thirty.c_str(), 2));
    ASSERT_TRUE(delivered());
    CThostFtdcDepthMarketDataField stored{};
    EXPECT_TRUE(m_oData.getDepthMarketData(QString::fromStdString(thirty), stored));
    EXPECT_EQ(stored.LastPrice, 2);
    // Neither the full run of B's nor its 30-byte cut became a key.
    EXPECT_FALSE(m_oData.getDepthMarketData(QString(31, 'B'), stored));
    EXPECT_FALSE(m_oData.getDepthMarketData(QString(30, 'B'), stored));
    EXPECT_FALSE(m_oData.getDepthMarketData(QString(), stored));
}

TEST_F(CtpMarketTest, OneRecomputationPerInstrumentAndSecondOnTheNewestTick)
{
    m_oData.setInstrument(makeInstrument("IF2506", 300, 0.2));
    m_oData.setInstrument(makeInstrument("rb2510", 10, 1));
    m_oData.setPosition(makePosition("A1", "IF2506", '2', 1, 3000 * 300.0, 3000 * 300.0));
    // One long lot each: IF2506 costs 3000 × 300 = 900000, rb2510 3500 × 10 = 35000.
    m_oData.setPosition(makePosition("A1", "rb2510", '2', 1, 3500 * 10.0, 3500 * 10.0));
    // IF2506 every 200 ms from 0; rb2510 first at 500 ms.
    for (long ms = 0; ms < 1000; ms += 200) {
        // Prices 3000, 3002, …, 3008 at 0, 200, …, 800 ms; the tick at 0 makes IF2506 due at 1000,
        // and rb2510's at 500 makes it due at 1500.
        tickAt(ms, "IF2506", 3000 + ms / 100.0);
        if (ms == 400)
            tickAt(500, "rb2510", 3600);
    }
    // Nothing before the due time, however many ticks came in.
    runUntil(990);
    EXPECT_TRUE(m_pEmitted->take().isEmpty());
    runUntil(1000);
    // The due time of the first tick, the price of the newest.
    QStringList emitted = m_pEmitted->take();
    ASSERT_EQ(emitted.size(), 2) << emitted.join("|").toStdString();
    // 3008 × 300 − 900000 = 2400; the second text is A1's sums.
    EXPECT_TRUE(emitted[0].startsWith("profit A1 IF2506 2 pp=2400 last=3008")) << emitted[0].toStdString();
    tickAt(1200, "IF2506", 3010);
    runUntil(1490);
    EXPECT_TRUE(m_pEmitted->take().isEmpty());
    runUntil(1500);
    emitted = m_pEmitted->take();
    ASSERT_EQ(emitted.size(), 2);
    // 3600 × 10 − 35000 = 1000.
    EXPECT_TRUE(emitted[0].startsWith("profit A1 rb2510 2 pp=1000 last=3600")) << emitted[0].toStdString();
    // The next IF2506 run comes a second after the last one.
    runUntil(1990);
    EXPECT_TRUE(m_pEmitted->take().isEmpty());
    runUntil(2000);
    emitted = m_pEmitted->take();
    ASSERT_EQ(emitted.size(), 2);
    // 3010 × 300 − 900000 = 3000: the price of the tick at 1200 is used at 2000.
    EXPECT_TRUE(emitted[0].startsWith("profit A1 IF2506 2 pp=3000 last=3010")) << emitted[0].toStdString();
}

TEST_F(CtpMarketTest, AnAccountGetsItsLongThenShortFigureAndOneSumOverAllItsPositions)
{
    m_oData.setInstrument(makeInstrument("IF2506", 300, 0.2));
    m_oData.setInstrument(makeInstrument("rb2510", 10, 1));
    // Valued at its own instrument's tick, which has no recomputation pending.
    m_oData.setDepthMarketData(makeTick("rb2510", 3500));
    // Margin 700, commission 3 and a recorded profit of 50, which the sums take as they stand.
    InvPstRecord other = makePosition("A1", "rb2510", '2', 2, 3500 * 20.0, 3500 * 20.0);
    other.UseMargin = 700;
    other.Commission = 3;
    other.PositionProfit = 50;
    m_oData.setPosition(other);
    InvPstRecord shortIF = makePosition("A1", "IF2506", '3', 1, 3010 * 300.0, 3010 * 300.0);
    shortIF.UseMargin = 90000;
    shortIF.Commission = 20;
    m_oData.setPosition(shortIF);
    InvPstRecord longIF = makePosition("A1", "IF2506", '2', 2, 3000 * 600.0, 3000 * 600.0);
    longIF.UseMargin = 180000;
    longIF.Commission = 40;
    m_oData.setPosition(longIF);
    // Volume 0 and no other direction: nothing at all.
    m_oData.setPosition(makePosition("A2", "IF2506", '2', 0, 0, 0));

    // The one recomputation, due at 6000, values IF2506 at 3005.
    tickAt(5000, "IF2506", 3005);
    runUntil(6000);
    const QStringList emitted = m_pEmitted->take();
    // Sums: margin 700 + 90000 + 180000 = 270700, commission 3 + 20 + 40 = 63, pp 3000 + 1500 + 50
    // = 4550; A2 adds nothing.
    ASSERT_EQ(emitted.size(), 3) << emitted.join("|").toStdString();
    // Long first: 3005 × 600 − 1800000 = 3000; then short: 903000 − 3005 × 300 = 1500.
    EXPECT_TRUE(emitted[0].startsWith("profit A1 IF2506 2 pp=3000 last=3005")) << emitted[0].toStdString();
    EXPECT_TRUE(emitted[1].startsWith("profit A1 IF2506 3 pp=1500 last=3005")) << emitted[1].toStdString();
    // Market values: 3005 * 300 * 3 for IF2506 and 3500 * 10 * 2 for rb2510.
    EXPECT_EQ(emitted[2], QStringLiteral("statistic A1 margin=270700 commission=63 pp=4550 mv=2.7745e+06"));
}

// Recomputations the GUI thread has not taken yet are merged: per instrument
// and account only the newest figures wait, and each account's newest sums,
// emitted once.
TEST_F(CtpMarketTest, FiguresWaitingForTheGuiThreadKeepOnlyTheNewest)
{
    m_oData.setInstrument(makeInstrument("IF2506", 300, 0.2));
    m_oData.setInstrument(makeInstrument("rb2510", 10, 1));
    m_oData.setPosition(makePosition("A1", "IF2506", '2', 1, 3000 * 300.0, 3000 * 300.0));
    m_oData.setPosition(makePosition("A1", "rb2510", '2', 1, 3500 * 10.0, 3500 * 10.0));
    // A2 holds the short side of IF2506, so one IF2506 run yields figures for two accounts.
    m_oData.setPosition(makePosition("A2", "IF2506", '3', 1, 3000 * 300.0, 3000 * 300.0));
    // The delayed-task thread runs, the GUI thread does not.
    const auto tickOnly = [this](long ms, const char* id, double price) {
        // Steps like runUntil but serves no events, so emitted figures pile up for the GUI thread.
        for (; m_nNow <= ms; m_nNow += 10) {
            m_oClock.advanceTo(m_nNow);
            m_oDelayed.processDue();
        }
        m_pApi->raiseDepthMarketData(makeTick(id, price));
        ASSERT_TRUE(delivered());
    };
    tickOnly(0, "IF2506", 3001);
    tickOnly(100, "rb2510", 3501);
    tickOnly(1200, "IF2506", 3002);  // IF2506 and rb2510 were recomputed at 1000 and 1100
    tickOnly(2300, "IF2506", 3003);  // IF2506 again at 2200
    // Three runs have happened, yet nothing is recorded while the GUI thread serves no events.
    EXPECT_TRUE(m_pEmitted->take().isEmpty());

    QCoreApplication::processEvents();
    const QStringList emitted = m_pEmitted->take();
    ASSERT_EQ(emitted.size(), 5) << emitted.join("|").toStdString();
    // The run at 1000 (price 3001) was replaced by the one at 2200 (price 3002): 3002 × 300 −
    // 900000 = 600, still ahead of rb2510.
    EXPECT_TRUE(emitted[0].startsWith("profit A1 IF2506 2 pp=600 last=3002")) << emitted[0].toStdString();
    // A1's sums of its IF2506 recomputation, the newest, which holds rb2510's.
    EXPECT_EQ(emitted[1], QStringLiteral("statistic A1 margin=0 commission=0 pp=610 mv=935610"));
    EXPECT_TRUE(emitted[2].startsWith("profit A2 IF2506 3 pp=-600 last=3002")) << emitted[2].toStdString();
    // A2 short: 900000 − 3002 × 300 = −600, market value 900600.
    EXPECT_EQ(emitted[3], QStringLiteral("statistic A2 margin=0 commission=0 pp=-600 mv=900600"));
    // rb2510's figure from 1100: 3501 × 10 − 35000 = 10. Its A1 sums were replaced by the newer
    // ones, so there is no sixth text.
    EXPECT_TRUE(emitted[4].startsWith("profit A1 rb2510 2 pp=10 last=3501")) << emitted[4].toStdString();
}

// A front marks a missing last price with the largest double, infinity or
// NaN: the figures and sums are those of a tick without a price.
TEST_F(CtpMarketTest, ATickWhoseLastPriceIsAbsentValuesAsOneWithoutAPrice)
{
    m_oData.setInstrument(makeInstrument("IF2506", 300, 0.2));
    // Long 2 lots: position cost 1800000, open cost 2990 × 600 = 1794000; the short lot's open
    // cost is 3020 × 300 = 906000.
    InvPstRecord longIF = makePosition("A1", "IF2506", '2', 2, 3000 * 600.0, 2990 * 600.0);
    longIF.UseMargin = 180000;
    m_oData.setPosition(longIF);
    m_oData.setPosition(makePosition("A1", "IF2506", '3', 1, 3010 * 300.0, 3020 * 300.0));

    long at = 0;
    // Each call ticks 2000 ms after the last one and runs past the recomputation due a second
    // later, returning what it emitted.
    const auto figuresAt = [&](double price) {
        at += 2000;
        tickAt(at, "IF2506", price);
        runUntil(at + 1500);
        return m_pEmitted->take();
    };
    // A price of 0 gives the reference texts that each absent marker must reproduce exactly.
    const QStringList withoutPrice = figuresAt(0);
    ASSERT_EQ(withoutPrice, (QStringList{"profit A1 IF2506 2 pp=-6000 last=0 mv=1.8e+06 fp=0",
                                         "profit A1 IF2506 3 pp=-3000 last=0 mv=903000 fp=0",
                                         "statistic A1 margin=180000 commission=0 pp=-9000 mv=2.703e+06"}));
    for (const double absent : {DBL_MAX, -DBL_MAX, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), 99999999999.0}) {
        SCOPED_TRACE(absent);
        // A real price before each marker makes the absent tick replace valid figures. pp is
        // against position cost and fp against open cost: long 1860000 − 1800000 = 60000 and
        // 1860000 − 1794000 = 66000; short 903000 − 930000 = −27000 and 906000 − 930000 = −24000.
        EXPECT_EQ(figuresAt(3100), (QStringList{"profit A1 IF2506 2 pp=60000 last=3100 mv=1.86e+06 fp=66000",
                                                "profit A1 IF2506 3 pp=-27000 last=3100 mv=930000 fp=-24000",
                                                "statistic A1 margin=180000 commission=0 pp=33000 mv=2.79e+06"}));
        EXPECT_EQ(figuresAt(absent), withoutPrice);
    }
}

TEST_F(CtpMarketTest, ARecomputationWithoutTickOrInstrumentDoesNothing)
{
    // zn2507 has a position and a tick but no instrument, so the run at 1000 values nothing.
    m_oData.setPosition(makePosition("A1", "zn2507", '2', 1, 100, 100));
    tickAt(0, "zn2507", 20000);
    runUntil(2000);
    EXPECT_TRUE(m_pEmitted->take().isEmpty());
}

TEST_F(CtpMarketTest, ResponseErrorsAreLoggedTwice)
{
    LogTail log;
    // An error with info gives two lines and one without info gives one line of empty fields; the
    // heartbeat warning adds no line to these texts.
    m_pApi->raiseRspError(rspInfo(7, "busy"), 3, true);
    m_pApi->raiseRspError(std::nullopt, 4, true);
    m_pApi->raiseHeartBeatWarning(30);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(log.texts(), (QStringList{"行情响应错误:7,busy", "行情响应错误:id=7,msg=busy", "行情响应错误:,"}));
}
