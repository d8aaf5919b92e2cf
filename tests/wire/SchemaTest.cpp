// The wire schema against the byte vectors the servers exchange, both ways, and
// the parse failures the codecs rely on.

#include "Protobuf.pb.h"
#include "WireTestUtil.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using wiretest::Bytes;
using wiretest::Hex;

namespace {

// Eleven bytes; the Heartbeat vector below carries them after the length 0b.
const char* const kHeartbeatGbk = "\xd5\xe2\xca\xc7\xd0\xc4\xcc\xf8\xb0\xfc\x21";  // 这是心跳包!

// Sets every field of MainAccount except the two repeated address lists, so the message is
// complete while both lists are empty; empty and zero values still count as set.
void FillMainAccount(MyPB::MainAccount& m)
{
    m.set_brokerid("");
    m.set_investorid("");
    m.set_password("");
    m.set_childdbid("");
    m.set_status(0);
    m.set_brokername("");
    m.set_ip_url("");
    m.set_tradetypeid(0);
    m.set_initialmoney(0);
    m.set_tradefrontaddress("");
    m.set_marketfrontaddress("");
    m.set_allowloginnum(0);
    m.set_matchtypeid(0);
    m.set_userproductinfo("");
    m.set_authcode("");
    m.set_id(0);
    m.set_accounttype(0);
    m.set_main_id(0);
    m.set_main_brokerid("");
    m.set_main_investorid("");
    m.set_open_type(0);
    m.set_close_type(0);
    m.set_trade_limit("");
    m.set_action_limit("");
    m.set_is_login(false);
    m.set_status_msg("");
    m.set_is_include_secondary(false);
    m.set_brokerename("");
    m.set_fgflag(0);
}

// One vector: a factory for the filled message and its expected bytes in the spaced hex form that
// Bytes reads.
struct Vector {
    const char* name;
    std::function<std::unique_ptr<google::protobuf::Message>()> make;
    const char* bytes;
};

// Creates an M, lets fill set its fields, and returns it as the base Message type so that one loop
// handles every vector.
template <class M>
std::unique_ptr<google::protobuf::Message> Make(std::function<void(M&)> fill)
{
    auto m = std::make_unique<M>();
    fill(*m);
    return m;
}

}  // namespace

TEST(Schema, FileDeclaresEveryMessageInOrder)
{
    // The generated file's descriptor, reached through one of its messages.
    const auto* file = MyPB::Header::descriptor()->file();
    const char* names[] = {"Header", "RspInfo", "Heartbeat", "Login", "LoginResult", "Exit", "ShareUserState",
                           "ReqTradeRecord", "ReturnValue", "UpdataPolicy", "PbEquipID", "DarbetTest",
                           "RiskAcctInfo", "BanOpenInfo", "ReqBZDataInfo", "ChildAccountInfo", "RiskAcctInfoData",
                           "SubscribeChildAcct", "SubscribeInvestorPosition", "SubscribeRiskInfo",
                           "InvestorPositionDetail", "InputOrder", "RiskInfo", "RiskMdLoginData", "RiskInstruments",
                           "RequestStruct", "ResponseStruct", "QryDaySettlement", "QryMonthSettlement",
                           "DaySettlement", "MonthSettlement", "MainAccount", "RiskFollowItem", "RiskFollowType"};
    ASSERT_EQ(file->message_type_count(), 34);
    EXPECT_EQ(file->name(), "Protobuf.proto");
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ(file->message_type(i)->full_name(), std::string("MyPB.") + names[i]) << i;
}

// Each vector: the message serialises to exactly these bytes and the bytes parse
// back to an equal message.
TEST(Schema, ByteVectorsBothWays)
{
    // Varints are stored low seven bits first: 1001 gives e9 07, since 0x69 + 7*128 = 1001.
    const Vector vectors[] = {
        {"RspInfo 0", [] { return Make<MyPB::RspInfo>([](auto& m) { m.set_id(0); m.set_msg(""); }); },
         "08 00 12 00"},
        {"RspInfo 1001", [] { return Make<MyPB::RspInfo>([](auto& m) { m.set_id(1001); m.set_msg(""); }); },
         "08 e9 07 12 00"},
        {"Heartbeat GBK",
         [] { return Make<MyPB::Heartbeat>([](auto& m) { m.set_heartbeatstr(kHeartbeatGbk); }); },
         "0a 0b d5 e2 ca c7 d0 c4 cc f8 b0 fc 21"},
        {"ShareUserState",
         [] {
             return Make<MyPB::ShareUserState>([](auto& m) {
                 // This message's fields are numbered 4 to 7, so the tags are 20, 2a, 30 and 38.
                 m.set_islogin(true);
                 m.set_m_loginresult("");
                 m.set_currentlinknum(1);
                 m.set_issubscribechildacct(false);
             });
         },
         "20 01 2a 00 30 01 38 00"},
        {"ResponseStruct empty", [] { return Make<MyPB::ResponseStruct>([](auto&) {}); }, ""},
        {"ResponseStruct two items",
         [] {
             // A repeated string writes one 0a entry per item, in order.
             return Make<MyPB::ResponseStruct>([](auto& m) {
                 m.add_vect_item("a");
                 m.add_vect_item("bc");
             });
         },
         "0a 01 61 0a 02 62 63"},
        {"RiskFollowType -1", [] { return Make<MyPB::RiskFollowType>([](auto& m) { m.set_type(-1); }); },
         "08 ff ff ff ff ff ff ff ff ff 01"},
        {"text with zero and high bytes",
         [] { return Make<MyPB::RiskInstruments>([](auto& m) { m.set_instruments(std::string("\xb0\x00\xff", 3)); }); },
         "0a 03 b0 00 ff"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.name);
        const auto message = v.make();
        std::string wire;
        // A partial serialise skips the required-field check, but the strict parse at 707 does
        // check it, so every vector must still be complete.
        ASSERT_TRUE(message->SerializePartialToString(&wire));
        EXPECT_EQ(Hex(wire), Hex(Bytes(v.bytes)));
        // New gives an empty message of the same concrete type.
        std::unique_ptr<google::protobuf::Message> back(message->New());
        ASSERT_TRUE(back->ParseFromString(Bytes(v.bytes)));
        EXPECT_EQ(back->SerializePartialAsString(), wire);
    }
}

// Single fields whose wire form the peers depend on: prefix of the serialised message.
TEST(Schema, FieldWireForms)
{
    MyPB::Header header;
    // 5223 is the varint e7 28: 0x67 + 0x28*128 = 103 + 5120.
    header.set_version(5223);
    header.set_session("");
    header.set_requesttype(0);
    header.set_requestid(-1);
    header.set_structtype(0);
    header.set_datatime("");
    header.set_sendsession("");
    header.set_recvsession("");
    header.set_sign("");
    const std::string wire = header.SerializePartialAsString();
    EXPECT_EQ(Hex(wire.substr(0, 3)), "08 e7 28");
    // 20 is field 4; an int32 of -1 is sign-extended to the ten-byte varint.
    EXPECT_NE(wire.find(Bytes("20 ff ff ff ff ff ff ff ff ff 01")), std::string::npos);
    // 42 is field 8 as a length-delimited entry; an empty string that has been set is still
    // written.
    EXPECT_NE(wire.find(Bytes("42 00")), std::string::npos) << "an empty Sign still travels";
    MyPB::Header back;
    ASSERT_TRUE(back.ParseFromString(wire));
    EXPECT_EQ(back.requestid(), -1);

    MyPB::BanOpenInfo ban;
    // 2^32 needs five varint bytes, 80 80 80 80 10, after tag 20 (field 4).
    ban.set_time(4294967296LL);
    EXPECT_EQ(Hex(ban.SerializePartialAsString()), "20 80 80 80 80 10");

    MyPB::RiskFollowItem follow;
    // Tag 35 is field 6 as fixed32; 0.5 as a float is 00 00 00 3f in little-endian order.
    follow.set_acc_lots_rate(0.5f);
    EXPECT_EQ(Hex(follow.SerializePartialAsString()), "35 00 00 00 3f");

    MyPB::ChildAccountInfo child;
    // Tag 21 is field 4 as fixed64; 1.5 as a little-endian double ends in f8 3f.
    child.set_m_dinitialmoney(1.5);
    EXPECT_EQ(Hex(child.SerializePartialAsString()), "21 00 00 00 00 00 00 f8 3f");
    child.Clear();
    child.set_m_dclosetodayratiobyvolume(0);
    // Field 16 with wire type 1 gives (16<<3)|1 = 129, so the tag needs two bytes, 81 01.
    EXPECT_EQ(Hex(child.SerializePartialAsString().substr(0, 2)), "81 01");

    MyPB::MainAccount main;
    main.set_fgflag(-1);
    // f8 01 is 248 = field 31 as a varint; -1 takes ten more bytes.
    EXPECT_EQ(Hex(main.SerializePartialAsString()), "f8 01 ff ff ff ff ff ff ff ff ff 01");
    main.Clear();
    main.set_is_login(true);
    // d8 01 is 216 = field 27 as a varint.
    EXPECT_EQ(Hex(main.SerializePartialAsString()), "d8 01 01");
}

TEST(Schema, OptionalHeaderFieldsMayBeAbsent)
{
    MyPB::Header header;
    header.set_version(1);
    header.set_session("s");
    header.set_requesttype(2);
    header.set_requestid(3);
    header.set_structtype(4);
    header.set_datatime("t");
    header.set_sendsession("");
    header.set_recvsession("");
    MyPB::Header back;
    ASSERT_TRUE(back.ParseFromString(header.SerializePartialAsString()));
    // SSL, Sign and SystemID are optional: when absent, ssl() reads 0 and sign() reads empty.
    EXPECT_EQ(back.ssl(), 0);
    EXPECT_FALSE(back.has_ssl());
    EXPECT_FALSE(back.has_sign());
    EXPECT_FALSE(back.has_systemid());
    EXPECT_TRUE(back.sign().empty());

    header.clear_recvsession();
    // With RecvSession cleared, the strict parse fails.
    EXPECT_FALSE(back.ParseFromString(header.SerializePartialAsString())) << "RecvSession is required";
}

TEST(Schema, ParseFailuresAndUnknownFields)
{
    // Each of these has a required field, so an empty string cannot parse into it.
    const google::protobuf::Message* requiredOnes[] = {
        &MyPB::Header::default_instance(),    &MyPB::RspInfo::default_instance(),
        &MyPB::Heartbeat::default_instance(), &MyPB::Login::default_instance(),
        &MyPB::LoginResult::default_instance(), &MyPB::ShareUserState::default_instance(),
        &MyPB::RiskAcctInfo::default_instance(), &MyPB::ReqBZDataInfo::default_instance(),
        &MyPB::RequestStruct::default_instance(), &MyPB::RiskFollowType::default_instance()};
    for (const auto* prototype : requiredOnes) {
        std::unique_ptr<google::protobuf::Message> m(prototype->New());
        EXPECT_FALSE(m->ParseFromString("")) << prototype->GetDescriptor()->full_name();
    }
    MyPB::ResponseStruct list;
    EXPECT_TRUE(list.ParseFromString("")) << "a list has no required field";

    // Login's UserName sent as a varint: kept as unknown, so UserName is missing.
    MyPB::Login login;
    // 08 01 is a varint at field 1; since it does not match UserName's string type, protobuf
    // stores it as an unknown field and the required UserName is missing.
    EXPECT_FALSE(login.ParseFromString(Bytes("08 01 12 00 1a 00")));
    EXPECT_FALSE(login.has_username());

    // ChildAccountInfo field 13 as a double: unknown, so the message is incomplete.
    MyPB::ChildAccountInfo child;
    // Tag 69 is field 13 as fixed64, while the field is declared as a varint (68 02 below), so the
    // entry lands among the unknown fields.
    const std::string asDouble = Bytes("69 00 00 00 00 00 00 f0 3f");
    EXPECT_FALSE(child.ParseFromString(asDouble));
    // A partial parse accepts the bytes and keeps the entry as exactly one unknown field.
    ASSERT_TRUE(child.ParsePartialFromString(asDouble));
    EXPECT_FALSE(child.has_m_dcloseratiobymoney());
    EXPECT_EQ(child.GetReflection()->GetUnknownFields(child).field_count(), 1);
    child.Clear();
    child.set_m_dcloseratiobymoney(2);
    EXPECT_EQ(Hex(child.SerializePartialAsString()), "68 02");

    // An unknown entry is kept and written back after the known fields.
    MyPB::Heartbeat heartbeat;
    // 10 05 is field 2 as a varint, unknown to Heartbeat; it is kept and written back after field
    // 1.
    ASSERT_TRUE(heartbeat.ParseFromString(Bytes("10 05 0a 01 61")));
    EXPECT_EQ(Hex(heartbeat.SerializePartialAsString()), "0a 01 61 10 05");

    // The later of two entries wins; truncated or trailing garbage fails.
    MyPB::RspInfo info;
    // Field 1 appears twice and the later value, 2, wins.
    ASSERT_TRUE(info.ParseFromString(Bytes("08 01 12 00 08 02")));
    EXPECT_EQ(info.id(), 2);
    // 12 05 announces five bytes but only one follows.
    EXPECT_FALSE(info.ParseFromString(Bytes("08 01 12 05 61")));
    // ff starts a varint that never ends.
    EXPECT_FALSE(info.ParseFromString(Bytes("08 ff")));
}

TEST(Schema, RepeatedFieldsAppendAndKeepOrder)
{
    MyPB::MainAccount main;
    FillMainAccount(main);
    EXPECT_TRUE(main.IsInitialized()) << "the two lists are not required";
    const std::string wire = main.SerializePartialAsString();
    // 0x5a and 0x6a would be the tags of fields 11 and 13 as length-delimited entries; no such
    // byte in the output means neither list was written.
    EXPECT_EQ(wire.find('\x5a'), std::string::npos) << "no entry of field 11";
    EXPECT_EQ(wire.find('\x6a'), std::string::npos) << "no entry of field 13";
    MyPB::MainAccount back;
    EXPECT_TRUE(back.ParseFromString(wire));

    main.add_tradefrontaddresslist("x");
    main.add_tradefrontaddresslist("y");
    back.Clear();
    // The extra 5a 01 7a entry comes after fields with higher numbers, yet it still appends "z" as
    // the third item of the list.
    ASSERT_TRUE(back.ParseFromString(main.SerializePartialAsString() + Bytes("5a 01 7a")));
    ASSERT_EQ(back.tradefrontaddresslist_size(), 3) << "scattered entries append";
    EXPECT_EQ(back.tradefrontaddresslist(2), "z");

    main.clear_fgflag();
    // With FgFlag cleared, the strict parse fails.
    EXPECT_FALSE(back.ParseFromString(main.SerializePartialAsString())) << "FgFlag is required";

    MyPB::ResponseStruct a, b;
    a.add_vect_item("1");
    b.add_vect_item("2");
    // MergeFrom appends repeated items after the existing ones.
    a.MergeFrom(b);
    ASSERT_EQ(a.vect_item_size(), 2);
    EXPECT_EQ(a.vect_item(1), "2");
}
