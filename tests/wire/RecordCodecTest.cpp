// Records that map field by field onto messages: wire forms, conversions and
// the cases where decoding must leave the record alone.

#include "CodecTestUtil.h"
#include "Protobuf.pb.h"

#include <climits>
#include <cmath>

using kuno::risk::CHuxProtocol;
using wiretest::Bytes;
using wiretest::DecodePlainBody;
using wiretest::EncodeAndCut;
using wiretest::Hex;

namespace {
// Six bytes with a zero in the middle, so a text that comes back whole was carried by its length
// and not cut at the zero.
const std::string kOddText = std::string("\xb0\x00\xff\x80 z", 6);  // GBK-ish bytes with a zero
}

TEST(RecordCodec, HeartbeatEmptyText)
{
    CHuxProtocol codec;
    // The empty text is still written, as tag 0a with length 0.
    EXPECT_EQ(Hex(EncodeAndCut(codec, kuno::risk::Heartbeat()).body), "0a 00");
    kuno::risk::Heartbeat back;
    back.HeartbeatStr = "x";
    // Decoding overwrites the old text with the empty one.
    EXPECT_TRUE(DecodePlainBody(codec, Bytes("0a 00"), back));
    EXPECT_EQ(back.HeartbeatStr, "");
}

TEST(RecordCodec, BanOpenInfoKeepsLow32Bits)
{
    CHuxProtocol codec;
    kuno::risk::BanOpenInfo ban;
    ban.opCode = -1;
    ban.Time = 1700000000123LL;
    const std::string body = EncodeAndCut(codec, ban).body;
    MyPB::BanOpenInfo m;
    ASSERT_TRUE(m.ParseFromString(body));
    EXPECT_EQ(m.opcode(), -1);
    // 28 is field 5 as a varint; -1 takes the ten-byte form.
    EXPECT_NE(body.find(Bytes("28 ff ff ff ff ff ff ff ff ff 01")), std::string::npos);

    // Values wider than 32 bits keep only their low 32 bits: (1<<32)+5 gives 5, and -(1<<40)-7 has
    // low word 0xFFFFFFF9, which is -7.
    m.set_opcode((1LL << 32) + 5);
    m.set_detail(-(1LL << 40) - 7);
    kuno::risk::BanOpenInfo back;
    ASSERT_TRUE(DecodePlainBody(codec, m.SerializeAsString(), back));
    EXPECT_EQ(back.opCode, 5);
    EXPECT_EQ(back.detail, -7);
    // Time is 64-bit on both sides and survives whole.
    EXPECT_EQ(back.Time, 1700000000123LL);
}

TEST(RecordCodec, CloseRatioByMoneyTravelsAsSaturatedWholeNumber)
{
    CHuxProtocol codec;
    const struct {
        double value;
        int wire;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {0.0, 0}, {NAN, 0}, {1e300, INT_MAX}, {-1e300, INT_MIN},
                 {INFINITY, INT_MAX}, {2147483647.5, INT_MAX}, {-2147483648.0, INT_MIN}};
    // Each double is cut toward zero and clamped to the int range: 2.9 gives 2, -2.9 gives -2, NaN
    // gives 0, ±1e300 and infinity give INT_MAX or INT_MIN, 2147483647.5 clamps, and -2147483648.0
    // fits exactly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        kuno::risk::ChildAccountInfo child;
        child.m_dCloseRatioByMoney = c.value;
        // A negative char checks that chars are sign-extended on the wire.
        child.m_cInvestorRange = static_cast<char>(-3);
        const std::string body = EncodeAndCut(codec, child).body;
        MyPB::ChildAccountInfo m;
        ASSERT_TRUE(m.ParseFromString(body));
        EXPECT_EQ(m.m_dcloseratiobymoney(), c.wire);
        EXPECT_EQ(m.m_cinvestorrange(), -3) << "chars are sign-extended";
        kuno::risk::ChildAccountInfo back;
        ASSERT_TRUE(DecodePlainBody(codec, body, back));
        // Only the whole number comes back, so any fraction is lost in a round trip.
        EXPECT_EQ(back.m_dCloseRatioByMoney, static_cast<double>(c.wire));
        EXPECT_EQ(back.m_cInvestorRange, static_cast<char>(-3));
    }
    // Starts from a full encoding of a default record so every required field is present, then
    // puts a value wider than a byte into one char field.
    MyPB::ChildAccountInfo m;
    kuno::risk::ChildAccountInfo filled;
    ASSERT_TRUE(m.ParseFromString(EncodeAndCut(codec, filled).body));
    m.set_m_chedgeflag(0x141);
    kuno::risk::ChildAccountInfo back;
    ASSERT_TRUE(DecodePlainBody(codec, m.SerializeAsString(), back));
    // 0x141 keeps its low byte, 0x41.
    EXPECT_EQ(back.m_cHedgeFlag, 0x41) << "the low byte is kept";
}

TEST(RecordCodec, ShareUserStateCarriesNestedLoginResult)
{
    CHuxProtocol codec;
    kuno::risk::ShareUserState state;
    state.isLogin = true;
    state.m_LoginResult.UserLoginName = kOddText;
    state.m_LoginResult.RoleID = 4;
    state.CurrentLinkNum = 2;
    state.isSubscribeChildAcct = true;
    // ShareUserState is one of the types DecodePlainBody treats as encrypted; here the frame's own
    // header and body are decoded just as they were produced.
    const auto cut = EncodeAndCut(codec, state);
    kuno::risk::ShareUserState back;
    ASSERT_TRUE(codec.DecodeMessage(back, cut.header, cut.body));
    EXPECT_TRUE(back.isLogin);
    EXPECT_EQ(back.m_LoginResult.UserLoginName, kOddText);
    EXPECT_EQ(back.m_LoginResult.RoleID, 4);
    EXPECT_EQ(back.CurrentLinkNum, 2);
    EXPECT_TRUE(back.isSubscribeChildAcct);

    // Nested bytes that are no LoginResult fail the whole body.
    MyPB::ShareUserState m;
    m.set_islogin(true);
    // The nested LoginResult travels as bytes inside ShareUserState, so any bytes can be set here.
    m.set_m_loginresult("not a message");
    m.set_currentlinknum(1);
    m.set_issubscribechildacct(false);
    kuno::risk::ShareUserState untouched;
    // The inner bytes do not parse as a LoginResult, so the whole decode fails and the record
    // keeps its defaults.
    EXPECT_FALSE(DecodePlainBody(codec, m.SerializeAsString(), untouched));
    EXPECT_FALSE(untouched.isLogin);
}

TEST(RecordCodec, MainAccountListsAppend)
{
    CHuxProtocol codec;
    kuno::risk::MainAccount account;
    account.TradeFrontAddressList = {"tcp://a:1", "tcp://b:2"};
    account.MarketFrontAddressList = {"tcp://m:3"};
    account.FgFlag = -1;
    account.InitialMoney = 1.5;
    account.is_include_secondary = true;
    const std::string body = EncodeAndCut(codec, account).body;
    kuno::risk::MainAccount back;
    // The pre-filled target shows that decoding appends list entries instead of replacing the
    // list.
    back.TradeFrontAddressList = {"already"};
    ASSERT_TRUE(DecodePlainBody(codec, body, back));
    EXPECT_EQ(back.TradeFrontAddressList, (std::vector<std::string>{"already", "tcp://a:1", "tcp://b:2"}));
    EXPECT_EQ(back.MarketFrontAddressList, (std::vector<std::string>{"tcp://m:3"}));
    EXPECT_EQ(back.FgFlag, -1);
    EXPECT_EQ(back.InitialMoney, 1.5);
    EXPECT_TRUE(back.is_include_secondary);
}

TEST(RecordCodec, IncompleteBodyLeavesRecordUnchanged)
{
    CHuxProtocol codec;
    MyPB::RiskAcctInfo m;
    m.set_acctid("A1");
    m.set_acctname("n");
    m.set_brokerid("b");
    m.set_bids("1|2");
    m.set_opcode(1);  // ParentAcctID missing
    kuno::risk::RiskAcctInfo record;
    record.AcctID = "before";
    // SerializePartialAsString allows the message without its required ParentAcctID; decoding
    // fails and AcctID keeps "before", so the record is written only after a complete parse.
    EXPECT_FALSE(DecodePlainBody(codec, m.SerializePartialAsString(), record));
    EXPECT_EQ(record.AcctID, "before");
    m.set_parentacctid("P");
    // 78 05 is field 15 as a varint, which RiskAcctInfo does not know; it is skipped and the
    // decode succeeds.
    EXPECT_TRUE(DecodePlainBody(codec, m.SerializeAsString() + Bytes("78 05"), record)) << "unknown entries ignored";
    EXPECT_EQ(record.AcctID, "A1");
    EXPECT_EQ(record.ParentAcctID, "P");
}

// Every record round-trips with texts of any bytes and numbers at their edges.
TEST(RecordCodec, RoundTripsKeepEveryByte)
{
    CHuxProtocol codec;
    kuno::risk::ReqBZDataInfo bz;
    // Integer limits of both widths must come back unchanged.
    bz.reqNo = INT_MIN;
    bz.bzNo = 9527;
    bz.total = 3;
    bz.num = INT_MAX;
    bz.Time = LLONG_MIN;
    bz.user = kOddText;
    bz.account = "acct";
    bz.jsonData = "{\"a\":1}";
    kuno::risk::ReqBZDataInfo bzBack;
    // cut is reused below, and each decode uses the header of its own frame.
    auto cut = EncodeAndCut(codec, bz);
    ASSERT_TRUE(codec.DecodeMessage(bzBack, cut.header, cut.body));
    EXPECT_EQ(bzBack.reqNo, INT_MIN);
    EXPECT_EQ(bzBack.num, INT_MAX);
    EXPECT_EQ(bzBack.Time, LLONG_MIN);
    EXPECT_EQ(bzBack.user, kOddText);
    EXPECT_EQ(bzBack.jsonData, bz.jsonData);

    kuno::risk::RiskFollowItem follow;
    // 0.25 is exact in float, so an exact comparison is valid.
    follow.acc_lots_rate = 0.25f;
    follow.is_left_corr = true;
    follow.InstrumentID_exclude = kOddText;
    kuno::risk::RiskFollowItem followBack;
    cut = EncodeAndCut(codec, follow);
    ASSERT_TRUE(codec.DecodeMessage(followBack, cut.header, cut.body));
    EXPECT_EQ(followBack.acc_lots_rate, 0.25f);
    EXPECT_TRUE(followBack.is_left_corr);
    EXPECT_EQ(followBack.InstrumentID_exclude, kOddText);

    kuno::risk::ReturnValue value;
    value.Value = -9;
    value.Type = "t";
    value.SendSesion = kOddText;
    value.RecvSesion = "r";
    kuno::risk::ReturnValue valueBack;
    cut = EncodeAndCut(codec, value);
    ASSERT_TRUE(codec.DecodeMessage(valueBack, cut.header, cut.body));
    EXPECT_EQ(valueBack.Value, -9);
    EXPECT_EQ(valueBack.SendSesion, kOddText);
    EXPECT_EQ(valueBack.RecvSesion, "r");

    kuno::risk::DaySettlement day;
    // A 100000-byte text needs a multi-byte length varint and a large frame.
    day.Content = std::string(100000, '\x8f');
    day.SettlementID = 12;
    kuno::risk::DaySettlement dayBack;
    cut = EncodeAndCut(codec, day);
    ASSERT_TRUE(codec.DecodeMessage(dayBack, cut.header, cut.body));
    EXPECT_EQ(dayBack.Content, day.Content);
    EXPECT_EQ(dayBack.SettlementID, 12);
}

// Body type codes hash "MyPB." and the message name.
TEST(RecordCodec, TypeCodesAreMessageNameHashes)
{
    CHuxProtocol codec;
    // Login's code is compared with a fixed number, which the reverse lookup at 578 maps back to
    // "MyPB.Login".
    EXPECT_EQ(EncodeAndCut(codec, kuno::risk::Login()).header.structType, 1835215093);
    // The others are compared with GetStringHashCode of "MyPB." plus the name, cast to int because
    // the header field is signed.
    EXPECT_EQ(EncodeAndCut(codec, kuno::risk::ReturnValue()).header.structType,
              static_cast<int>(codec.GetStringHashCode("MyPB.ReturnValue")));
    EXPECT_EQ(EncodeAndCut(codec, kuno::risk::UpdataPolicy()).header.structType,
              static_cast<int>(codec.GetStringHashCode("MyPB.UpdataPolicy")));
    EXPECT_EQ(g_PIBaseFuns->GetStringByHashCode(1835215093u), "MyPB.Login");
}
