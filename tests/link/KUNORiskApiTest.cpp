/*
 * Drives the public KUNORiskApi and its implementation object against one or more local test
 * servers provided by the ApiFixture. The tests check that each request slot encodes its body,
 * request ID and header and reaches only the current server. Blocking slots return the server's
 * value, its error ID, a time-out or a decode failure, and never leave a waiter behind. Relay
 * callbacks keep the shared user state and forward each call. Login, shared state and heartbeat
 * frames carry fixed header values. Start, create and release follow their lifecycle rules, and
 * release finishes even while callbacks are still running or a server has stopped reading.
 */
#include "ApiFixture.h"
#include "ErrorTableEnvironment.h"
#include "SilentListener.h"

#include <ace/Thread_Manager.h>
#include <boost/make_shared.hpp>

#include <atomic>
#include <cctype>
#include <cstring>
#include <future>

using namespace kuno::risk;

namespace {

// Loads the error table before any test, so ErrorID lookups such as "SendFail" and "Rsp_TimeOut"
// return real, distinct IDs.
const auto kErrorTable = ::testing::AddGlobalTestEnvironment(new ErrorTableEnvironment);

// A raw record with every byte set, so a decoded copy shows any byte lost.
template <class T>
T Pattern(unsigned char seed)
{
    // Every byte, padding included, gets seed + 7·i truncated to a byte; for seed 2 that is 2, 9,
    // 16, 23 and so on. Each constant below uses a different seed, so records are never equal by
    // accident.
    T record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
    return record;
}

template <class T>
bool SameBytes(const ReceivedRequest& request, const T& sent)
{
    // Because the whole object, padding included, is compared with memcmp, the decode must
    // reproduce every byte that was sent, not just the named fields.
    T decoded{};
    return request.Decode(decoded) && std::memcmp(&decoded, &sent, sizeof(T)) == 0;
}

ReturnValue Value(int value)
{
    ReturnValue result;
    result.Value = value;
    return result;
}

// typeName is the frame name the server records; call runs the slot and returns its result code;
// bodyMatches decodes what the server received.
struct RequestCase
{
    const char* typeName;
    std::function<int(KUNORiskApi&, int)> call;
    std::function<bool(const ReceivedRequest&)> bodyMatches;
};

const InvestorPosition kPosition = Pattern<InvestorPosition>(1);
const InputOrder kOrder = Pattern<InputOrder>(2);
const Settlement_Data kSettlement = Pattern<Settlement_Data>(3);
const CThostFtdcInputOrderActionField kAction = Pattern<CThostFtdcInputOrderActionField>(4);
const CThostFtdcQryOrderField kQryOrder = Pattern<CThostFtdcQryOrderField>(5);

RiskAcctInfo Account()
{
    // Account fills the four fields that SameAccount compares after decoding, so a slot that
    // dropped any one of them would fail its check.
    RiskAcctInfo account;
    account.AcctID = "8001";
    account.ParentAcctID = "80";
    account.BIDS = "1|80|8001";
    account.opCode = 1;
    return account;
}

bool SameAccount(const ReceivedRequest& request)
{
    RiskAcctInfo decoded;
    const RiskAcctInfo sent = Account();
    return request.Decode(decoded) && decoded.AcctID == sent.AcctID && decoded.ParentAcctID == sent.ParentAcctID
           && decoded.BIDS == sent.BIDS && decoded.opCode == sent.opCode;
}

ReqBZDataInfo Query()
{
    ReqBZDataInfo query;
    query.reqNo = 3;
    query.bzNo = 2;
    query.account = "8001";
    query.jsonData = "{\"day\":\"20261212\"}";
    return query;
}

// Every request slot after the login, with the body the server must decode.
std::vector<RequestCase> RequestSlots()
{
    // Fourteen slots are listed; each test that walks them uses the slot name as the trace, so a
    // failure points at its slot.
    return {
        {"reqSubscribeChildAcct", [](KUNORiskApi& a, int id) { return a.reqSubscribeChildAcct(id); },
         [](const ReceivedRequest& r) {
             // The slot is called without a body, so an acct_id of 10 can only have been filled in
             // by the API itself.
             SubscribeChildAcct body;
             return r.Decode(body) && body.acct_id == 10;
         }},
        {"reqSubscribeInvestorPosition",
         [](KUNORiskApi& a, int id) { return a.reqSubscribeInvestorPosition(kPosition, id); },
         [](const ReceivedRequest& r) { return SameBytes(r, kPosition); }},
        {"reqSubscribeRiskInfo", [](KUNORiskApi& a, int id) { return a.reqSubscribeRiskInfo(id); },
         [](const ReceivedRequest& r) {
             SubscribeRiskInfo body;
             // Setting the field to 99 first means a decode that left the field alone would fail
             // the check against 0.
             body.ID = 99;
             return r.Decode(body) && body.ID == 0;
         }},
        {"reqInputOrder", [](KUNORiskApi& a, int id) { return a.reqInputOrder(kOrder, id); },
         [](const ReceivedRequest& r) { return SameBytes(r, kOrder); }},
        {"reqInputOrderBanOpen", [](KUNORiskApi& a, int id) { return a.reqInputOrderBanOpen(kOrder, id); },
         [](const ReceivedRequest& r) { return SameBytes(r, kOrder); }},
        {"reqQryBanOpen", [](KUNORiskApi& a, int id) { return a.reqQryBanOpen(Account(), id); }, SameAccount},
        {"reqRemoveBanOpen", [](KUNORiskApi& a, int id) { return a.reqRemoveBanOpen(Account(), id); },
         SameAccount},
        {"reqSettlementData", [](KUNORiskApi& a, int id) { return a.reqSettlementData(kSettlement, id); },
         [](const ReceivedRequest& r) { return SameBytes(r, kSettlement); }},
        {"reqBZData", [](KUNORiskApi& a, int id) { return a.reqBZData(Query(), id); },
         [](const ReceivedRequest& r) {
             ReqBZDataInfo body;
             const ReqBZDataInfo sent = Query();
             return r.Decode(body) && body.reqNo == sent.reqNo && body.bzNo == sent.bzNo
                    && body.account == sent.account && body.jsonData == sent.jsonData;
         }},
        {"reqQryTradingAccount", [](KUNORiskApi& a, int id) { return a.reqQryTradingAccount(Account(), id); },
         SameAccount},
        {"reqQryMdLogin", [](KUNORiskApi& a, int id) { return a.reqQryMdLogin(id); },
         [](const ReceivedRequest& r) {
             // Fields start as "x" so that empty strings after the decode show the body was really
             // sent empty and not just left unread.
             RiskMdLoginData body{"x", "x", "x", "x"};
             return r.Decode(body) && body.IPPort.empty() && body.Broker.empty() && body.User.empty()
                    && body.Password.empty();
         }},
        {"reqQryMdInstruments", [](KUNORiskApi& a, int id) { return a.reqQryMdInstruments(id); },
         [](const ReceivedRequest& r) {
             // Same as above: a preset "x" tells a decoded empty list from a decode that never
             // wrote the field.
             RiskInstruments body{"x"};
             return r.Decode(body) && body.Instruments.empty();
         }},
        {"reqOrderAction", [](KUNORiskApi& a, int id) { return a.reqOrderAction(kAction, id); },
         [](const ReceivedRequest& r) { return SameBytes(r, kAction); }},
        {"reqQryOrder", [](KUNORiskApi& a, int id) { return a.reqQryOrder(kQryOrder, id); },
         [](const ReceivedRequest& r) { return SameBytes(r, kQryOrder); }},
    };
}

} // namespace

// The three blocking slots are answered with a value of 0 at once, so every call returns 0 without
// waiting for a time-out.
TEST_F(ApiTest, EveryRequestReachesTheCurrentServerWithItsTypeBodyAndId)
{
    CTestRiskServer other;
    // The three blocking requests get their value at once.
    for (CTestRiskServer* s : {&server, &other})
        for (const char* name : {"reqInputOrder", "reqInputOrderBanOpen", "reqRemoveBanOpen"})
            s->On(name, CTestRiskServer::Answer("MySendReturnValue", Value(0)));
    Start({&server, &other});

    // Request IDs run 101 to 114, one per slot in RequestSlots order.
    int requestID = 100;
    for (const RequestCase& row : RequestSlots()) {
        SCOPED_TRACE(row.typeName);
        ++requestID;
        ASSERT_EQ(row.call(*api, requestID), 0);
        // Polling both servers finds the request whichever one is current; the size check that
        // follows then rules out a copy at the other server.
        ASSERT_TRUE(Eventually([&] { return Named(server, row.typeName).size() + Named(other, row.typeName).size() > 0; }));
        auto received = Named(server, row.typeName);
        const auto atOther = Named(other, row.typeName);
        // The current server only, never both.
        ASSERT_EQ(received.size() + atOther.size(), 1u);
        if (received.empty())
            received = atOther;
        const ReceivedRequest& request = received.front();
        EXPECT_EQ(request.Header.RequestID, requestID);
        // Ordinary requests go out with SSL 0 and a session of their own, while the send and
        // receive sessions stay empty.
        EXPECT_EQ(request.Header.SSL, 0);
        EXPECT_FALSE(request.Header.Session.empty());
        EXPECT_TRUE(request.Header.SendSession.empty());
        EXPECT_TRUE(request.Header.RecvSession.empty());
        EXPECT_TRUE(row.bodyMatches(request));
    }
}

// MyReqExit and MySendReturnValue follow ordinary routing, so each must reach exactly one of the
// two servers. A ready frame sent with SendToAll must reach both servers with its session "ready"
// untouched.
TEST_F(ApiTest, InternalRequestsGoToTheCurrentServerAndReadyFramesWhereTheyAreSent)
{
    CTestRiskServer other;
    Start({&server, &other});
    const auto both = [&](const std::string& name) {
        auto found = Named(server, name);
        const auto atOther = Named(other, name);
        found.insert(found.end(), atOther.begin(), atOther.end());
        return found;
    };

    Exit exit;
    exit.expanded = 3;
    ASSERT_EQ(impl->MyReqExit(exit, 71), 0);
    ReturnValue value = Value(5);
    value.Type = "close";
    ASSERT_EQ(impl->MySendReturnValue(value, 72), 0);
    // A ready frame goes out as it is, here to every server; an empty one is
    // accepted and writes nothing.
    std::string frame = CTestRiskServer::EncodeFrame("onRtnCash", Account(), 73, "ready");
    ASSERT_EQ(impl->SendBitStr(frame, SendToAll), 0);
    std::string empty;
    ASSERT_EQ(impl->SendBitStr(empty, SendToAll), 0);

    ASSERT_TRUE(WaitForNamed(server, "onRtnCash", 1));
    ASSERT_TRUE(WaitForNamed(other, "onRtnCash", 1));
    // Waiting here ensures both internal requests have arrived before the tests below check how
    // many there are.
    ASSERT_TRUE(Eventually([&] { return both("MyReqExit").size() + both("MySendReturnValue").size() == 2; }));
    EXPECT_EQ(Named(server, "onRtnCash")[0].Header.Session, "ready");

    const auto exits = both("MyReqExit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].Header.RequestID, 71);
    Exit sentExit;
    ASSERT_TRUE(exits[0].Decode(sentExit));
    EXPECT_EQ(sentExit.expanded, 3);
    const auto values = both("MySendReturnValue");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].Header.RequestID, 72);
    ReturnValue sentValue;
    ASSERT_TRUE(values[0].Decode(sentValue));
    EXPECT_EQ(sentValue.Value, 5);
    EXPECT_EQ(sentValue.Type, "close");
    // Zero bad frames at both servers shows the empty ready frame left no stray bytes on either
    // link.
    EXPECT_EQ(server.BadFrames() + other.BadFrames(), 0u);
}

TEST_F(ApiTest, BeforeTheStartEveryRequestFailsToSendAndNothingWaits)
{
    // A zero ID here would mean the error table failed to supply "SendFail", which would make the
    // comparisons below meaningless.
    const int sendFail = ErrorID("SendFail");
    ASSERT_NE(sendFail, 0);
    // The blocking slots do not wait for a value that cannot come: a wait
    // would take the whole 20 s, far beyond any slowness of a busy machine.
    impl->SetReturnValueWait(20000);
    for (const RequestCase& row : RequestSlots()) {
        SCOPED_TRACE(row.typeName);
        const auto started = std::chrono::steady_clock::now();
        // Each slot is timed on its own; ten seconds is half the 20 s wait, so a slot that waited
        // for a value would break the bound.
        EXPECT_EQ(row.call(*api, 7), sendFail);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    EXPECT_EQ(api->reqLoginKunoRiskServ(Login(), 8), sendFail);
    // A login that never went out must not stay pending, or its time-out would later report an
    // answer to a request the server never saw.
    EXPECT_FALSE(IsPending(8));
    EXPECT_EQ(impl->WaiterCount(), 0u);
}

// The login goes out with SSL 1, a signature and no plaintext password in the body. Once decoded
// it carries the caller's name and password, but the Mac field holds the machine's own address,
// whatever the caller supplied.
TEST_F(ApiTest, LoginGoesOutEncryptedSignedWithTheLocalMacAndWaitsAsPending)
{
    LoginResult result;
    result.UserLoginName = "alice";
    result.UserID = 12;
    server.On("reqLoginKunoRiskServ", CTestRiskServer::Answer("reqLoginKunoRiskServ", result));
    Start();

    Login login;
    login.UserName = "alice";
    login.PassWord = "s3cret-pass";
    login.Mac = "00-00-00-00-00-01";
    ASSERT_EQ(api->reqLoginKunoRiskServ(login, 41), 0);
    ASSERT_TRUE(spi.WaitForCount("onLoginKunoRiskServ", 1));

    const auto sent = Named(server, "reqLoginKunoRiskServ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header.SSL, 1);
    EXPECT_FALSE(sent[0].Header.Sign.empty());
    EXPECT_EQ(sent[0].Body.find("s3cret-pass"), std::string::npos);
    Login decoded;
    ASSERT_TRUE(sent[0].Decode(decoded));
    EXPECT_EQ(decoded.UserName, "alice");
    EXPECT_EQ(decoded.PassWord, "s3cret-pass");
    EXPECT_EQ(decoded.Mac, MyZeptApiSpi::GetLocalMac());

    const auto calls = spi.Calls();
    const auto answer = std::find_if(calls.begin(), calls.end(),
                                     [](const RecordingSpi::Call& c) { return c.name == "onLoginKunoRiskServ"; });
    // The answer's ID of 0, request ID 41 and marker "alice" come from the scripted LoginResult,
    // and the success also sets isLogin in the shared state.
    EXPECT_EQ(answer->id, 0);
    EXPECT_EQ(answer->requestID, 41);
    EXPECT_EQ(answer->marker, "alice");
    EXPECT_FALSE(IsPending(41));
    EXPECT_TRUE(impl->SharedUserState().isLogin);
}

// Each case holds six bytes and the text they must format to, covering leading zeros, the top
// value and all zeros.
TEST(LocalMac, FormatsSixBytesInUpperCaseHexJoinedByHyphens)
{
    const struct
    {
        unsigned char bytes[6];
        const char* text;
    } cases[] = {
        {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "00-1A-2B-3C-4D-5E"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FF-FF-FF-FF-FF-FF"},
        {{0, 0, 0, 0, 0, 0}, "00-00-00-00-00-00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyZeptApiSpi::FormatMac(c.bytes), c.text);
    // The machine's own address, or nothing where no adapter has one.
    const std::string mac = MyZeptApiSpi::GetLocalMac();
    if (!mac.empty()) {
        // Six bytes give twelve hex digits plus five hyphens, so 17 characters. The hyphens sit
        // where i % 3 == 2, at positions 2, 5, 8, 11 and 14.
        ASSERT_EQ(mac.size(), 17u) << mac;
        for (size_t i = 0; i < mac.size(); ++i)
            EXPECT_TRUE(i % 3 == 2 ? mac[i] == '-' : std::isxdigit(mac[i]) && !std::islower(mac[i])) << mac;
    }
}

// A request that cannot be encoded (here: a session too long for any frame
// head) sends nothing and says so, and leaves no pending login behind.
TEST_F(ApiTest, ARequestThatCannotBeEncodedReportsSendFailAndLeavesNothingPending)
{
    server.On("reqLoginKunoRiskServ", CTestRiskServer::Silence());
    Start();
    // The first login with ID 51 is sent for real and, with a silent server, stays pending; the
    // next login reuses the same ID.
    ASSERT_EQ(api->reqLoginKunoRiskServ(Login(), 51), 0);
    ASSERT_TRUE(IsPending(51));
    ASSERT_TRUE(WaitForNamed(server, "reqLoginKunoRiskServ", 1));

    // A 4000-character session cannot fit in a frame head, so every request from here on fails to
    // encode.
    impl->SetSession(std::string(4000, 'S'));
    const int sendFail = ErrorID("SendFail");
    EXPECT_EQ(api->reqLoginKunoRiskServ(Login(), 51), sendFail);
    // The failed second login with ID 51 clears the pending entry left by the first login too.
    EXPECT_FALSE(IsPending(51));
    EXPECT_EQ(api->reqQryMdLogin(52), sendFail);
    // No wait for the value (it would take the whole 20 s).
    impl->SetReturnValueWait(20000);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(api->reqInputOrder(kOrder, 53), sendFail);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(impl->WaiterCount(), 0u);

    // A body beyond what a frame may carry fails the same way.
    impl->SetSession("");
    ReqBZDataInfo huge;
    // (64u << 20) + 1 is 67,108,865 bytes, one more than 64 MiB, which is just beyond what a frame
    // body may carry.
    huge.jsonData.assign((64u << 20) + 1, 'j');
    EXPECT_EQ(api->reqBZData(huge, 54), sendFail);

    // Only the first login went out.
    EXPECT_EQ(api->reqQryMdInstruments(55), 0);
    ASSERT_TRUE(WaitForNamed(server, "reqQryMdInstruments", 1));
    EXPECT_EQ(Named(server, "reqLoginKunoRiskServ").size(), 1u);
    EXPECT_TRUE(Named(server, "reqQryMdLogin").empty());
    EXPECT_TRUE(Named(server, "reqBZData").empty());
}

namespace {

// The server's reply to a force-close, and what the API call returns.
struct ReturnCase
{
    // expected is a function, so each case looks up its error ID only when the case is checked.
    const char* what;
    std::function<ServerReply(const ReceivedRequest&)> reply;
    std::function<int()> expected;
};

std::string Tampered(std::string frame)
{
    // XOR with 0x5A always changes the last byte, since the mask is non-zero; for example 0x61
    // becomes 0x3B. This spoils the frame after it has been encoded.
    frame.back() = static_cast<char>(frame.back() ^ 0x5A);
    return frame;
}

} // namespace

// Each of the three blocking slots meets all five reply cases, 15 calls with IDs 201 to 215. The
// value case returns 7, the error entry returns its ID 4321, a value for another request or
// silence gives Rsp_TimeOut, and a tampered frame gives Client_DecodeFail.
TEST_F(ApiTest, BlockingRequestsReturnTheServersValueTheErrorOrTheTimeOut)
{
    RspInfo refused;
    refused.ID = 4321;
    refused.Msg = "refused";
    const std::vector<ReturnCase> cases = {
        {"value", [](const ReceivedRequest& r) {
             return ServerReply{CTestRiskServer::Frame("MySendReturnValue", Value(7), r.Header.RequestID,
                                                       r.Header.Session)};
         },
         [] { return 7; }},
        {"error entry", [refused](const ReceivedRequest& r) {
             return ServerReply{CTestRiskServer::Frame(r.TypeName, refused, r.Header.RequestID, r.Header.Session)};
         },
         [] { return 4321; }},
        {"value for another request", [](const ReceivedRequest& r) {
             return ServerReply{CTestRiskServer::Frame("MySendReturnValue", Value(9), r.Header.RequestID + 1000,
                                                       r.Header.Session)};
         },
         [] { return ErrorID("Rsp_TimeOut"); }},
        {"silence", [](const ReceivedRequest&) { return ServerReply{}; }, [] { return ErrorID("Rsp_TimeOut"); }},
        // A forged zero must not read as done.
        {"forged value", [](const ReceivedRequest& r) {
             return ServerReply{CTestRiskServer::Send(Tampered(CTestRiskServer::EncodeFrame(
                 "MySendReturnValue", Value(0), r.Header.RequestID, r.Header.Session)))};
         },
         [] { return ErrorID("Client_DecodeFail"); }},
    };
    const std::vector<std::pair<const char*, std::function<int(int)>>> slots = {
        {"reqInputOrder", [this](int id) { return api->reqInputOrder(kOrder, id); }},
        {"reqInputOrderBanOpen", [this](int id) { return api->reqInputOrderBanOpen(kOrder, id); }},
        {"reqRemoveBanOpen", [this](int id) { return api->reqRemoveBanOpen(Account(), id); }},
    };
    Start();
    // A zero here would mean the table lacks Client_DecodeFail, so the forged-value case could not
    // be told apart from a success.
    ASSERT_NE(ErrorID("Client_DecodeFail"), 0);
    int requestID = 200;
    for (const auto& slot : slots) {
        for (const ReturnCase& c : cases) {
            SCOPED_TRACE(std::string(slot.first) + ": " + c.what);
            server.On(slot.first, c.reply);
            EXPECT_EQ(slot.second(++requestID), c.expected());
            // No waiter may be left behind after any case, the time-outs and the decode failure
            // included.
            EXPECT_EQ(impl->WaiterCount(), 0u);
        }
    }
}

TEST_F(ApiTest, AWaitKeepsTheFirstValueEvenWhenItCameBeforeTheSendReturned)
{
    // Both values are set before the send callback returns; the wait must keep the first, 8, and
    // ignore the second, 4321.
    EXPECT_EQ(impl->GetReturnValue(9,
                                   [this] {
                                       impl->SetReturnValue(9, 8);
                                       impl->SetReturnValue(9, 4321);
                                       return 0;
                                   }),
              8);
    // A value nobody waits for leaves nothing behind.
    impl->SetReturnValue(10, 1);
    EXPECT_EQ(impl->WaiterCount(), 0u);
    std::thread late;
    // The value arrives 20 ms after the send has returned, from another thread, and the wait still
    // picks it up; late is joined so the thread ends within the test.
    EXPECT_EQ(impl->GetReturnValue(11,
                                   [&] {
                                       late = std::thread([this] {
                                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                           impl->SetReturnValue(11, 6);
                                       });
                                       return 0;
                                   }),
              6);
    late.join();
    EXPECT_EQ(impl->WaiterCount(), 0u);
}

TEST_F(ApiTest, TheWaitLastsFiveSecondsUnlessShortened)
{
    // The standing wait is long enough for a slow server.
    impl->SetReturnValueWait(5000);
    // A reply with Delay(1000) before the value must still arrive within the 5000 ms wait and
    // return 3.
    server.On("reqInputOrder", [](const ReceivedRequest& r) {
        return ServerReply{CTestRiskServer::Delay(1000), CTestRiskServer::Frame("MySendReturnValue", Value(3),
                                                                              r.Header.RequestID, r.Header.Session)};
    });
    Start();
    EXPECT_EQ(api->reqInputOrder(kOrder, 300), 3);
}

TEST_F(ApiTest, RelaysKeepTheSharedUserStateAndForwardEveryCall)
{
    RspInfo failed;
    failed.ID = 77;
    RspInfo ok;
    LoginResult login;
    login.UserLoginName = "bob";
    login.CompanyID = 5;

    // The successful login sets isLogin and stores the result. A failed answer of another kind
    // (onQryBanOpen) clears isLogin but keeps the stored result, and a successful push (onRtnCash)
    // sets isLogin again.
    impl->onLoginKunoRiskServ(login, ok, 1);
    EXPECT_TRUE(impl->SharedUserState().isLogin);
    EXPECT_EQ(impl->SharedUserState().m_LoginResult.UserLoginName, "bob");
    impl->onQryBanOpen(BanOpenInfo(), failed, 2);
    EXPECT_FALSE(impl->SharedUserState().isLogin);
    EXPECT_EQ(impl->SharedUserState().m_LoginResult.CompanyID, 5);
    impl->onRtnCash(RiskAcctInfo(), ok, 3);
    EXPECT_TRUE(impl->SharedUserState().isLogin);
    impl->onSubscribeChildAcct(RiskAcctInfo(), ok, 4);
    EXPECT_TRUE(impl->SharedUserState().isSubscribeChildAcct);
    // isSubscribeChildAcct follows the success or failure of each onSubscribeChildAcct. A failed
    // login clears both isLogin and the stored login name.
    impl->onSubscribeChildAcct(RiskAcctInfo(), failed, 5);
    EXPECT_FALSE(impl->SharedUserState().isSubscribeChildAcct);
    impl->onLoginKunoRiskServ(login, failed, 6);
    EXPECT_FALSE(impl->SharedUserState().isLogin);
    EXPECT_TRUE(impl->SharedUserState().m_LoginResult.UserLoginName.empty());

    // Every call reached the program, unchanged.
    const auto calls = spi.Calls();
    // All six relay calls reach the callback object in the order they were made, with their IDs
    // and request IDs unchanged.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1].name, "onQryBanOpen");
    EXPECT_EQ(calls[1].id, 77);
    EXPECT_EQ(calls[1].requestID, 2);
    EXPECT_EQ(calls[3].name, "onSubscribeChildAcct");
}

TEST_F(ApiTest, WithoutACallbackObjectTheRelaysStillKeepTheStateAndEndWaits)
{
    // With no callback object the relays still update the shared state: the failed onRtnOrder
    // clears the isLogin set by the earlier login.
    api->registerSpi(nullptr);
    RspInfo failed;
    failed.ID = 66;
    impl->onLoginKunoRiskServ(LoginResult(), RspInfo(), 1);
    impl->onRtnOrder(CThostFtdcOrderField(), failed, 2);
    EXPECT_FALSE(impl->SharedUserState().isLogin);
    // onRspErrorInfo arriving while a wait is open ends it with the error's ID, 66, even though no
    // callback object receives the call.
    EXPECT_EQ(impl->GetReturnValue(3,
                                   [&] {
                                       impl->onRspErrorInfo(failed, 3);
                                       return 0;
                                   }),
              66);
    EXPECT_TRUE(spi.Calls().empty());
}

TEST_F(ApiTest, EveryAnswerAndPushReachesTheProgramThroughItsRelay)
{
    Start();
    const std::vector<std::string> names = {
        "onSubscribeChildAcct", "onSubscribeChildAcctData", "onSubscribeInvestorPosition", "onSubscribeRiskInfo",
        "onInputOrder",         "onInputOrderBanOpen",      "onQryBanOpen",                "onRemoveBanOpen",
        "onSettlementData",     "onBZData",                 "onQryTradingAccount",         "onQryMdLogin",
        "onQryMdInstruments",   "onRtnTrad",                "onRtnCash",                   "onRspQryOrder",
        "onRtnOrder",
    };
    // Empty bodies: each reaches its slot with an empty record and success.
    ServerReply pushes;
    // The 17 pushes carry request IDs 501 to 517 and go out as one burst.
    int requestID = 500;
    for (const std::string& name : names)
        pushes.push_back(CTestRiskServer::Send(CTestRiskServer::EncodeFrame(name, Heartbeat(), ++requestID, "s")));
    spi.Clear();
    server.Push(pushes);
    ASSERT_TRUE(spi.WaitFor(names.size()));
    std::vector<std::string> seen;
    for (const auto& call : spi.Calls())
        seen.push_back(call.name);
    // Both lists are sorted before comparing, so only the set of callbacks counts, not the order
    // they were delivered in.
    std::sort(seen.begin(), seen.end());
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

namespace {

// The EXPECT inside records a failed decode against the calling test; the default state returned
// then fails its own checks as well.
ShareUserState DecodeState(const ReceivedRequest& request)
{
    ShareUserState state;
    EXPECT_TRUE(request.Decode(state));
    return state;
}

} // namespace

TEST_F(ApiTest, SharedUserStateGoesToEveryServerOnEachLinkChange)
{
    LoginResult result;
    result.UserLoginName = "carol";
    // The second server is held in a unique_ptr so that reset() can destroy it mid-test and take
    // its link down.
    auto other = std::make_unique<CTestRiskServer>();
    for (CTestRiskServer* s : {&server, other.get()})
        s->On("reqLoginKunoRiskServ", CTestRiskServer::Answer("reqLoginKunoRiskServ", result));
    Start({&server, other.get()});

    // Both links came up: each server heard of both rises, the second with two links.
    for (CTestRiskServer* s : {&server, other.get()}) {
        // Each server may record several rises; the test waits for one reporting two links, which
        // is sent once both links are up.
        ASSERT_TRUE(Eventually([&] {
            for (const auto& rise : Named(*s, "ReqShareUserState"))
                if (DecodeState(rise).CurrentLinkNum == 2)
                    return true;
            return false;
        }));
        const auto rise = Named(*s, "ReqShareUserState").back();
        // Rises are sent with request ID -2 and SSL 1, and before any login they report isLogin
        // false.
        EXPECT_EQ(rise.Header.RequestID, -2);
        EXPECT_EQ(rise.Header.SSL, 1);
        EXPECT_FALSE(DecodeState(rise).isLogin);
    }

    ASSERT_EQ(api->reqLoginKunoRiskServ(Login(), 61), 0);
    ASSERT_TRUE(spi.WaitForCount("onLoginKunoRiskServ", 1));

    // One server goes away: the other hears of the fall, with one link left.
    const size_t before = Named(server, "ReqShareUserState").size();
    other.reset();
    ASSERT_TRUE(WaitForNamed(server, "ReqShareUserState", before + 1));
    const auto fall = Named(server, "ReqShareUserState")[before];
    // A fall uses request ID -3 and reports one remaining link along with the login state and name
    // set by the earlier login.
    EXPECT_EQ(fall.Header.RequestID, -3);
    const ShareUserState state = DecodeState(fall);
    EXPECT_EQ(state.CurrentLinkNum, 1);
    EXPECT_TRUE(state.isLogin);
    EXPECT_EQ(state.m_LoginResult.UserLoginName, "carol");
}

TEST_F(ApiTest, HeartbeatGoesToEveryServerOnItsPeriod)
{
    impl->SetHeartbeatPeriod(10, 3);
    CTestRiskServer other;
    Start({&server, &other});
    for (const CTestRiskServer* s : std::vector<const CTestRiskServer*>{&server, &other}) {
        // Waiting for two beats at each server shows the beat repeats and is not a one-off sent at
        // start.
        ASSERT_TRUE(WaitForNamed(*s, "Heartbeat", 2));
        const auto beat = Named(*s, "Heartbeat").front();
        // Heartbeats carry request ID -1 with SSL 0, and their body holds a fixed string.
        EXPECT_EQ(beat.Header.RequestID, -1);
        EXPECT_EQ(beat.Header.SSL, 0);
        Heartbeat body;
        ASSERT_TRUE(beat.Decode(body));
        EXPECT_EQ(body.HeartbeatStr, "\xD5\xE2\xCA\xC7\xD0\xC4\xCC\xF8\xB0\xFC!");
    }
}

TEST_F(ApiTest, ReleaseDuringAHeartbeatSleepEndsAtOnceWithoutABeat)
{
    // With a long period the heartbeat thread is asleep when Release runs; the release must wake
    // it so it ends without sending a beat.
    impl->SetHeartbeatPeriod(1000, 30);
    Start();
    Release();
    EXPECT_TRUE(Named(server, "Heartbeat").empty());
}

TEST_F(ApiTest, StartFailsWithTheErrorOfTheServerList)
{
    const struct
    {
        std::vector<ServerEntry> servers;
        const char* error;
    } cases[] = {
        {{}, "Client_UnSetServer"},
        {{{"127.0.0.1:notaport", "", ""}}, "Client_SetServerIPError"},
    };
    // An empty server list gives Client_UnSetServer and an entry whose port is not a number gives
    // Client_SetServerIPError. Either way, later requests fail with SendFail. Release and Create
    // give the next case a fresh object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        api->registerServers(c.servers);
        EXPECT_EQ(api->reqStartKunoRiskSevr(), ErrorID(c.error));
        EXPECT_EQ(api->reqQryMdLogin(1), ErrorID("SendFail"));
        Release();
        Create();
    }
}

TEST_F(ApiTest, CreateApiHandsOutOneObjectUntilReleased)
{
    // createApi returns the object the fixture already holds, not a second one.
    EXPECT_EQ(KUNORiskApi::createApi(), api);
    Start();
    // A second start of a running object is refused and changes nothing.
    EXPECT_NE(api->reqStartKunoRiskSevr(), 0);
    ASSERT_EQ(api->reqQryMdLogin(1), 0);
    ASSERT_TRUE(WaitForNamed(server, "reqQryMdLogin", 1));
    const std::string firstSession = Named(server, "reqQryMdLogin")[0].Header.Session;

    Release();
    Create();
    EXPECT_EQ(KUNORiskApi::createApi(), api);
    // The new object starts afresh and works; its requests carry a new session.
    EXPECT_EQ(impl->SharedUserState().CurrentLinkNum, 0);
    spi.Clear();
    Start();
    ASSERT_EQ(api->reqQryMdLogin(2), 0);
    ASSERT_TRUE(WaitForNamed(server, "reqQryMdLogin", 2));
    EXPECT_NE(Named(server, "reqQryMdLogin")[1].Header.Session, firstSession);
}

TEST_F(ApiTest, ReleaseReturnsWithCallbacksInFlightAndCallsNothingAfterwards)
{
    Start();
    std::atomic<int> inside{0};
    // Every login callback sleeps 20 ms, so 200 pushed answers keep callbacks running for up to
    // four seconds, which ensures Release starts while some are still in flight.
    spi.onLogin = [&] {
        ++inside;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    ServerReply pushes;
    for (int i = 0; i < 200; ++i)
        pushes.push_back(CTestRiskServer::Frame("reqLoginKunoRiskServ", LoginResult(), i, "s"));
    server.Push(pushes);
    ASSERT_TRUE(spi.WaitForCount("onLoginKunoRiskServ", 1));

    // The program runs an ACE thread of its own that outlives the release.
    std::promise<void> letGo;
    std::shared_future<void> held = letGo.get_future().share();
    // This ACE thread stays blocked on the future until letGo is set after the release, so a
    // release that waited for every ACE thread would run out the 30-second limit.
    const int group = ACE_Thread_Manager::instance()->spawn(
        [](void* arg) -> ACE_THR_FUNC_RETURN {
            static_cast<std::shared_future<void>*>(arg)->wait();
            return 0;
        },
        &held);
    ASSERT_NE(group, -1);

    auto released = std::async(std::launch::async, [this] { Release(); });
    const bool returned = released.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The thread is released and its group waited for before the assertion, so it never outlives
    // the test even when Release did not return.
    letGo.set_value();
    ACE_Thread_Manager::instance()->wait_grp(group);
    ASSERT_TRUE(returned);

    // Once Release has returned, no callback may run: the call count must stay the same across 100
    // ms.
    const size_t calls = spi.Calls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(spi.Calls().size(), calls);
}

// A server that stops reading while a burst is queued for it: each write has
// a deadline, so the release ends instead of waiting for the server for good.
TEST_F(ApiTest, ReleaseEndsWhileTheServerHasStoppedReading)
{
    SilentListener silent;
    // The listener accepts but never reads, so 64 bodies of 1 MiB each quickly fill the socket
    // buffers. Each blocked write then ends after the 300 write time-out, letting Release finish
    // within 30 s.
    impl->SetWriteTimeOut(300);
    api->registerServers({{silent.Address(), "", ""}});
    ASSERT_EQ(api->reqStartKunoRiskSevr(), 0);
    ASSERT_TRUE(spi.WaitForCount("onConnected", 1));
    ReqBZDataInfo query;
    query.jsonData.assign(1u << 20, 'j');
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(api->reqBZData(query, i), 0);

    auto released = std::async(std::launch::async, [this] { Release(); });
    EXPECT_EQ(released.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}
