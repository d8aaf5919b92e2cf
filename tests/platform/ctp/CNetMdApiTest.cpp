/*
 * Tests the network market data API against a test market front on loopback. Each test starts a
 * front and an API with short timeouts, then watches the callbacks through RecordingSpi, which
 * keeps one text per callback and lets a test wait for a text or a condition. The front records
 * the logins and subscriptions it received. It can be told to refuse or ignore ids, stop reading,
 * fall silent, drop links or send raw bytes. The cases cover login and subscription answers,
 * framing of long lists, refused requests, lost, silent and garbled links with reconnection, and
 * Release from outside and inside callbacks.
 */
#include "CMdFrontProtocol.h"
#include "CNetMdApi.h"
#include "CTestMarketFront.h"
#include "FieldText.h"
#include "RecordingSpi.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using LoginAnswer = CTestMarketFront::LoginAnswer;

namespace {

struct Released
{
    void operator()(CNetMdApi* api) const { api->Release(); }
};
using ApiPtr = std::unique_ptr<CNetMdApi, Released>;

CNetMdApi::Options quick()
{
    CNetMdApi::Options options;
    // Redials every 100 ms and gives a connect one second, so a lost link comes back well within a
    // test's wait.
    options.reconnectPeriod = 100ms;
    options.connectTimeout = 1000ms;
    // Only a front that takes nothing may hit it, not a front that a loaded
    // machine keeps waiting.
    options.writeTimeout = 10000ms;
    return options;
}

// An API object registered with the front and started.
ApiPtr started(RecordingSpi& spi, const std::string& address)
{
    ApiPtr api(CNetMdApi::create(quick()));
    api->RegisterSpi(&spi);
    // front is a local copy that dies when this returns, so RegisterFront has to keep its own copy
    // of the address.
    std::string front = address;
    api->RegisterFront(front.data());
    api->Init();
    return api;
}

int login(CNetMdApi& api, const char* broker, const char* user, const char* password, int requestId)
{
    // The field starts zeroed. Each string must fit its field with a terminator.
    CThostFtdcReqUserLoginField field{};
    std::strcpy(field.BrokerID, broker);
    std::strcpy(field.UserID, user);
    std::strcpy(field.Password, password);
    return api.ReqUserLogin(&field, requestId);
}

// An API object connected to the front and logged in (request id 1).
ApiPtr loggedIn(RecordingSpi& spi, const CTestMarketFront& front)
{
    // Waits for connected first, so the login has a link to travel on. With request id 1 the
    // expected answer text is login md01 0: 1 last.
    ApiPtr api = started(spi, front.Address());
    EXPECT_TRUE(spi.waitFor("connected"));
    login(*api, "9999", "md01", "pw", 1);
    EXPECT_TRUE(spi.waitFor("login md01 0: 1 last"));
    return api;
}

// Subscribes ids from buffers that are gone when the call has returned.
int subscribe(CNetMdApi& api, const std::vector<std::string>& ids)
{
    // Each id lives in a heap buffer of its own. After the call every buffer is overwritten with X
    // and then freed, so an answer naming the original id shows the API copied the ids before
    // returning.
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<char*> pointers;
    for (const std::string& id : ids) {
        buffers.emplace_back(new char[id.size() + 1]);
        std::memcpy(buffers.back().get(), id.c_str(), id.size() + 1);
        pointers.push_back(buffers.back().get());
    }
    const int result = api.SubscribeMarketData(pointers.data(), static_cast<int>(pointers.size()));
    for (auto& buffer : buffers)
        std::memset(buffer.get(), 'X', std::strlen(buffer.get()));
    return result;
}

std::string disconnected(int reason)
{
    return "disconnected " + std::to_string(reason);
}

} // namespace

TEST(CNetMdApi, LoginAnswersReachTheSpiAsTheFrontGaveThem)
{
    struct Case
    {
        LoginAnswer answer;
        std::string expected;
    };
    // The front's login answer and the text it must produce. An error carries ErrorID 3 and its
    // message; NotLast drops the last mark.
    const Case cases[] = {
        {LoginAnswer::Success, "login md01 0: 7 last"},
        {LoginAnswer::Error, "login md01 3:login refused 7 last"},
        {LoginAnswer::NotLast, "login md01 0: 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CTestMarketFront front;
        front.SetLoginAnswer(c.answer);
        RecordingSpi spi;
        ApiPtr api = started(spi, front.Address());
        ASSERT_TRUE(spi.waitFor("connected"));
        EXPECT_EQ(login(*api, "9999", "md01", "secret", 7), 0);
        // Waits for two texts, then compares the whole list, so an extra callback would fail the
        // case.
        ASSERT_TRUE(spi.waitUntil([](const auto& texts) { return texts.size() >= 2; }));
        EXPECT_EQ(spi.texts(), (std::vector<std::string>{"connected", c.expected}));

        const auto logins = front.Logins();
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0].broker, "9999");
        EXPECT_EQ(logins[0].user, "md01");
        // The front received the password exactly as sent.
        EXPECT_EQ(logins[0].password, "secret");
        EXPECT_EQ(logins[0].requestId, 7);
    }
}

TEST(CNetMdApi, CallbacksComeOnTheLinkThreadNotTheCallers)
{
    CTestMarketFront front;
    RecordingSpi spi;
    ApiPtr api = loggedIn(spi, front);
    const auto seen = spi.seen();
    // connected and the login answer share one thread, and it is not the test's.
    EXPECT_EQ(seen[0].thread, seen[1].thread);
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());
}

TEST(CNetMdApi, EachInstrumentIsAnsweredOnItsOwnAndIdsAreCopiedBeforeReturning)
{
    CTestMarketFront front;
    // The front never answers silent and refuses refused with 16. Three of the four ids are
    // answered, and only rb2510, the last id in the list, carries the last mark.
    front.NeverConfirm({"silent"});
    front.Refuse({"refused"}, 16, "no such instrument");
    RecordingSpi spi;
    ApiPtr api = started(spi, front.Address());
    ASSERT_TRUE(spi.waitFor("connected"));
    ASSERT_EQ(subscribe(*api, {"IF2506", "silent", "refused", "rb2510"}), 0);
    ASSERT_TRUE(spi.waitFor("sub rb2510 0: last"));
    EXPECT_EQ(spi.texts(), (std::vector<std::string>{"connected", "sub IF2506 0:",
                                                     "sub refused 16:no such instrument", "sub rb2510 0: last"}));
    const auto subscriptions = front.Subscriptions();
    // All four ids arrived in one subscription frame, unchanged, although the caller's buffers
    // were overwritten on return.
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].ids, (std::vector<std::string>{"IF2506", "silent", "refused", "rb2510"}));
}

TEST(CNetMdApi, ALongListTravelsInSeveralFramesAndEveryIdIsAnswered)
{
    CTestMarketFront front;
    RecordingSpi spi;
    ApiPtr api = started(spi, front.Address());
    ASSERT_TRUE(spi.waitFor("connected"));
    std::vector<std::string> ids;
    // 5000 short ids, more than one frame holds.
    for (int i = 0; i < 5000; ++i)
        ids.push_back("I" + std::to_string(i));
    ASSERT_EQ(subscribe(*api, ids), 0);
    // The wait is for connected plus one answer per id, and up to 20 s is allowed.
    ASSERT_TRUE(spi.waitUntil([](const auto& texts) { return texts.size() >= 5001; }, 20000));
    std::vector<std::string> received;
    for (const auto& subscription : front.Subscriptions())
        received.insert(received.end(), subscription.ids.begin(), subscription.ids.end());
    EXPECT_EQ(received, ids);
    // The frame count is the id count divided by kIdsPerFrame, rounded up. For a frame of 1000
    // ids, 5000 ids would give (5000 + 999) / 1000 = 5 frames.
    EXPECT_EQ(front.Subscriptions().size(), (ids.size() + mdfront::kIdsPerFrame - 1) / mdfront::kIdsPerFrame);
}

TEST(CNetMdApi, ARequestMadeInsideACallbackNeverWaitsOnTheFront)
{
    // The feed subscribes again from the login answer's callback; the front
    // answers each id while the list is still being written.
    CTestMarketFront front;
    // Logs in from OnFrontConnected and subscribes all ids from OnRspUserLogin, both on the link
    // thread. Answers are counted atomically. result starts at 1, so the check for 0 passes only
    // if the subscription call returned 0.
    struct SubscribingSpi final : CThostFtdcMdSpi
    {
        CNetMdApi* api = nullptr;
        std::vector<std::string> ids;
        std::atomic<int> answers{0};
        std::atomic<int> result{1};
        void OnFrontConnected() override { login(*api, "9999", "md01", "pw", 1); }
        void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField*, int, bool) override
        {
            result = subscribe(*api, ids);
        }
        void OnRspSubMarketData(CThostFtdcSpecificInstrumentField*, CThostFtdcRspInfoField*, int, bool) override
        {
            ++answers;
        }
    } spi;
    // 40000 ids, enough that answers flow back while the list is still being written.
    for (int i = 0; i < 40000; ++i)
        spi.ids.push_back("instrument-" + std::to_string(i));
    ApiPtr api(CNetMdApi::create(quick()));
    spi.api = api.get();
    api->RegisterSpi(&spi);
    std::string address = front.Address();
    api->RegisterFront(address.data());
    api->Init();
    // Expects all answers within 30 s and still a single accepted connection, so the link was
    // never dropped and redialled along the way.
    EXPECT_TRUE(front.WaitFor([&] { return spi.answers == 40000; }, 30000)) << spi.answers;
    EXPECT_EQ(spi.result, 0);
    EXPECT_EQ(front.Accepted(), 1u);
}

TEST(CNetMdApi, AFrontThatTakesNothingFillsTheQueueAndLosesTheLink)
{
    // The fill, the write time-out and the front's reading of the lost
    // link's backlog take more than the test front's usual two minutes on a
    // loaded instrumented build: it must not stop before the last login.
    CTestMarketFront front(0, std::chrono::minutes(4));
    RecordingSpi spi;
    // The write time-out runs from the moment the socket takes no more: the
    // queue must fill well within it, on an instrumented build on a loaded
    // machine too (some 20 MB copied and framed), or the link goes first and
    // the requests get -1. The front's heartbeats keep the link alive
    // meanwhile; the silence limit is raised all the same, so that only the
    // write time-out can end it.
    CNetMdApi::Options options = quick();
    options.writeTimeout = 30000ms;
    options.silenceTimeout = 90000ms;
    ApiPtr api(CNetMdApi::create(options));
    api->RegisterSpi(&spi);
    std::string address = front.Address();
    api->RegisterFront(address.data());
    api->Init();
    ASSERT_TRUE(spi.waitFor("connected"));
    ASSERT_TRUE(front.WaitFor([&] { return front.Connections() == 1; }));
    // From here the front reads nothing, so the socket, and then the API's queue, fill up.
    front.SetReading(false);
    // 16000 ids of 200 characters each, about 3.2 MB of id text per call.
    std::vector<std::string> ids(16000, std::string(200, 'I'));
    // One list of pointers for every call: the fill costs only the API's work.
    std::vector<char*> pointers;
    for (std::string& id : ids)
        pointers.push_back(id.data());
    int result = 0;
    std::size_t queued = 0;
    // Calls until one is refused, at most 100 times. queued counts the calls that were accepted.
    for (int call = 0; call < 100 && result == 0; ++call) {
        result = api->SubscribeMarketData(pointers.data(), static_cast<int>(pointers.size()));
        queued += result == 0 ? 1 : 0;
    }
    // -2 is expected here: the queue was full while the link was still up.
    EXPECT_EQ(result, -2);
    // Each call adds ids.size() * 201 bytes, counting one byte per id beyond its 200 characters.
    // The accepted calls must have brought the queue to within one call of kMaxQueued.
    EXPECT_GT(queued * ids.size() * 201, CNetMdApi::kMaxQueued - ids.size() * 201);
    // Nothing taken for the write time-out: the link goes, and comes back.
    ASSERT_TRUE(spi.waitFor(disconnected(CNetMdApi::WriteFailed), 1, 60000));
    // Reading resumes, so the backlog drains and the new link can be served.
    front.SetReading(true);
    // A second connected shows the API redialled by itself.
    ASSERT_TRUE(spi.waitFor("connected", 2));
    EXPECT_EQ(login(*api, "9999", "md01", "pw", 2), 0);
    // The front may still be reading the lost link's backlog, slowly on a
    // loaded instrumented build.
    EXPECT_TRUE(spi.waitFor("login md01 0: 2 last", 1, 60000));
}

TEST(CNetMdApi, RequestsThatCannotBeSentReturnMinusOneAndSendNothing)
{
    CTestMarketFront front;
    RecordingSpi spi;
    ApiPtr idle(CNetMdApi::create(quick()));
    // Not started: no link.
    EXPECT_EQ(login(*idle, "9999", "md01", "pw", 1), -1);
    EXPECT_EQ(subscribe(*idle, {"IF2506"}), -1);

    ApiPtr api = started(spi, front.Address());
    ASSERT_TRUE(spi.waitFor("connected"));
    // On a live link, null arguments are still refused with -1.
    EXPECT_EQ(api->ReqUserLogin(nullptr, 1), -1);
    EXPECT_EQ(api->SubscribeMarketData(nullptr, 2), -1);
    // One id a character over kMaxIdLength fails the whole call, and its other id is not sent: the
    // front's only subscription is the single id of the next call.
    EXPECT_EQ(subscribe(*api, {"IF2506", std::string(mdfront::kMaxIdLength + 1, 'A')}), -1);
    // An id of exactly kMaxIdLength characters is accepted.
    EXPECT_EQ(subscribe(*api, {std::string(mdfront::kMaxIdLength, 'A')}), 0);
    ASSERT_TRUE(front.WaitFor([&] { return front.Subscriptions().size() == 1; }));
    EXPECT_EQ(front.Subscriptions()[0].ids.size(), 1u);
    // Neither the idle object's login nor the null one reached the front.
    EXPECT_TRUE(front.Logins().empty());
}

TEST(CNetMdApi, TicksArriveWholeWithExtremePricesAndUnterminatedIds)
{
    CTestMarketFront front;
    RecordingSpi spi;
    ApiPtr api = loggedIn(spi, front);

    // A spy that keeps the records themselves.
    struct TickSpy final : CThostFtdcMdSpi
    {
        std::promise<std::vector<CThostFtdcDepthMarketDataField>> done;
        std::vector<CThostFtdcDepthMarketDataField> ticks;
        void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* tick) override
        {
            ticks.push_back(*tick);
            if (ticks.size() == 2)
                done.set_value(ticks);
        }
    } spy;
    api->RegisterSpi(&spy);
    // DBL_MAX and -DBL_MAX in the price fields must arrive unchanged.
    CThostFtdcDepthMarketDataField extreme = CTestMarketFront::MakeTick("IF2506", DBL_MAX);
    extreme.UpperLimitPrice = DBL_MAX;
    extreme.LowerLimitPrice = -DBL_MAX;
    CThostFtdcDepthMarketDataField longId{};
    // InstrumentID is filled to its last byte, with no terminator.
    std::memset(longId.InstrumentID, 'A', sizeof(longId.InstrumentID));
    front.SendTick(extreme);
    front.SendTick(longId);
    auto received = spy.done.get_future();
    ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
    const auto ticks = received.get();
    // The received records must match the sent ones byte for byte over the whole struct.
    EXPECT_EQ(std::memcmp(&ticks[0], &extreme, sizeof(extreme)), 0);
    EXPECT_EQ(std::memcmp(&ticks[1], &longId, sizeof(longId)), 0);
    EXPECT_EQ(kuno::risk::FieldString(ticks[1].InstrumentID).size(), 31u);
    // The recording spi is put back before spy goes out of scope, so no later callback reaches a
    // destroyed object.
    api->RegisterSpi(&spi);
}

TEST(CNetMdApi, ALostLinkIsReportedAndReconnectedByItself)
{
    CTestMarketFront front;
    RecordingSpi spi;
    ApiPtr api = started(spi, front.Address());
    ASSERT_TRUE(spi.waitFor("connected"));
    for (int round = 1; round <= 3; ++round) {
        // The new connection accepted and the dropped one gone.
        ASSERT_TRUE(front.WaitFor([&] { return front.Accepted() == std::size_t(round) && front.Connections() == 1; }));
        front.DropLinks();
        // FrontClosed is reported once per drop, followed by the next connected.
        ASSERT_TRUE(spi.waitFor(disconnected(CNetMdApi::FrontClosed), static_cast<std::size_t>(round)));
        ASSERT_TRUE(spi.waitFor("connected", static_cast<std::size_t>(round + 1)));
    }
    // Three drops plus the first connection make four accepted connections.
    EXPECT_TRUE(front.WaitFor([&] { return front.Accepted() == 4; }));
    // The new link carries requests.
    EXPECT_EQ(login(*api, "9999", "md01", "pw", 9), 0);
    EXPECT_TRUE(spi.waitFor("login md01 0: 9 last"));
}

TEST(CNetMdApi, AFrontThatSpeaksSomethingElseIsDroppedAndTriedAgain)
{
    CTestMarketFront front;
    RecordingSpi spi;
    ApiPtr api = started(spi, front.Address());
    ASSERT_TRUE(spi.waitFor("connected"));
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    mdfront::Frame unknown;
    // A type value the test uses as one no frame has.
    unknown.type = static_cast<mdfront::FrameType>(999);
    mdfront::Frame shortTick;
    shortTick.type = mdfront::FrameType::RtnDepthMarketData;
    // A tick frame whose body is only 100 bytes long.
    shortTick.body = std::string(100, '\0');
    mdfront::Frame wrongFlags = mdfront::answer(mdfront::FrameType::RspUserLogin,
                                                static_cast<CThostFtdcRspUserLoginField*>(nullptr), nullptr, 1, true);
    // The HasInfo flag is set on an answer built with no info.
    wrongFlags.flags |= mdfront::HasInfo;
    std::string overLong = mdfront::encode(mdfront::Frame{});
    // Bytes 12 to 14 of an encoded empty frame are set to 0x7F, which the case names an over-long
    // body. The API must drop the link instead of waiting for that body.
    overLong[12] = overLong[13] = overLong[14] = '\x7F';
    const Case cases[] = {
        {"junk", "HTTP/1.1 400 Bad Request\r\n\r\n"},
        {"unknown type", mdfront::encode(unknown)},
        {"short tick", mdfront::encode(shortTick)},
        {"flags without the body", mdfront::encode(wrongFlags)},
        {"over-long body", overLong},
    };
    std::size_t round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Each case waits for the next accepted connection, the one the API redialled after the
        // previous case.
        ASSERT_TRUE(front.WaitFor([&] { return front.Accepted() == round && front.Connections() == 1; }));
        front.SendBytes(c.bytes);
        // Every malformed input is reported as BadFrame, and the link is tried again.
        ASSERT_TRUE(spi.waitFor(disconnected(CNetMdApi::BadFrame), round));
        ASSERT_TRUE(spi.waitFor("connected", round + 1));
    }
}

TEST(CNetMdApi, AFrontThatComesUpLaterIsReached)
{
    unsigned short port;
    {
        // The front is destroyed at the end of the block, leaving a known port with nothing
        // listening.
        CTestMarketFront gone;
        port = gone.Port();
    }
    RecordingSpi spi;
    ApiPtr api = started(spi, "tcp://127.0.0.1:" + std::to_string(port));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(spi.texts().empty());  // failed attempts are not reported
    // A front started later on that same port is found by the API's retries.
    CTestMarketFront front(port);
    EXPECT_TRUE(spi.waitFor("connected"));
}

TEST(CNetMdApi, AddressesNotOfTheTcpFormAreIgnored)
{
    CTestMarketFront front;
    const std::string port = std::to_string(front.Port());
    // No scheme, wrong scheme, no port, empty port and no host: none of them may lead to a
    // connection.
    const std::string wrong[] = {"", "127.0.0.1:" + port, "udp://127.0.0.1:" + port, "tcp://127.0.0.1",
                                 "tcp://127.0.0.1:", "tcp://:" + port};
    RecordingSpi spi;
    ApiPtr api(CNetMdApi::create(quick()));
    api->RegisterSpi(&spi);
    for (const std::string& address : wrong) {
        std::string copy = address;
        api->RegisterFront(copy.data());
    }
    // A null address is ignored as well.
    api->RegisterFront(nullptr);
    api->Init();
    std::this_thread::sleep_for(300ms);
    // None of these addresses produced a connection within 300 ms.
    EXPECT_EQ(front.Accepted(), 0u);
    // A good one next to them is used; the buffer may go at once.
    std::string good = front.Address();
    // A good address registered after Init is still picked up.
    api->RegisterFront(good.data());
    good.assign(good.size(), 'X');
    EXPECT_TRUE(spi.waitFor("connected"));
}

TEST(CNetMdApi, ReleaseEndsEverythingAndNoCallbackFollows)
{
    CTestMarketFront front;
    // The front streams ticks for two instruments, so callbacks keep arriving while Release runs.
    front.StartStream({"IF2506", "IF2507"}, 200, 3500);
    RecordingSpi spi;
    CNetMdApi* api = CNetMdApi::create(quick());
    api->RegisterSpi(&spi);
    std::string address = front.Address();
    api->RegisterFront(address.data());
    api->Init();
    ASSERT_TRUE(spi.waitFor("connected"));
    login(*api, "9999", "md01", "pw", 1);
    ASSERT_TRUE(spi.waitUntil([](const auto& texts) { return texts.size() > 20; }));
    auto joined = std::async(std::launch::async, [api] { return api->Join(); });
    // Join is only for callers that are in it before the release.
    ASSERT_TRUE(front.WaitFor([&] { return api->joiners() == 1; }));
    api->Release();
    // The texts are counted just after Release. 200 ms later there must be no new ones.
    const std::size_t seen = spi.texts().size();
    EXPECT_EQ(joined.wait_for(5s), std::future_status::ready);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(spi.texts().size(), seen);
    // Release also closes the link, as seen from the front.
    EXPECT_TRUE(front.WaitFor([&] { return front.Connections() == 0; }));
}

TEST(CNetMdApi, ReleaseFromInsideACallbackReturnsAndTheObjectGoesAfterIt)
{
    CTestMarketFront front;
    struct ReleasingSpi final : CThostFtdcMdSpi
    {
        CNetMdApi* api = nullptr;
        std::promise<void> released;
        void OnFrontConnected() override
        {
            // Called on the API's own callback thread. The promise is set only if it returns.
            api->Release();
            released.set_value();
        }
    } spi;
    spi.api = CNetMdApi::create(quick());
    spi.api->RegisterSpi(&spi);
    std::string address = front.Address();
    spi.api->RegisterFront(address.data());
    spi.api->Init();
    EXPECT_EQ(spi.released.get_future().wait_for(5s), std::future_status::ready);
    // The link is closed after the callback has returned.
    EXPECT_TRUE(front.WaitFor([&] { return front.Connections() == 0; }));
}

TEST(CNetMdApi, ReleaseDuringAConnectAttemptReturnsAtOnce)
{
    // A port whose accept queue is full: further connects wait for an answer.
    const int crowded = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(crowded, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // A backlog of 0, taken up by the two non-blocking connects below, leaves the API's connect
    // without an answer. getsockname reads the port chosen at bind, since sin_port was 0.
    ASSERT_EQ(::listen(crowded, 0), 0);
    ASSERT_EQ(::getsockname(crowded, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }

    RecordingSpi spi;
    CNetMdApi::Options options = quick();
    // The 60 s connect timeout makes sure that a Release waiting for the attempt would miss the 10
    // s limit.
    options.connectTimeout = 60s;
    CNetMdApi* api = CNetMdApi::create(options);
    api->RegisterSpi(&spi);
    std::string front = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    api->RegisterFront(front.data());
    api->Init();
    std::this_thread::sleep_for(200ms);
    auto released = std::async(std::launch::async, [api] { api->Release(); });
    EXPECT_EQ(released.wait_for(10s), std::future_status::ready);
    // A connect still pending when Release comes is not reported.
    EXPECT_TRUE(spi.texts().empty());
    for (int fd : fillers)
        ::close(fd);
    ::close(crowded);
}

TEST(CNetMdApi, AFrontThatFallsSilentIsLostReportedOnceAndReachedAgainWhenItSpeaks)
{
    struct Case
    {
        const char* name;
        CTestMarketFront::Stall stall;
    };
    // Two ways a front falls silent: after part of a frame head, or without sending anything.
    const Case cases[] = {
        {"a frame head, then nothing", CTestMarketFront::Stall::HeadThenSilent},
        {"nothing at all", CTestMarketFront::Stall::Silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestMarketFront front;
        // Ten heartbeats to a silence limit: a loaded machine does not lose
        // the link while the front speaks.
        front.SetHeartbeatPeriod(200ms);
        RecordingSpi spi;
        CNetMdApi::Options options = quick();
        // A 2 s silence limit against heartbeats every 200 ms.
        options.silenceTimeout = 2000ms;
        ApiPtr api(CNetMdApi::create(options));
        api->RegisterSpi(&spi);
        std::string address = front.Address();
        api->RegisterFront(address.data());
        api->Init();
        ASSERT_TRUE(spi.waitFor("connected"));
        EXPECT_EQ(login(*api, "9999", "md01", "pw", 1), 0);
        ASSERT_TRUE(spi.waitFor("login md01 0: 1 last"));
        // Heartbeats alone keep a quiet link: several silence limits pass.
        std::this_thread::sleep_for(2500ms);
        EXPECT_EQ(spi.texts(), (std::vector<std::string>{"connected", "login md01 0: 1 last"}));

        // The front stops speaking, both on this link and on the ones it accepts later.
        front.SetStall(c.stall);
        ASSERT_TRUE(spi.waitFor(disconnected(CNetMdApi::SilentFront)));
        // The front still takes connections but says nothing on them: the
        // link stays down and is not reported again.
        ASSERT_TRUE(front.WaitFor([&] { return front.Accepted() >= 3; }, 60000));
        EXPECT_EQ(spi.texts(), (std::vector<std::string>{"connected", "login md01 0: 1 last",
                                                         disconnected(CNetMdApi::SilentFront)}));
        // With no link up, a login fails at once with -1.
        EXPECT_EQ(login(*api, "9999", "md01", "pw", 2), -1);

        front.SetStall(CTestMarketFront::Stall::None);
        // Once the front speaks again, a second connected follows and a login goes through.
        ASSERT_TRUE(spi.waitFor("connected", 2));
        EXPECT_EQ(login(*api, "9999", "md01", "pw", 3), 0);
        EXPECT_TRUE(spi.waitFor("login md01 0: 3 last"));
    }
}
