/*
 * Checks how CDealMessage dispatches server frames to the callback object. Each frame is built
 * with CTestRiskServer::EncodeFrame, cut back into a PacketConnect by CPacket's receive path and
 * fed to DealMessage. A RecordingSpi captures the callback name, the error id, one marker field of
 * the decoded record and the request id. The fixture installs that spi through InitParams before
 * each test. PendLogin registers pending login entries, so tests can drive answers, error answers
 * and CheckTimeout scans against them. Other tests cover tampered or empty frames, the session
 * string the dealer takes from verified headers, and the trace lines written to standard output.
 */
#include "CDealMessage.h"

#include "CPacket.h"
#include "Protobuf.pb.h"
#include "CTestRiskServer.h"
#include "ErrorTableEnvironment.h"
#include "IBLogger.h"
#include "IBaseFuns.h"
#include "IErrors.h"
#include "RecordingSpi.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <thread>

namespace {

using namespace kuno::risk;

// Registering the environment at namespace scope makes gtest load the error table before any test
// runs; EntryID and every error id a callback reports depend on it.
const auto* const g_ErrorTable = ::testing::AddGlobalTestEnvironment(new ErrorTableEnvironment);

int EntryID(const char* name)
{
    // Tests compare callback ids with entries looked up by name in the loaded table, never with
    // fixed numbers.
    return g_PIErrors->GetError(name, "")->ID;
}

boost::shared_ptr<PacketConnect> Cut(const std::string& frame)
{
    // The frame goes through the receiving side of CPacket, so DealMessage gets a PacketConnect
    // exactly as the network path builds it. A frame that does not cut fails the running test but
    // still returns the empty record.
    CPacket packet;
    packet.AddRecvBitStr(frame);
    auto cut = boost::make_shared<PacketConnect>();
    EXPECT_TRUE(packet.RecvBitStrToPacketConnect(*cut, "")) << "frame does not cut";
    return cut;
}

template <class T>
std::string Frame(const std::string& type, const T& body, int requestID, const std::string& session = "srv-1")
{
    // The default session "srv-1" is what later checks look for, to tell whether the dealer
    // adopted a frame's session.
    return CTestRiskServer::EncodeFrame(type, body, requestID, session);
}

template <size_t N>
void Put(char (&field)[N], const char* text)
{
    // Only N - 1 bytes are copied, so the last byte keeps the zero from Raw's
    // value-initialisation. For example, a char[4] field given "IF2501" holds "IF2" and a
    // terminator.
    std::strncpy(field, text, N - 1);
}

template <class T, size_t N>
T Raw(char (T::*field)[N], const char* text)
{
    // Value-initialising zeroes every field, so the record differs from a default one only in the
    // single char-array field the member pointer selects. This is how plain C-style records
    // without string members get a marker.
    T record{};
    Put(record.*field, text);
    return record;
}

class CDealMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // DealMessage reports through params->spi, so every test starts with the recording spi
        // installed there.
        auto params = boost::make_shared<InitParams>();
        params->spi = &m_Spi;
        m_Deal.SetInitParams(params);
    }

    // A pending login as the login builder registers it.
    boost::shared_ptr<ReqCallBankFunInfo> PendLogin(int requestID)
    {
        // The dealer matches a pending entry by the hash of the request name together with the
        // request id. Tests read ClockStamp back from the returned entry to place their
        // CheckTimeout times relative to it.
        auto pending = boost::make_shared<ReqCallBankFunInfo>();
        pending->RequestType = g_PIBaseFuns->GetStringHashCode("reqLoginKunoRiskServ");
        pending->RequestID = requestID;
        m_Deal.AddPending(pending);
        return pending;
    }

    void Deal(const std::string& frame) { m_Deal.DealMessage(Cut(frame)); }

    RecordingSpi m_Spi;
    CDealMessage m_Deal;
};

TEST_F(CDealMessageTest, EveryHandlerKeyReachesItsCallbackWithTheDecodedRecord)
{
    LoginResult login;
    login.UserLoginName = "risk01";
    RiskAcctInfo account;
    account.AcctID = "A-1";
    RiskAcctInfoData accountData;
    accountData.msg = "tree";
    RiskInfo risk;
    risk.AccountID = "R-1";
    BanOpenInfo ban;
    ban.AcctID = "B-1";
    ReqBZDataInfo bz;
    bz.account = "Z-1";
    RiskMdLoginData md;
    md.User = "md-user";
    RiskInstruments instruments;
    instruments.Instruments = "IF2501|IC2501";
    ReturnValue value;
    value.Type = "force";

    // Each row pairs a handler key, a frame encoded under that key, the callback expected to fire
    // and text from the body that proves the record was decoded rather than defaulted.
    struct Row
    {
        const char* key;
        std::string frame;
        const char* callback;
        const char* marker;
    };
    // Request ids run from 1 to 19 in row order, so the loop can derive each expected id from the
    // row's position. Two keys, the login request and MySendReturnValue, reach callbacks with
    // different names.
    const Row rows[] = {
        {"reqLoginKunoRiskServ", Frame("reqLoginKunoRiskServ", login, 1), "onLoginKunoRiskServ", "risk01"},
        {"onSubscribeChildAcct", Frame("onSubscribeChildAcct", account, 2), "onSubscribeChildAcct", "A-1"},
        {"onSubscribeChildAcctData", Frame("onSubscribeChildAcctData", accountData, 3), "onSubscribeChildAcctData",
         "tree"},
        {"onSubscribeInvestorPosition",
         Frame("onSubscribeInvestorPosition", Raw(&InvestorPosition::InstrumentID, "IF2501"), 4),
         "onSubscribeInvestorPosition", "IF2501"},
        {"onSubscribeRiskInfo", Frame("onSubscribeRiskInfo", risk, 5), "onSubscribeRiskInfo", "R-1"},
        {"onInputOrder", Frame("onInputOrder", Raw(&InputOrder::InstrumentID, "rb2505"), 6), "onInputOrder",
         "rb2505"},
        {"onInputOrderBanOpen", Frame("onInputOrderBanOpen", Raw(&InputOrder::InstrumentID, "cu2503"), 7),
         "onInputOrderBanOpen", "cu2503"},
        {"onQryBanOpen", Frame("onQryBanOpen", ban, 8), "onQryBanOpen", "B-1"},
        {"onRemoveBanOpen", Frame("onRemoveBanOpen", account, 9), "onRemoveBanOpen", "A-1"},
        {"onSettlementData", Frame("onSettlementData", Raw(&Settlement_Data::InvestorID, "880001"), 10),
         "onSettlementData", "880001"},
        {"onBZData", Frame("onBZData", bz, 11), "onBZData", "Z-1"},
        {"onQryTradingAccount", Frame("onQryTradingAccount", Raw(&TradingAccount::AccountID, "T-1"), 12),
         "onQryTradingAccount", "T-1"},
        {"onQryMdLogin", Frame("onQryMdLogin", md, 13), "onQryMdLogin", "md-user"},
        {"onQryMdInstruments", Frame("onQryMdInstruments", instruments, 14), "onQryMdInstruments", "IF2501|IC2501"},
        {"onRtnTrad", Frame("onRtnTrad", Raw(&CThostFtdcTradeField::InvestorID, "tr-1"), 15), "onRtnTrad", "tr-1"},
        {"onRtnCash", Frame("onRtnCash", account, 16), "onRtnCash", "A-1"},
        {"onRspQryOrder", Frame("onRspQryOrder", Raw(&CThostFtdcOrderField::InstrumentID, "ag2506"), 17),
         "onRspQryOrder", "ag2506"},
        {"onRtnOrder", Frame("onRtnOrder", Raw(&CThostFtdcOrderField::InstrumentID, "au2506"), 18), "onRtnOrder",
         "au2506"},
        {"MySendReturnValue", Frame("MySendReturnValue", value, 19), "OnMyRecReturnValue", "force"},
    };
    for (const auto& row : rows) {
        Deal(row.frame);
        const auto calls = m_Spi.Calls();
        // Asserting first stops the row before calls.back() is read on an empty list.
        ASSERT_FALSE(calls.empty()) << row.key;
        EXPECT_EQ(calls.back().name, row.callback) << row.key;
        // Id 0 marks a frame that decoded successfully.
        EXPECT_EQ(calls.back().id, 0) << row.key;
        EXPECT_EQ(calls.back().marker, row.marker) << row.key;
        // The row index plus one gives the id: the third row, at index 2, expects request id 3.
        EXPECT_EQ(calls.back().requestID, &row - rows + 1) << row.key;
    }
    // One callback per frame, and none extra, across the whole table.
    EXPECT_EQ(m_Spi.Calls().size(), sizeof(rows) / sizeof(rows[0]));
}

TEST_F(CDealMessageTest, FramesWithoutHandlerOrHeaderReachNoCallback)
{
    Heartbeat beat;
    beat.HeartbeatStr = "beat";
    // A heartbeat, a request name with no handler, a header string that does not parse and a null
    // pointer must each be dropped without any callback.
    Deal(Frame("Heartbeat", beat, -1));
    Deal(Frame("reqSubscribeChildAcct", beat, 3));
    auto broken = Cut(Frame("onRtnCash", RiskAcctInfo(), 4));
    broken->HeadStr = "not a header";
    m_Deal.DealMessage(broken);
    m_Deal.DealMessage(nullptr);
    EXPECT_TRUE(m_Spi.Calls().empty());
}

TEST_F(CDealMessageTest, ErrorAnswerOfAnOrdinaryRequestReachesOnRspErrorInfo)
{
    RspInfo error;
    error.ID = 2017;
    error.Msg = "no such account";
    // An RspInfo body under a handler key is an error answer. No pending request has id 42, so it
    // goes to onRspErrorInfo with the server's id, message and request id rather than to
    // onQryBanOpen.
    Deal(Frame("onQryBanOpen", error, 42));
    const auto calls = m_Spi.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "onRspErrorInfo");
    EXPECT_EQ(calls[0].id, 2017);
    EXPECT_EQ(calls[0].msg, "no such account");
    EXPECT_EQ(calls[0].requestID, 42);
}

TEST_F(CDealMessageTest, ErrorAnswerOfThePendingLoginReachesTheLoginCallbackOnce)
{
    RspInfo error;
    error.ID = 3001;
    error.Msg = "bad password";
    // Whatever type the server names, an error for the login's id answers it.
    for (const char* type : {"reqLoginKunoRiskServ", "onRtnOrder"}) {
        // Each round registers a fresh entry, because the previous round's answer removed it.
        const auto pending = PendLogin(5);
        Deal(Frame(type, error, 5));
        EXPECT_FALSE(m_Deal.IsPending(5)) << type;
        // A scan long past the time-out shows that the answered login is not reported again as
        // timed out, so exactly one call remains.
        m_Deal.CheckTimeout(pending->ClockStamp + 60000);
        const auto calls = m_Spi.Calls();
        ASSERT_EQ(calls.size(), 1u) << type;
        EXPECT_EQ(calls[0].name, "onLoginKunoRiskServ");
        EXPECT_EQ(calls[0].id, 3001);
        EXPECT_EQ(calls[0].marker, "") << "an error answer carries an empty login result";
        EXPECT_EQ(calls[0].requestID, 5);
        // Clearing lets the next type start counting from zero.
        m_Spi.Clear();
    }
}

TEST_F(CDealMessageTest, TamperedFramesGiveDecodeFailWithAnEmptyRecord)
{
    RiskAcctInfo account;
    account.AcctID = "A-9";
    // Each tamper changes either the cut body or the parsed header. The header is serialised back
    // afterwards, so only the named part differs from a valid frame.
    struct Case
    {
        const char* what;
        void (*tamper)(PacketConnect&, MyPB::Header&);
    };
    const Case cases[] = {
        {"one body byte", [](PacketConnect& p, MyPB::Header&) { p.BodyStr[p.BodyStr.size() / 2] ^= 0x01; }},
        {"body cut short", [](PacketConnect& p, MyPB::Header&) { p.BodyStr.pop_back(); }},
        {"body emptied", [](PacketConnect& p, MyPB::Header&) { p.BodyStr.clear(); }},
        {"session", [](PacketConnect&, MyPB::Header& h) { h.set_session(h.session() + "x"); }},
        {"send time", [](PacketConnect&, MyPB::Header& h) { h.set_datatime("20990101T000000"); }},
        {"signature removed", [](PacketConnect&, MyPB::Header& h) { h.clear_sign(); }},
        {"signature in upper case",
         [](PacketConnect&, MyPB::Header& h) {
             // Changing nothing but letter case still has to fail, so the signature comparison
             // must be exact.
             std::string sign = h.sign();
             for (auto& c : sign)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             h.set_sign(sign);
         }},
    };
    const int decodeFail = EntryID("Client_DecodeFail");
    // Both checks guard against a lookup miss: a zero or fallback id could otherwise match by
    // accident.
    ASSERT_NE(decodeFail, 0);
    ASSERT_NE(decodeFail, EntryID("UnDefined"));
    for (const auto& c : cases) {
        // A fresh frame per case keeps the tamperings from adding up.
        auto cut = Cut(Frame("onRtnCash", account, 8));
        MyPB::Header head;
        ASSERT_TRUE(head.ParseFromString(cut->HeadStr));
        c.tamper(*cut, head);
        ASSERT_TRUE(head.SerializeToString(&cut->HeadStr));
        m_Deal.DealMessage(cut);
        const auto calls = m_Spi.Calls();
        ASSERT_FALSE(calls.empty()) << c.what;
        EXPECT_EQ(calls.back().name, "onRtnCash") << c.what;
        // The failure reaches the handler's own callback with the decode-fail id and an empty
        // record, and request id 8 is kept.
        EXPECT_EQ(calls.back().id, decodeFail) << c.what;
        EXPECT_EQ(calls.back().marker, "") << c.what;
        EXPECT_EQ(calls.back().requestID, 8) << c.what;
    }
    // Every frame here was encoded with session "srv-1", so finding it would mean a tampered frame
    // had been accepted.
    EXPECT_EQ(m_Deal.GetSession().find("srv-1"), std::string::npos) << "no tampered frame sets the session";
}

TEST_F(CDealMessageTest, EmptyBodyLoginAnswerIsNotASuccess)
{
    LoginResult result;
    result.UserLoginName = "risk01";
    const int decodeFail = EntryID("Client_DecodeFail");
    // Signed or not, an empty body from the network is decoded like any
    // other, and an empty login result does not decode.
    for (const bool keepSign : {true, false}) {
        // The answer in the previous round removed the entry, so each round pends the login again.
        PendLogin(21);
        auto cut = Cut(Frame("reqLoginKunoRiskServ", result, 21));
        // The body is emptied after cutting, so the frame looks exactly like one whose empty body
        // came from the network.
        cut->BodyStr.clear();
        if (!keepSign) {
            // Without the signature, and with the header's ssl field set to 0, the frame is no
            // longer marked as signed; it must still fail to decode.
            MyPB::Header head;
            ASSERT_TRUE(head.ParseFromString(cut->HeadStr));
            head.clear_sign();
            head.set_ssl(0);
            ASSERT_TRUE(head.SerializeToString(&cut->HeadStr));
        }
        m_Deal.DealMessage(cut);
        const auto calls = m_Spi.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "onLoginKunoRiskServ");
        // A non-zero id means the empty body did not pass as a successful login.
        EXPECT_NE(calls[0].id, 0) << "keepSign " << keepSign;
        EXPECT_EQ(calls[0].id, decodeFail);
        EXPECT_FALSE(m_Deal.IsPending(21)) << "the login got its (failed) answer";
        m_Spi.Clear();
    }
}

TEST_F(CDealMessageTest, LoginTimesOutAtFiveSecondsNotBefore)
{
    // These are the default parameters from SetUp; ClockStamp arithmetic is in milliseconds, so
    // 4999 is just under the five-second time-out.
    const auto pending = PendLogin(7);
    ASSERT_TRUE(m_Deal.IsPending(7));
    m_Deal.CheckTimeout(pending->ClockStamp + 4999);
    EXPECT_TRUE(m_Spi.Calls().empty());
    EXPECT_TRUE(m_Deal.IsPending(7));

    // The boundary is inclusive: exactly 5000 ms after the stamp the login times out with an empty
    // result.
    m_Deal.CheckTimeout(pending->ClockStamp + 5000);
    auto calls = m_Spi.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "onLoginKunoRiskServ");
    EXPECT_EQ(calls[0].id, EntryID("Rsp_TimeOut"));
    EXPECT_NE(calls[0].id, EntryID("UnDefined"));
    EXPECT_EQ(calls[0].marker, "");
    EXPECT_EQ(calls[0].requestID, 7);
    EXPECT_FALSE(m_Deal.IsPending(7));

    // The reported entry was removed, so a later scan finds nothing to report.
    m_Deal.CheckTimeout(pending->ClockStamp + 60000);
    EXPECT_EQ(m_Spi.Calls().size(), 1u) << "reported once";
}

TEST_F(CDealMessageTest, TimeOutFollowsTheConfiguredSeconds)
{
    // SetInitParams replaces the fixture's params whole, so the spi must be set again alongside
    // the two-second time-out.
    auto params = boost::make_shared<InitParams>();
    params->spi = &m_Spi;
    params->RequestTimeOut = 2;
    m_Deal.SetInitParams(params);
    const auto pending = PendLogin(8);
    // Two seconds gives a boundary at 2000 ms: 1999 stays quiet and 2000 reports once.
    m_Deal.CheckTimeout(pending->ClockStamp + 1999);
    EXPECT_TRUE(m_Spi.Calls().empty());
    m_Deal.CheckTimeout(pending->ClockStamp + 2000);
    EXPECT_EQ(m_Spi.Calls().size(), 1u);
}

TEST_F(CDealMessageTest, OnlyTheLoginsOwnAnswerEndsItsWait)
{
    const auto pending = PendLogin(9);
    // A push that happens to carry the login's request id is no answer to it.
    Deal(Frame("onRtnOrder", Raw(&CThostFtdcOrderField::InstrumentID, "au2506"), 9));
    EXPECT_TRUE(m_Deal.IsPending(9));
    LoginResult result;
    result.UserLoginName = "risk01";
    // The login's own answer removes the entry that the earlier push with the same id did not.
    Deal(Frame("reqLoginKunoRiskServ", result, 9));
    EXPECT_FALSE(m_Deal.IsPending(9));
    // No time-out call follows, so calls[0] is the onRtnOrder push and calls[1] is the login
    // success.
    m_Deal.CheckTimeout(pending->ClockStamp + 60000);
    const auto calls = m_Spi.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "onLoginKunoRiskServ");
    EXPECT_EQ(calls[1].id, 0);
    EXPECT_EQ(calls[1].marker, "risk01");
}

TEST_F(CDealMessageTest, LoginAnsweredAfterItsTimeOutIsReportedTwice)
{
    const auto pending = PendLogin(10);
    // The time-out fires first and removes the entry; the late answer is still passed to the login
    // callback as a success.
    m_Deal.CheckTimeout(pending->ClockStamp + 5000);
    LoginResult result;
    result.UserLoginName = "late";
    Deal(Frame("reqLoginKunoRiskServ", result, 10));
    const auto calls = m_Spi.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, EntryID("Rsp_TimeOut"));
    EXPECT_EQ(calls[1].id, 0);
    EXPECT_EQ(calls[1].marker, "late");
}

TEST_F(CDealMessageTest, TimeOutCallbackMaySendTheLoginAgain)
{
    const auto pending = PendLogin(11);
    // Sending a login registers a pending entry: that must not wait on a
    // lock the time-out scan still holds.
    m_Spi.onLogin = [this] { PendLogin(12); };
    std::thread scan([&] { m_Deal.CheckTimeout(pending->ClockStamp + 5000); });
    // If the scan kept its lock across the callback, PendLogin would block inside it and join
    // would never return.
    scan.join();
    m_Spi.onLogin = nullptr;
    EXPECT_TRUE(m_Deal.IsPending(12));
    // The timed-out entry is gone, while the one added from inside the callback stays.
    EXPECT_FALSE(m_Deal.IsPending(11));
}

TEST_F(CDealMessageTest, RequestsWithoutAHandlerAreNeverPending)
{
    auto pending = boost::make_shared<ReqCallBankFunInfo>();
    pending->RequestType = g_PIBaseFuns->GetStringHashCode("reqSubscribeChildAcct");
    pending->RequestID = 13;
    // Only request types that have a handler get a pending entry, and a null entry is ignored.
    m_Deal.AddPending(pending);
    m_Deal.AddPending(nullptr);
    EXPECT_FALSE(m_Deal.IsPending(13));
    PendLogin(14);
    // RemovePending takes an entry out by its request id.
    m_Deal.RemovePending(14);
    EXPECT_FALSE(m_Deal.IsPending(14));
}

TEST_F(CDealMessageTest, SessionIsTakenOnlyFromVerifiedFrames)
{
    const std::string own = m_Deal.GetSession();
    // With no session yet, GetSession makes a 32-character one and returns the same value on the
    // next read.
    EXPECT_EQ(own.size(), 32u);
    EXPECT_EQ(m_Deal.GetSession(), own);

    RiskAcctInfo account;
    account.AcctID = "A-1";
    Heartbeat beat;
    beat.HeartbeatStr = "beat";
    auto tampered = Cut(Frame("onRtnCash", account, 1, "forged"));
    // Flipping a body bit breaks verification, so "forged" must not be adopted. The heartbeat has
    // no handler, so "no-handler" is not adopted either.
    tampered->BodyStr[0] ^= 0x10;
    m_Deal.DealMessage(tampered);
    Deal(Frame("Heartbeat", beat, -1, "no-handler"));
    EXPECT_EQ(m_Deal.GetSession(), own);

    // A verified data frame and a verified error answer both replace the session with the one in
    // their header.
    Deal(Frame("onRtnCash", account, 1, "server-A"));
    EXPECT_EQ(m_Deal.GetSession(), "server-A");
    RspInfo error;
    error.ID = 1;
    Deal(Frame("onRtnCash", error, 2, "server-B"));
    EXPECT_EQ(m_Deal.GetSession(), "server-B");

    // An empty session from the server empties ours; the next read makes one.
    Deal(Frame("onRtnCash", account, 3, ""));
    const std::string fresh = m_Deal.GetSession();
    EXPECT_EQ(fresh.size(), 32u);
    // The regenerated session must differ from the first one.
    EXPECT_NE(fresh, own);
}

TEST_F(CDealMessageTest, ThreadsFindingNoSessionShareTheOneMade)
{
    // With the session emptied, all four readers may find none at once; the test expects them to
    // share the single value that gets made.
    m_Deal.SetSession("");
    std::string seen[4];
    std::vector<std::thread> readers;
    for (auto& s : seen)
        readers.emplace_back([&s, this] { s = m_Deal.GetSession(); });
    for (auto& reader : readers)
        reader.join();
    for (const auto& s : seen)
        EXPECT_EQ(s, seen[0]);
}

TEST_F(CDealMessageTest, TraceLinesCarryHeaderFieldsButNoBodyBytes)
{
    // Level 0 lets the [info] trace lines through to stdout; the level goes back to 3 once capture
    // ends.
    ASSERT_TRUE(g_PIBLogger->Init());
    g_PIBLogger->SetLevel(0);
    RiskMdLoginData md;
    md.User = "md-user";
    // The password in the body must never appear in the log.
    md.Password = "hunter2-secret";
    const std::string frame = Frame("onQryMdLogin", md, 31);
    const auto cut = Cut(frame);
    auto broken = Cut(frame);
    // Two bytes in front of the header stop it from parsing, which gives a DecodeHeaderFail line
    // with its fields left zero or empty.
    broken->HeadStr.insert(0, "\x01\x02");

    ::testing::internal::CaptureStdout();
    m_Deal.DealMessage(cut);
    m_Deal.DealMessage(broken);
    const std::string log = ::testing::internal::GetCapturedStdout();
    g_PIBLogger->SetLevel(3);

    // The success line lists the header fields as decoded from the frame built with request id 31
    // and the default session.
    EXPECT_NE(log.find("[info] DecodeHeaderSuccess : Version=5223,Session=srv-1,RequestID=31,"
                       "RequestType=onQryMdLogin,StructType=MyPB.RiskMdLoginData"),
              std::string::npos)
        << log;
    // Only the body's length is logged.
    EXPECT_NE(log.find("BodyLen=" + std::to_string(cut->BodyStr.size())), std::string::npos) << log;
    EXPECT_NE(log.find("[error] DecodeHeaderFail : Version=0,Session=,RequestID=0"), std::string::npos) << log;
    // Neither the whole body nor its first 8 bytes may appear as hex, in either letter case.
    for (const bool upper : {true, false}) {
        EXPECT_EQ(log.find(g_PIBaseFuns->BytesToHex(cut->BodyStr, upper)), std::string::npos);
        EXPECT_EQ(log.find(g_PIBaseFuns->BytesToHex(cut->BodyStr.substr(0, 8), upper)), std::string::npos);
    }
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
}

} // namespace
