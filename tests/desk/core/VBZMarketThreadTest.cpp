#include "../DeskTestApp.h"
#include "CoreFixtures.h"
#include "DeleyedHDThread.h"
#include "FieldCopy.h"
#include "HeldSettings.h"
#include "LastErrorReplacedAtClose.h"
#include "LoadingDialog.h"
#include "MarketThreadFixture.h"
#include "SqliteLockHolder.h"
#include "SqliteProbe.h"
#include "VSecretStore.h"
#include "VStateCube.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <cstring>
#include <iostream>

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

class MarketThread : public MarketThreadFixture
{
};

template <class T>
T decoded(const ReceivedRequest& request)
{
    T record{};
    EXPECT_TRUE(request.Decode(record)) << request.TypeName;
    return record;
}

// An exchange's whole list, large enough that many short cycles pass while
// it is stored: "i00000", "i00001", ...
const QStringList& manyIds()
{
    static const QStringList ids = [] {
        QStringList made;
        for (int i = 0; i < 10000; ++i)
            made << QStringLiteral("i%1").arg(i, 5, 10, QLatin1Char('0'));
        return made;
    }();
    return ids;
}

// The texts of the thread from the first one that starts with `from`.
QStringList from(const QStringList& texts, const QString& first)
{
    const auto at = std::find_if(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(first); });
    return at == texts.end() ? QStringList() : QStringList(at, texts.end());
}

} // namespace

TEST_F(MarketThread, LocalSettingsLogInSubscribeEveryInstrumentAndEndTheThread)
{
    CTestMarketFront front;
    front.SetCredentials("9999", "md01", "md-secret");
    setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "md-secret");
    LogTail log;
    VBZMarketThread& thread = makeThread(kAnswerCycleMs);
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506", "rb2510"})));
    thread.start();
    ASSERT_TRUE(threadEnds());

    EXPECT_EQ(m_pData->mdLoginData().IPPort, "tcp://127.0.0.1:" + std::to_string(front.Port()));
    const auto logins = front.Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].broker, "9999");
    EXPECT_EQ(logins[0].user, "md01");
    EXPECT_EQ(logins[0].password, "md-secret");
    ASSERT_EQ(front.Subscriptions().size(), 1u) << traffic(front);
    EXPECT_EQ(front.Subscriptions()[0].ids, (std::vector<std::string>{"IF2506", "rb2510"}));
    EXPECT_EQ(CtpMarket::instance()->subscribedInstruments(), (QStringList{"IF2506", "rb2510"}));
    const QStringList seen = texts();
    EXPECT_EQ(seen.first(), "1 合约加载完成");
    EXPECT_EQ(seen.mid(1, 2), (QStringList{"1 正在加载行情信息...", "1 正在初始化行情接口..."}));
    EXPECT_EQ(from(seen, "1 正在订阅行情").first(), "1 正在订阅行情2");
    EXPECT_EQ(seen.last(), "1 行情订阅完成");
    EXPECT_TRUE(log.texts().contains("使用用户配置信息登录行情"));
    EXPECT_TRUE(log.texts("INFO ").contains("所有有行情订阅完成"));
    EXPECT_TRUE(log.texts("INFO ").contains(QStringLiteral("初始化行情接口成功！HOST:tcp://127.0.0.1:%1").arg(front.Port())));
    // The password stays in the secret store.
    EXPECT_TRUE(marketRow("Password").isEmpty());
    EXPECT_FALSE(log.bytes().contains("md-secret"));
}

// Another program holds the settings file when the cycle starts: the user's
// own front is not known yet, so the servers are not asked for theirs; once
// the file is free the login goes to the user's front.
TEST_F(MarketThread, AHeldSettingsFileDelaysTheLoginUntilTheUsersFrontIsRead)
{
    CTestMarketFront front;
    front.SetCredentials("9999", "md01", "md-secret");
    setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "md-secret");
    HeldSettings hold;
    ASSERT_TRUE(hold.held()) << hold.output().toStdString();
    VBZMarketThread& thread = makeThread();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    thread.start();
    // The status says why the market waits, also after a list asked again
    // has ended a loading wait.
    const QString why = QStringLiteral("1 设置文件被其他程序占用,等待读取行情设置");
    ASSERT_TRUE(until([&] { return texts().count(why) >= 3; })) << texts().join('|').toStdString();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    EXPECT_EQ(texts().last(), why);
    EXPECT_TRUE(m_pData->mdLoginData().IPPort.empty()) << "the servers' front was taken for the user's";
    EXPECT_EQ(front.Accepted(), 0u);

    ASSERT_TRUE(hold.release()) << "the end of the hold was not seen";
    ASSERT_TRUE(threadEnds());
    const auto logins = front.Logins();
    ASSERT_EQ(logins.size(), 1u) << traffic(front);
    EXPECT_EQ(logins[0].user, "md01");
    EXPECT_EQ(logins[0].password, "md-secret");
    EXPECT_EQ(texts().last(), "1 行情订阅完成");
}

// Another program takes the settings file while the desk runs, as the market
// thread comes to read its group. The GUI thread needs the same accessor, so
// the thread holds it for no more than one statement's wait: the keys after
// one the file kept back are not tried, and its wait is the GUI thread's
// short one. The waits are counted inside SQLite.
TEST_F(MarketThread, AHoldBegunMidRunCostsTheThreadOneWait)
{
    SqliteProbe::install();
    struct Case
    {
        SqliteLockHolder::Kind hold;
        // The group's rows missing: a read creates them, and so writes.
        bool rowsMissing;
        QString told;
    };
    const Case cases[] = {
        {SqliteLockHolder::kKinds[0], false, QStringLiteral("1 设置文件被其他程序占用,等待读取行情设置")},
        {SqliteLockHolder::kKinds[1], true, QStringLiteral("1 正在加载行情信息...")},
    };
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hold.what) + (c.rowsMissing ? ", the rows missing" : ""));
        freshFeed();
        if (c.rowsMissing) {
            VLocalDb own("../config");
            ASSERT_TRUE(own.open());
            ASSERT_GE(own.execute("delete from cfgsystem where groupname='Market' and paramname<>'Password'"), 4);
        } else {
            setMarket("127.0.0.1", "1", "9999", "md01", "md-secret");
        }
        ASSERT_FALSE(db.writesBusy());
        SqliteLockHolder holder("../config/localdb.db", c.hold.hold);
        ASSERT_TRUE(holder.held()) << holder.output().toStdString();
        SqliteProbe::reset();
        VBZMarketThread& thread = makeThread();
        thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
        thread.start();
        // Said before each read, and again after one that found no front.
        ASSERT_TRUE(until([&] { return texts().count(c.told) >= 2; })) << texts().join('|').toStdString();
        const qint64 waited = SqliteProbe::sleptMs(SqliteProbe::Threads::AllButThisOne);
        std::cout << c.hold.what << ": the market thread waited " << waited << " ms for the file\n";
        EXPECT_LE(waited, VSQLConfig::kBusyWaitMs);
        EXPECT_GT(waited, 0) << "the hold was never waited for";
        thread.stop();
        holder.release();
        // The next case starts with the file free.
        const auto use = db.session();
        EXPECT_TRUE(db.storeValue("Market", "Host", ""));
        EXPECT_FALSE(db.writesBusy());
    }
}

// A read that fails for another reason than a hold logs the cause it met,
// although, once its use has ended, another thread's use may open the
// accessor anew and replace its last error at any moment: here the last
// error is replaced as each use closes.
TEST_F(MarketThread, TheLoggedCauseIsTheOneTheReadMet)
{
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    {
        VLocalDb own("../config");
        ASSERT_TRUE(own.open());
        ASSERT_EQ(own.execute("alter table cfgsystem rename to kept"), 0) << own.lastError().toStdString();
    }
    const LastErrorReplacedAtClose replaced(db);
    LogTail log;
    VBZMarketThread& thread = makeThread();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    thread.start();
    const QString logged = QStringLiteral("无法读取本地行情设置");
    ASSERT_TRUE(until([&] { return !log.texts().filter(logged).isEmpty(); })) << log.lines().join("\n").toStdString();
    thread.stop();
    const QStringList lines = log.texts().filter(logged);
    ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.front().contains("no such table: cfgsystem")) << lines.front().toStdString();
    EXPECT_GT(replaced.times(), 0) << "no use's last error was replaced as it closed";
}

TEST_F(MarketThread, HostAndPortMakeTheAddressUnchecked)
{
    setMarket(" front.example", "port ", "B", "U", "P");
    VBZMarketThread& thread = makeThread();
    thread.start();
    ASSERT_TRUE(until([&] { return !m_pData->mdLoginData().IPPort.empty(); }));
    const auto data = m_pData->mdLoginData();
    EXPECT_EQ(data.IPPort, "tcp:// front.example:port ");
    EXPECT_EQ(data.Broker, "B");
    EXPECT_EQ(data.User, "U");
    EXPECT_EQ(data.Password, "P");
}

TEST_F(MarketThread, AClearTextPasswordLeftInTheTableMovesIntoTheStoreOnce)
{
    CTestMarketFront front;
    setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "");
    {
        VLocalDb db("../config");
        ASSERT_TRUE(db.open());
        db.setValue("Market", "Password", "old-pw");
        db.close();
    }
    VBZMarketThread& thread = makeThread();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    thread.start();
    ASSERT_TRUE(until([&] { return front.Logins().size() == 1; }));
    EXPECT_EQ(front.Logins()[0].password, "old-pw");
    EXPECT_TRUE(marketRow("Password").isEmpty());
    QString stored;
    VLocalDb db("../config");
    ASSERT_TRUE(VSettingsSecret::read(db, "Market", &stored));
    EXPECT_EQ(stored, "old-pw");
}

TEST_F(MarketThread, AFrontThatNeverConfirmsGetsTenSubscriptionsThenTheThreadEnds)
{
    struct Case
    {
        std::vector<std::string> silent;
        QString last;
        QString logged;
    };
    const Case cases[] = {
        {{"*"}, "1 行情订阅完成0", "行情订阅失败超过10次，不在订阅，当前成功总量0，失败量3"},
        {{"rb2510", "ag2512"}, "1 行情订阅完成1", "行情订阅失败超过10次，不在订阅，当前成功总量1，失败量2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last.toStdString());
        freshFeed();
        CTestMarketFront front;
        front.NeverConfirm(c.silent);
        setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "pw");
        LogTail log;
        VBZMarketThread& thread = makeThread();
        thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506", "rb2510", "ag2512"})));
        thread.start();
        ASSERT_TRUE(threadEnds());
        ASSERT_TRUE(frontGetsSubscriptions(front, 10));
        EXPECT_EQ(subscriptions(front), 10u);
        EXPECT_EQ(texts().last(), c.last);
        EXPECT_EQ(texts().filter("正在订阅行情").size(), 10);
        EXPECT_TRUE(log.texts("INFO ").contains(c.logged)) << log.texts("INFO ").join("|").toStdString();
    }
}

TEST_F(MarketThread, CyclesWithoutAMarketLoginCountNoAttempt)
{
    CTestMarketFront front;
    front.NeverConfirm({"*"});
    // A success without the last-answer flag is no login.
    front.SetLoginAnswer(CTestMarketFront::LoginAnswer::NotLast);
    setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "pw");
    VBZMarketThread& thread = makeThread();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    thread.start();
    ASSERT_TRUE(until([&] { return front.Logins().size() == 1; }));
    QThread::msleep(300);  // about 15 cycles
    EXPECT_FALSE(CtpMarket::instance()->isLogin());
    EXPECT_EQ(subscriptions(front), 0u);

    front.SetLoginAnswer(CTestMarketFront::LoginAnswer::Success);
    front.DropLinks();
    ASSERT_TRUE(threadEnds());
    EXPECT_EQ(front.Logins().size(), 2u);
    ASSERT_TRUE(frontGetsSubscriptions(front, 10));
    EXPECT_EQ(subscriptions(front), 10u);
}

TEST_F(MarketThread, AfterADropTheFeedLogsInAgainAndSubscribesEveryConfirmedIdOnce)
{
    CTestMarketFront front;
    setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "pw");
    VBZMarketThread& thread = makeThread(kAnswerCycleMs);
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506", "rb2510", "ag2512"})));
    thread.start();
    ASSERT_TRUE(threadEnds());
    // One link, one login, one list before the drop.
    ASSERT_EQ(front.Subscriptions().size(), 1u) << traffic(front);
    ASSERT_EQ(front.Accepted(), 1u) << traffic(front);

    front.DropLinks();
    ASSERT_TRUE(until([&] { return front.Subscriptions().size() == 2; }));
    QThread::msleep(300);
    const auto subscriptions = front.Subscriptions();
    ASSERT_EQ(subscriptions.size(), 2u) << traffic(front);
    EXPECT_EQ(subscriptions[1].connection, 2);
    EXPECT_EQ(subscriptions[1].ids, (std::vector<std::string>{"IF2506", "rb2510", "ag2512"}));
    EXPECT_EQ(front.Logins().size(), 2u);
}

TEST_F(MarketThread, TicksFromTheFrontReachTheCacheAndTheViewsSignals)
{
    DeleyedHDThread ticking;
    VDispatcher::instance()->setDelayedThread(&ticking);
    ticking.start();
    CTestMarketFront front;
    setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "pw");
    VBZMarketThread& thread = makeThread();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506", "rb2510"})));
    m_pData->setPosition(makePosition("A1", "IF2506", '2', 1, 3000 * 10.0, 3000 * 10.0));
    m_pData->setPosition(makePosition("A1", "IF2506", '3', 1, 3000 * 10.0, 3000 * 10.0));
    m_pData->setPosition(makePosition("A2", "rb2510", '2', 1, 3500 * 10.0, 3500 * 10.0));
    std::mutex mutex;
    QStringList profits;
    QObject::connect(CtpMarket::instance(), &CtpMarket::onUpdatePositionProfit, &thread,
                     [&](const QString& account, const QString& id, const QString& direction, double, double last,
                         double, double) {
                         std::lock_guard<std::mutex> lock(mutex);
                         profits << QStringLiteral("%1 %2 %3 %4").arg(account, id, direction).arg(last);
                     }, Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(threadEnds());

    CThostFtdcDepthMarketDataField longId = CTestMarketFront::MakeTick("", 1);
    std::memset(longId.InstrumentID, 'A', sizeof(longId.InstrumentID));
    front.SendTick(longId);
    // Back to back, so that the burst stays within the recomputation's delay
    // of a second on a loaded machine too.
    for (int price = 3001; price <= 3005; ++price)
        front.SendTick(CTestMarketFront::MakeTick("IF2506", price));
    front.SendTick(CTestMarketFront::MakeTick("rb2510", 3600));
    ASSERT_TRUE(until([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return profits.contains("A2 rb2510 2 3600") && profits.contains("A1 IF2506 3 3005");
    }));
    ticking.stop();
    VDispatcher::instance()->setDelayedThread(nullptr);
    // Five ticks within the delay: one recomputation, on the newest.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(profits.filter("IF2506").join("|"), "A1 IF2506 2 3005|A1 IF2506 3 3005");
    CThostFtdcDepthMarketDataField stored{};
    EXPECT_FALSE(m_pData->getDepthMarketData(QString(30, 'A'), stored));
    EXPECT_FALSE(m_pData->getDepthMarketData(QString(31, 'A'), stored));
}

TEST_F(MarketThread, WithoutAnAddressTheThreadWaitsAndSaysSo)
{
    LogTail log;
    VBZMarketThread& thread = makeThread();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    thread.start();
    ASSERT_TRUE(until([&] { return log.texts("INFO ").count("行情地址为空，等待接受行情地址") >= 3; }));
    EXPECT_TRUE(thread.isRunning());
    // The servers' answer arrives: the next cycle starts the API.
    CTestMarketFront front;
    kuno::risk::RiskMdLoginData data;
    data.IPPort = front.Address();
    data.Broker = "9999";
    data.User = "md01";
    data.Password = "from-servers";
    m_pData->setMdLoginData(data);
    ASSERT_TRUE(until([&] { return front.Logins().size() == 1; }));
    EXPECT_EQ(front.Logins()[0].password, "from-servers");
    EXPECT_TRUE(threadEnds());
}

TEST_F(MarketThread, DestroyingTheThreadMidCycleEndsAtOnce)
{
    struct Case
    {
        const char* name;
        bool instruments;
        bool start;
    };
    // Asleep waiting for instruments; asleep waiting for the front's login;
    // never started.
    const Case cases[] = {{"no instruments", false, true}, {"no login", true, true}, {"idle", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshFeed();
        CTestMarketFront front;
        front.SetLoginAnswer(CTestMarketFront::LoginAnswer::Silence);
        setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "pw");
        // A cycle far longer than the bound below: only a wake-up ends it in time.
        VBZMarketThread& thread = makeThread(120000);
        if (c.instruments)
            thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
        if (c.start) {
            thread.start();
            ASSERT_TRUE(until([&] {
                return c.instruments ? front.Logins().size() == 1 : texts().contains("1 正在加载合约信息...");
            }));
        }
        QElapsedTimer clock;
        clock.start();
        m_pThread.reset();
        EXPECT_LT(clock.elapsed(), 60000);
        // The API object went with the thread: its link is closed.
        EXPECT_TRUE(until([&] { return front.Connections() == 0; }));
    }
}

// ------------------------------------------------------ with the risk servers

TEST_F(MarketThread, WithoutLocalSettingsTheServersSendTheLoginAndAreAskedOnce)
{
    play(std::string(kUsers) + R"(,
        "history": {"9531": [{"InstrumentID": "IF2506", "VolumeMultiple": 300}, {"InstrumentID": "rb2510"}]},
        "market": {"credentials": {"broker": "9999", "user": "md01", "password": "md-from-servers"},
                   "neverConfirm": ["*"]})");
    CTestMarketFront* front = scenario.MarketFront();
    ASSERT_NE(front, nullptr);
    LogTail log;
    VBZMarketThread& thread = makeThread();
    login("risk01", "pw01");
    // The instrument JSON the login asked for reaches the thread's slot.
    ASSERT_TRUE(until([&] { return m_pData->instrumentIDs() == QStringList({"IF2506", "rb2510"}); }));
    thread.start();
    ASSERT_TRUE(threadEnds());

    // Twelve cycles and more, one question.
    EXPECT_EQ(named("reqQryMdLogin").size(), 1u);
    EXPECT_EQ(m_pData->mdLoginData().IPPort, front->Address());
    const auto logins = front->Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].broker, "9999");
    EXPECT_EQ(logins[0].user, "md01");
    EXPECT_EQ(logins[0].password, "md-from-servers");
    ASSERT_TRUE(frontGetsSubscriptions(*front, 10));
    EXPECT_EQ(subscriptions(*front), 10u);
    EXPECT_EQ(texts().last(), "1 行情订阅完成0");
    // The servers' password is kept in memory only.
    EXPECT_TRUE(marketRow("Password").isEmpty());
    // Earlier cases of a whole run may have stored a password of their own.
    QString stored;
    const VSecretStore::Answer answer = VSecretStore::readSecret("Tollen settings", "Market/Password", &stored);
    EXPECT_NE(answer, VSecretStore::Answer::Unavailable);
    EXPECT_NE(stored, "md-from-servers");
    EXPECT_FALSE(log.bytes().contains("md-from-servers"));
}

// A settings file that cannot be read for another reason than a hold will
// not become readable by waiting: it gives no front of the user's, and the
// servers are asked for theirs.
TEST_F(MarketThread, AnUnreadableSettingsFileTakesTheServersFront)
{
    play(std::string(kUsers) + R"(,
        "market": {"credentials": {"broker": "9999", "user": "md01", "password": "md-from-servers"}})");
    CTestMarketFront* front = scenario.MarketFront();
    ASSERT_NE(front, nullptr);
    VBZMarketThread& thread = makeThread();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    login("risk01", "pw01");
    // A folder where the file should be: it cannot be opened.
    const QString file = QStringLiteral("../config/localdb.db");
    const QString aside = file + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(file, aside));
    ASSERT_TRUE(QDir().mkpath(file));
    struct Restore
    {
        QString file, aside;
        ~Restore()
        {
            QDir().rmdir(file);
            QFile::rename(aside, file);
        }
    } restore{file, aside};
    LogTail log;
    thread.start();
    ASSERT_TRUE(until([&] { return front->Logins().size() == 1; })) << texts().join('|').toStdString();
    EXPECT_EQ(named("reqQryMdLogin").size(), 1u);
    EXPECT_EQ(front->Logins()[0].password, "md-from-servers");
    EXPECT_FALSE(texts().contains("1 设置文件被其他程序占用,等待读取行情设置"));
    EXPECT_EQ(log.texts().filter("无法读取本地行情设置").size(), 1) << log.lines().join("\n").toStdString();
}

TEST_F(MarketThread, ServersThatNeverAnswerTheMarketLoginAreAskedOnlyOnce)
{
    play(kUsers);
    LogTail log;
    VBZMarketThread& thread = makeThread(5);
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    login("risk01", "pw01");
    thread.start();
    ASSERT_TRUE(until([&] { return log.texts("INFO ").count("行情地址为空，等待接受行情地址") >= 50; }));
    EXPECT_EQ(named("reqQryMdLogin").size(), 1u);
    EXPECT_EQ(texts().count("1 正在加载行情信息..."), 2) << "once before the settings are read, once after asking";
}

TEST_F(MarketThread, AnEmptyInstrumentListIsAskedForAgainEvery101EmptyCycles)
{
    play(std::string(kUsers) + R"(, "history": {"9531": "[]"})");
    // When each question reaches the server (the login's first), the cycles
    // that found no instruments so far.
    std::mutex mutex;
    std::vector<int> emptyCycles;
    server.OnEveryRequest([&](const ReceivedRequest& request) {
        if (request.TypeName == "reqBZData") {
            std::lock_guard<std::mutex> lock(mutex);
            emptyCycles.push_back(texts().count("1 正在加载合约信息..."));
        }
    });
    login("risk01", "pw01");
    setMarket("127.0.0.1", "1", "9999", "md01", "pw");
    // Cycles long enough for a question to reach the server within two of
    // them on a loaded machine: the count is taken when it arrives.
    VBZMarketThread& thread = makeThread(50);
    thread.start();
    ASSERT_TRUE(until([&] { return named("reqBZData").size() >= 3; }, 90000));
    thread.stop();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(emptyCycles.size(), 3u);
    EXPECT_EQ(emptyCycles[0], 0);
    // Asked in the 102nd empty cycle, before that cycle's text, and 101 later.
    EXPECT_GE(emptyCycles[1], 101);
    EXPECT_LE(emptyCycles[1], 103);
    EXPECT_GE(emptyCycles[2], 202);
    EXPECT_LE(emptyCycles[2], 204);
    for (const auto& request : named("reqBZData"))
        EXPECT_EQ(decoded<kuno::risk::ReqBZDataInfo>(request).bzNo, 9531);
}

TEST(MarketInstrumentJson, TheInstrumentListAndTableFollowTheServersJson)
{
    struct Case
    {
        const char* name;
        QByteArray json;
        QStringList ids;  // the list after this answer, from an empty one
        QString logged;   // an error line it must log, if any
        QString state = QStringLiteral("1 合约加载完成");
    };
    const QByteArray two = R"([{"InstrumentID":"IF2506","InstrumentName":"沪深300指数2506","VolumeMultiple":300,)"
                           R"("PriceTick":0.2,"IsTrading":1,"LongMarginRatio":0.12,"ShortMarginRatio":0.14,)"
                           R"("StrikePrice":0},{"InstrumentID":"rb2510","VolumeMultiple":10.0,"PriceTick":1}])";
    const Case cases[] = {
        {"two elements", two, {"IF2506", "rb2510"}, {}},
        // Every re-login asks again: an id is held once.
        {"same twice", two, {"IF2506", "rb2510"}, {}},
        {"no id", R"([{"InstrumentName":"x"}])", {""}, {}},
        {"malformed", R"([{"InstrumentID":"IF2506")", {}, "json parse error:json=[{\"InstrumentID\":\"IF2506\",error info:",
         "1 合约加载失败"},
        {"cut mid-element", R"([{"InstrumentID":"IF2506"},{"InstrumentID":"rb25)", {}, "合约加载失败:", "1 合约加载失败"},
        {"not an array", R"({"InstrumentID":"IF2506"})", {}, {}},
        {"empty", "[]", {}, {}},
        {"id too long", R"([{"InstrumentID":"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},{"InstrumentID":"ok"}])", {"ok"},
         "字段InstrumentID过长"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VBZData data;
        QPointer<VBZData> old = g_pBZData;
        g_pBZData = &data;
        VBZMarketThread thread;
        QStringList seen;
        QObject::connect(&thread, &VBZMarketThread::connInfo, [&](int kind, const QString& text) {
            seen << QStringLiteral("%1 %2").arg(kind).arg(text);
        });
        LogTail log;
        // The JSON travels as GBK.
        const auto answer = MarketThreadFixture::instrumentAnswer(toGbk(QString::fromUtf8(c.json)));
        if (QByteArray(c.name) == "same twice")
            thread.doBZTdInstrumentJsonData(answer);
        thread.doBZTdInstrumentJsonData(answer);
        EXPECT_EQ(data.instrumentIDs(), c.ids);
        EXPECT_EQ(seen.last(), c.state);
        if (!c.logged.isEmpty())
            EXPECT_EQ(log.texts("ERROR").filter(c.logged).size(), 1) << log.texts().join("|").toStdString();
        g_pBZData = old;
    }
}

TEST(MarketInstrumentJson, EveryKeyGoesIntoItsField)
{
    VBZData data;
    QPointer<VBZData> old = g_pBZData;
    g_pBZData = &data;
    VBZMarketThread thread;
    const QString json = QStringLiteral(
        R"([{"InstrumentID":"IF2506","InstrumentName":"沪深300指数期货2506合约名称很长","VolumeMultiple":300,)"
        R"("PriceTick":0.2,"IsTrading":1,"LongMarginRatio":0.12,"ShortMarginRatio":0.14,"StrikePrice":4000.5},)"
        R"({"InstrumentID":"big","VolumeMultiple":99999999999,"IsTrading":2.0}])");
    thread.doBZTdInstrumentJsonData(MarketThreadFixture::instrumentAnswer(toGbk(json)));
    CThostFtdcInstrumentField field{};
    ASSERT_TRUE(data.getInstrument("IF2506", field));
    // The name is cut after the last whole character that fits 20 bytes.
    EXPECT_EQ(fieldText(field.InstrumentName), QStringLiteral("沪深300指数期货2506"));
    EXPECT_EQ(field.VolumeMultiple, 300);
    EXPECT_EQ(field.PriceTick, 0.2);
    EXPECT_EQ(field.IsTrading, 1);
    EXPECT_EQ(field.LongMarginRatio, 0.12);
    EXPECT_EQ(field.ShortMarginRatio, 0.14);
    EXPECT_EQ(field.StrikePrice, 4000.5);
    ASSERT_TRUE(data.getInstrument("big", field));
    EXPECT_EQ(field.VolumeMultiple, INT_MAX);
    EXPECT_EQ(field.IsTrading, 2);
    EXPECT_EQ(field.PriceTick, 0);
    g_pBZData = old;
}

namespace {

// The feed's own state texts ("1 链接断开:5"), recorded on its threads.
class FeedTexts
{
public:
    FeedTexts()
    {
        m_Connection = QObject::connect(CtpMarket::instance(), &CtpMarket::connInfo, [this](int kind, const QString& text) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Texts << QStringLiteral("%1 %2").arg(kind).arg(text);
        });
    }
    ~FeedTexts() { QObject::disconnect(m_Connection); }
    QStringList texts() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Texts;
    }

private:
    mutable std::mutex m_Mutex;
    QStringList m_Texts;
    QMetaObject::Connection m_Connection;
};

} // namespace

TEST_F(MarketThread, AFrontThatStallsShowsTheLinkDownUntilItSpeaksAgain)
{
    // Ten heartbeats to a silence limit: a loaded machine does not lose the
    // link before the stall.
    m_oSilence = std::chrono::milliseconds(3000);
    CTestMarketFront front;
    front.SetHeartbeatPeriod(std::chrono::milliseconds(300));
    setMarket("127.0.0.1", QString::number(front.Port()), "9999", "md01", "pw");
    VBZMarketThread& thread = makeThread(kAnswerCycleMs);
    FeedTexts feed;
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506", "rb2510"})));
    thread.start();
    ASSERT_TRUE(threadEnds());
    ASSERT_TRUE(CtpMarket::instance()->isLinkUp());

    // A frame head announcing a large body, then nothing.
    front.SetStall(CTestMarketFront::Stall::HeadThenSilent);
    ASSERT_TRUE(until([&] { return feed.texts().contains("1 链接断开:5"); }));
    EXPECT_FALSE(CtpMarket::instance()->isLinkUp());
    const int mark = feed.texts().size();
    // Reconnections to the stalled front do not show the link up.
    ASSERT_TRUE(front.WaitFor([&] { return front.Accepted() >= 3; }, 60000));
    EXPECT_EQ(feed.texts().mid(mark), QStringList()) << feed.texts().join('|').toStdString();
    EXPECT_EQ(feed.texts().last(), "1 链接断开:5");

    front.SetStall(CTestMarketFront::Stall::None);
    ASSERT_TRUE(until([&] { return front.Subscriptions().size() == 2; }));
    EXPECT_EQ(front.Subscriptions()[1].ids, (std::vector<std::string>{"IF2506", "rb2510"}));
    EXPECT_TRUE(CtpMarket::instance()->isLinkUp());
    EXPECT_EQ(feed.texts().mid(mark).mid(0, 2), (QStringList{"1 链接成功", "1 登录成功"}));
}

TEST_F(MarketThread, AListCutMidJsonShowsTheFailureUntilAWholeOneArrives)
{
    LogTail log;
    VBZMarketThread& thread = makeThread(5);
    // A front that never answers: the cycle may start the API between the
    // whole list's store and its "loaded" text, which still comes.
    setMarket("127.0.0.1", "1", "9999", "md01", "pw");
    thread.doBZTdInstrumentJsonData(instrumentAnswer(R"([{"InstrumentID":"IF2506"},{"Instr)"));
    thread.start();
    ASSERT_TRUE(until([&] { return texts().count("1 合约加载失败") >= 5; }));
    EXPECT_FALSE(texts().contains("1 合约加载完成"));
    EXPECT_FALSE(texts().contains("1 正在加载合约信息..."));
    EXPECT_EQ(log.texts().filter("合约加载失败:").size(), 1);
    EXPECT_TRUE(m_pData->instrumentIDs().isEmpty());

    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson(manyIds())));
    EXPECT_EQ(m_pData->instrumentIDs(), manyIds());
    // Each text from the thread it comes from: the list's own now, the
    // cycle's when it gets there.
    EXPECT_TRUE(texts().contains("1 合约加载完成")) << from(texts(), "1 正在初始化").join('|').toStdString();
    ASSERT_TRUE(until([&] { return texts().contains("1 正在初始化行情接口..."); }));
}

// The state display as the program wires it: the first list ends the loading
// wait although the cycle starts the API on it while it is still being stored
// and the front never answers; a list asked again later, the link still down,
// leaves the link's state shown.
TEST_F(MarketThread, TheFirstListClosesTheLoadingDialogThoughTheApiStartsMeanwhile)
{
    // Registered before the thread's init, which connects the thread to it.
    struct Display
    {
        VStateCube cube;
        Display() { VDispatcher::instance()->setStateCube(&cube); }
        ~Display() { VDispatcher::instance()->setStateCube(nullptr); }
    } display;
    LoadingDialog* loading = display.cube.loadingDialog();
    // Nothing listens there: the link never comes up.
    setMarket("127.0.0.1", "1", "9999", "md01", "pw");
    LogTail log;
    VBZMarketThread& thread = makeThread(5);
    const kuno::risk::ReqBZDataInfo list = instrumentAnswer(instrumentJson(manyIds()));
    thread.start();
    // The dialog's state lasts for the process: no other case here shows it.
    ASSERT_TRUE(until([&] { return loading->isVisible(); }));

    thread.doBZTdInstrumentJsonData(list);
    EXPECT_TRUE(until([&] { return !loading->isVisible(); })) << from(texts(), "1 正在初始化").join('|').toStdString();

    ASSERT_EQ(texts().count("1 合约加载完成"), 1);

    // A re-login's list, the API started and its link down.
    ASSERT_TRUE(until([&] { return !log.texts("INFO ").filter("初始化行情接口成功！").isEmpty(); }));
    ASSERT_FALSE(CtpMarket::instance()->isLinkUp());
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    EXPECT_EQ(texts().count("1 合约加载完成"), 1);
}

// The risk link drops while the market front comes back at a new address:
// the re-login asks the servers for the market login again and the feed
// reaches the new front.
TEST_F(MarketThread, AReloginWithTheMarketLinkDownFindsTheFrontThatMoved)
{
    play(std::string(kUsers) + R"(,
        "history": {"9531": [{"InstrumentID": "IF2506"}, {"InstrumentID": "rb2510"}]},
        "market": {"credentials": {"broker": "9999", "user": "md01", "password": "md-from-servers"}})");
    VBZMarketThread& thread = makeThread();
    login("risk01", "pw01");
    ASSERT_TRUE(until([&] { return m_pData->instrumentIDs().size() == 2; }));
    thread.start();
    ASSERT_TRUE(threadEnds());
    ASSERT_TRUE(until([] { return CtpMarket::instance()->isLinkUp(); }));
    const std::string first = scenario.MarketFront()->Address();
    ASSERT_EQ(named("reqQryMdLogin").size(), 1u);

    // A drop with the market link still up asks nothing more.
    server.Suspend();
    ASSERT_TRUE(until([&] { return !risk->linkUp(); }));
    server.Resume();
    ASSERT_TRUE(until([&] { return named("reqBZData").size() == 2; }));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(named("reqQryMdLogin").size(), 1u);

    scenario.MoveMarketFront();
    ASSERT_TRUE(until([] { return !CtpMarket::instance()->isLinkUp(); }));
    server.Suspend();
    ASSERT_TRUE(until([&] { return !risk->linkUp(); }));
    server.Resume();
    ASSERT_TRUE(until([&] { return named("reqQryMdLogin").size() == 2; }));
    CTestMarketFront* moved = scenario.MarketFront();
    ASSERT_NE(moved->Address(), first);
    ASSERT_TRUE(until([&] { return moved->Subscriptions().size() == 1; }));
    EXPECT_EQ(moved->Logins().at(0).password, "md-from-servers");
    EXPECT_EQ(moved->Subscriptions()[0].ids, (std::vector<std::string>{"IF2506", "rb2510"}));
    EXPECT_TRUE(CtpMarket::instance()->isLinkUp());
    // Three answers of the same list hold each id once.
    ASSERT_TRUE(until([&] { return named("reqBZData").size() == 3; }));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pData->instrumentIDs(), (QStringList{"IF2506", "rb2510"}));
}
