// Raw records: byte images in the single and list carriers, the int carrier, and
// the type codes of all 143 carried types, distinct from those of the messages.

#include "CBaseFuns.h"
#include "CodecTestUtil.h"
#include "Protobuf.pb.h"

#include <cstring>
#include <set>

using kuno::risk::CHuxProtocol;
using wiretest::Bytes;
using wiretest::DecodePlainBody;
using wiretest::EncodeAndCut;
using wiretest::Hex;

namespace {
// Puts one record image into RequestStruct's structstr field, which carries a single record.
std::string Single(const std::string& image)
{
    MyPB::RequestStruct m;
    m.set_structstr(image);
    return m.SerializeAsString();
}

// Builds the list carrier, with one vect_item per image in the given order.
std::string List(const std::vector<std::string>& images)
{
    MyPB::ResponseStruct m;
    for (const auto& image : images)
        m.add_vect_item(image);
    return m.SerializeAsString();
}

// Returns the sizeof(T) raw bytes of value; raw records travel as exactly these images.
template <class T>
std::string Image(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}
}  // namespace

TEST(RawCodec, SingleFormImages)
{
    CHuxProtocol codec;
    // Value-initialised, so every field starts at zero before the few set below.
    kuno::risk::InputOrder order{};
    std::strcpy(order.InvestorID, "8001");
    std::strcpy(order.InstrumentID, "rb2605");
    order.Direction = '1';
    order.LimitPrice = 3512.5;
    order.VolumeTotalOriginal = 3;
    const std::string body = EncodeAndCut(codec, order).body;
    // 187 = the tag 0a, the two-byte length varint b8 01 (0x38 + 1*128 = 184), then the 184-byte
    // image of InputOrder.
    ASSERT_EQ(body.size(), 187u);
    EXPECT_EQ(Hex(body.substr(0, 3)), "0a b8 01");
    EXPECT_EQ(body.substr(3), Image(order));
    kuno::risk::InputOrder back{};
    ASSERT_TRUE(DecodePlainBody(codec, body, back));
    EXPECT_EQ(Image(back), Image(order));

    const struct {
        const char* name;
        std::string body;
        bool ok;
        std::string expected;  // the 184 bytes after decoding into an all-0xFF record
    } cases[] = {
        {"100 bytes", Single(std::string(100, 'a')), true, std::string(100, 'a') + std::string(84, '\xff')},
        {"200 bytes", Single(std::string(184, 'b') + std::string(16, 'c')), true, std::string(184, 'b')},
        {"present but empty", Bytes("0a 00"), true, std::string(184, '\xff')},
        {"empty body", "", false, std::string(184, '\xff')},
        {"malformed", Bytes("0a 05 01"), false, std::string(184, '\xff')},
    };
    // Each target is first filled with 0xFF, so the expected bytes show exactly what decoding
    // wrote: a 100-byte image overwrites only 100 bytes, a 200-byte one is cut to 184, an empty
    // field writes nothing, and a failed parse leaves the record as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kuno::risk::InputOrder target;
        std::memset(&target, 0xFF, sizeof(target));
        EXPECT_EQ(DecodePlainBody(codec, c.body, target), c.ok);
        EXPECT_EQ(Image(target), c.expected);
    }
}

TEST(RawCodec, ListFormAppendsAndZeroesShortItems)
{
    CHuxProtocol codec;
    // An empty list encodes to an empty body, and an empty body decodes successfully, because the
    // list carrier has no required field.
    kuno::risk::StructVec<kuno::risk::CThostFtdcOrderField> empty;
    EXPECT_EQ(EncodeAndCut(codec, empty).body, "");
    EXPECT_TRUE(DecodePlainBody(codec, "", empty));
    EXPECT_TRUE(empty.empty());

    kuno::risk::CThostFtdcOrderField a{}, b{};
    std::strcpy(a.OrderLocalID, "  1");
    std::strcpy(b.StatusMsg, "\xd2\xd1\xb3\xb7\xb5\xa5");  // GBK
    kuno::risk::StructVec<kuno::risk::CThostFtdcOrderField> two{a, b};
    const std::string body = EncodeAndCut(codec, two).body;
    // Each vect_item is the raw image of one element, in list order.
    EXPECT_EQ(body, List({Image(a), Image(b)}));

    // The target already holds three elements and decoding appends, so 3 + 2 = 5, with the decoded
    // items at indexes 3 and 4.
    kuno::risk::StructVec<kuno::risk::CThostFtdcOrderField> list(3);
    ASSERT_TRUE(DecodePlainBody(codec, body, list));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(Image(list[3]), Image(a));
    EXPECT_EQ(Image(list[4]), Image(b));

    // A short item behind a full one carries nothing of it.
    MyCTP::StructVec<MyCTP::CThostFtdcTradeField> trades;
    // The first item fills the whole 320-byte trade record; the second has only 10 bytes, so its
    // record gets those 10 bytes and then 310 zero bytes, with nothing left over from the first
    // item.
    ASSERT_TRUE(DecodePlainBody(codec, List({std::string(320, '\xaa'), std::string(10, '\x11')}), trades));
    ASSERT_EQ(trades.size(), 2u);
    EXPECT_EQ(Image(trades[1]), std::string(10, '\x11') + std::string(310, '\0'));

    MyCTP::StructVec<MyCTP::CThostFtdcTradeField> untouched(1);
    // 0a 09 00 announces nine bytes but holds one, so the parse fails and the list keeps its
    // single element.
    EXPECT_FALSE(DecodePlainBody(codec, Bytes("0a 09 00"), untouched));
    EXPECT_EQ(untouched.size(), 1u);
}

TEST(RawCodec, IntCarrier)
{
    CHuxProtocol codec;
    // An int travels in RiskFollowType: tag 08, then -1 sign-extended to 64 bits, which takes a
    // ten-byte varint.
    const auto cut = EncodeAndCut(codec, -1);
    EXPECT_EQ(Hex(cut.body), "08 ff ff ff ff ff ff ff ff ff 01");
    EXPECT_EQ(cut.header.structType, static_cast<int>(codec.GetStringHashCode("MyPB.RiskFollowType")));
    int value = 7;
    // Decodes with the header of the cut frame itself rather than a re-signed one.
    EXPECT_TRUE(codec.DecodeMessage(value, cut.header, cut.body));
    EXPECT_EQ(value, -1);
    value = 7;
    // An empty body lacks RiskFollowType's required field, so decoding fails and value keeps 7.
    EXPECT_FALSE(DecodePlainBody(codec, "", value));
    EXPECT_EQ(value, 7);
}

// The type code each of the 143 types sends: distinct, and the hash of its name.
TEST(RawCodec, EveryTypeCodeIsDistinct)
{
    CHuxProtocol codec;
    std::set<int> codes;
    std::vector<std::string> names;
    // Each code must be new to the set and equal the hash of the type's name; the names are kept
    // for the reverse lookup at the end.
    auto add = [&](int code, const std::string& name) {
        EXPECT_TRUE(codes.insert(code).second) << name;
        EXPECT_EQ(static_cast<unsigned int>(code), kuno::risk::CBaseFuns::HashOf(name)) << name;
        names.push_back(name);
    };
// Each macro encodes a default record of one type and hashes its name spelt as "struct
// namespace::Type".
#define RISK_SINGLE(n) add(EncodeAndCut(codec, kuno::risk::n{}).header.structType, "struct kuno::risk::" #n);
#define CTP_SINGLE(n) add(EncodeAndCut(codec, MyCTP::n{}).header.structType, "struct MyCTP::" #n);
#define CTP_LIST(n)                                                               \
    add(EncodeAndCut(codec, MyCTP::StructVec<MyCTP::n>{}).header.structType,      \
        "struct MyCTP::StructVec<struct MyCTP::" #n ">");
    TOLLEN_RISK_RAW_RECORDS(RISK_SINGLE)
    TOLLEN_MYCTP_SINGLE(CTP_SINGLE)
    TOLLEN_MYCTP_LIST(CTP_LIST)
#undef RISK_SINGLE
#undef CTP_SINGLE
#undef CTP_LIST
    add(EncodeAndCut(codec, kuno::risk::StructVec<kuno::risk::CThostFtdcOrderField>{}).header.structType,
        "struct kuno::risk::StructVec<struct kuno::risk::CThostFtdcOrderField>");
    // The int carrier's code is the hash of its message name, not of "int".
    add(EncodeAndCut(codec, 0).header.structType, "MyPB.RiskFollowType");
    // 143 distinct raw-carried codes; any collision would have failed an insert and left the count
    // lower.
    EXPECT_EQ(codes.size(), 143u);
    // The message-backed records and the header have codes of their own too.
#define MESSAGE(n) add(EncodeAndCut(codec, kuno::risk::n{}).header.structType, "MyPB." #n);
    TOLLEN_MESSAGE_RECORDS(MESSAGE)
    MESSAGE(Header)
#undef MESSAGE
    EXPECT_EQ(codes.size(), 143u + 26u);
    // The reverse lookup must map every hash added above back to its exact name.
    for (const auto& name : names)
        EXPECT_EQ(g_PIBaseFuns->GetStringByHashCode(kuno::risk::CBaseFuns::HashOf(name)), name);
}
