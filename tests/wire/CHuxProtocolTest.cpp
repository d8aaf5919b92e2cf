// The header codec: stamped fields, the signature and its tamper table, the AES
// of the login family, and frames built and checked by the openssl command line.

#include "CodecTestUtil.h"
#include "Protobuf.pb.h"

#include <regex>
#include <thread>
#include <vector>

using kuno::risk::CHuxProtocol;
using kuno::risk::CPacket;
using kuno::risk::Header;
using kuno::risk::PacketConnect;
using wiretest::Bytes;
using wiretest::Hex;

namespace {

// This is the hex form of the first 32 key characters, as openssl takes it; the AES tests in the
// utility suite use the same form.
std::string KeyHex()
{
    return wiretest::PlainHex(kuno::risk::CWireSettings::Instance().m_ProtocolKey.substr(0, 32));
}

std::string IvHex()
{
    return wiretest::PlainHex(kuno::risk::CWireSettings::Instance().m_AesIV);
}

// These caller fields must come through encoding unchanged. The remaining header fields are
// overwritten by the encoder.
Header CallerHeader()
{
    Header h;
    h.Session = "the-session";
    h.RequestType = 12345;
    h.RequestID = 77;
    return h;
}

kuno::risk::Login SampleLogin()
{
    kuno::risk::Login login;
    login.UserName = "user01";
    login.PassWord = "pass";  // with an empty Mac the plain body is exactly 16 bytes
    return login;
}

}  // namespace

// Every field the caller set to "old", 1, 2 or 9 is replaced: Version becomes 5223, SSL becomes 0
// for this type, and structType becomes the hash of the message type name. SystemID, DataTime and
// Sign are stamped fresh.
TEST(HuxProtocol, HeartbeatTravelsInClearAndSigned)
{
    CHuxProtocol codec;
    kuno::risk::Heartbeat beat;
    beat.HeartbeatStr = "\xd5\xe2\xca\xc7\xd0\xc4\xcc\xf8\xb0\xfc\x21";
    Header header = CallerHeader();
    header.Version = 1;
    header.structType = 2;
    header.DataTime = "old";
    header.SSL = 9;
    header.SystemID = "old";
    header.Sign = "old";
    const auto cut = wiretest::EncodeAndCut(codec, beat, header);

    EXPECT_EQ(cut.header.Version, 5223);
    EXPECT_EQ(cut.header.SSL, 0);
    EXPECT_EQ(cut.header.structType, static_cast<int>(codec.GetStringHashCode("MyPB.Heartbeat")));
    EXPECT_EQ(cut.header.SystemID, g_PIBaseFuns->GetSystemID());
    EXPECT_TRUE(std::regex_match(cut.header.DataTime, std::regex(R"(\d{8}T\d{6}(\.\d{6})?)")));
    EXPECT_TRUE(std::regex_match(cut.header.Sign, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(cut.header.Session, "the-session");
    EXPECT_EQ(cut.header.RequestType, 12345);
    EXPECT_EQ(cut.header.RequestID, 77);
    // In protobuf wire format, 0a is field 1 with a length prefix, and 0b gives its length of 11,
    // the size of HeartbeatStr. The body is therefore the plain serialized message.
    EXPECT_EQ(Hex(cut.body), "0a 0b d5 e2 ca c7 d0 c4 cc f8 b0 fc 21");
    // Sign: MD5 of AES(Session + DataTime + body), checked with openssl.
    const std::string cipher =
        wiretest::OpensslAes(true, cut.header.Session + cut.header.DataTime + cut.body, KeyHex(), IvHex());
    EXPECT_EQ(cut.header.Sign, wiretest::OpensslMd5(cipher));

    kuno::risk::Heartbeat back;
    EXPECT_TRUE(codec.DecodeMessage(back, cut.header, cut.body));
    EXPECT_EQ(back.HeartbeatStr, beat.HeartbeatStr);
}

// The login family is encrypted by message type, not by content, so even default-constructed
// instances get SSL 1. InputOrder stays in the clear.
TEST(HuxProtocol, LoginFamilyIsEncrypted)
{
    CHuxProtocol codec;
    const auto login = SampleLogin();
    const auto cut = wiretest::EncodeAndCut(codec, login, CallerHeader());
    EXPECT_EQ(cut.header.SSL, 1);
    EXPECT_EQ(cut.body.size(), 32u) << "16 plain bytes gain a whole block of padding";
    kuno::risk::Login back;
    ASSERT_TRUE(codec.DecodeMessage(back, cut.header, cut.body));
    EXPECT_EQ(back.UserName, "user01");
    EXPECT_EQ(back.PassWord, "pass");
    EXPECT_EQ(back.Mac, "");

    kuno::risk::LoginResult result;
    EXPECT_EQ(wiretest::EncodeAndCut(codec, result).header.SSL, 1);
    kuno::risk::ShareUserState state;
    EXPECT_EQ(wiretest::EncodeAndCut(codec, state).header.SSL, 1);
    kuno::risk::UpdataPolicy policy;
    EXPECT_EQ(wiretest::EncodeAndCut(codec, policy).header.SSL, 1);
    kuno::risk::InputOrder order{};
    EXPECT_EQ(wiretest::EncodeAndCut(codec, order).header.SSL, 0);

    // A copied codec must keep the set of encrypted types.
    CHuxProtocol copy(codec);
    EXPECT_EQ(wiretest::EncodeAndCut(copy, login).header.SSL, 1) << "a copy keeps the encrypted types";
}

// Sign covers only Session, DataTime and the body. That is why changing RequestID or RequestType
// is still accepted.
TEST(HuxProtocol, SignatureTamperTable)
{
    CHuxProtocol codec;
    const auto cut = wiretest::EncodeAndCut(codec, SampleLogin(), CallerHeader());
    // This upper-case copy of the lower-case Sign checks that the comparison is case-sensitive.
    std::string upper = cut.header.Sign;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const struct {
        const char* name;
        std::function<void(Header&, std::string&)> change;
        bool accepted;
    } cases[] = {
        {"untouched", [](Header&, std::string&) {}, true},
        {"body byte", [](Header&, std::string& b) { b[3] ^= 0x01; }, false},
        {"Session", [](Header& h, std::string&) { h.Session += "x"; }, false},
        {"DataTime", [](Header& h, std::string&) { h.DataTime[0] = '1'; }, false},
        {"RequestID", [](Header& h, std::string&) { h.RequestID += 1; }, true},
        {"RequestType", [](Header& h, std::string&) { h.RequestType += 1; }, true},
        {"uppercase Sign", [&upper](Header& h, std::string&) { h.Sign = upper; }, false},
        {"Sign one longer", [](Header& h, std::string&) { h.Sign += "0"; }, false},
        {"empty Sign", [](Header& h, std::string&) { h.Sign.clear(); }, false},
        {"SSL cleared", [](Header& h, std::string&) { h.SSL = 0; }, false},
        {"Login in the clear, signed",
         [](Header& h, std::string& b) {
             // A correctly signed clear Login is refused, so a login-family type must arrive with
             // SSL 1 and encrypted.
             MyPB::Login plain;
             plain.set_username("user01");
             plain.set_password("pass");
             plain.set_mac("");
             b = plain.SerializeAsString();
             h = wiretest::SignedHeader(b, 0);
         },
         false},
        {"15-byte body, SSL 1",
         [](Header& h, std::string& b) {
             // Here the signature matches, but 15 bytes is not a whole AES block, so decryption
             // itself must fail.
             b.resize(15);
             h = wiretest::SignedHeader(b, 1);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Header header = cut.header;
        std::string body = cut.body;
        c.change(header, body);
        kuno::risk::Login out;
        out.UserName = "unchanged";
        EXPECT_EQ(codec.DecodeMessage(out, header, body), c.accepted);
        // A rejected decode must leave the output message untouched.
        if (!c.accepted) {
            EXPECT_EQ(out.UserName, "unchanged");
        }
    }
}

TEST(HuxProtocol, HeaderDecoding)
{
    CHuxProtocol codec;
    Header out;
    out.Session = "keep";
    // An empty buffer fails, as does a lone varint field. The target header keeps its old
    // contents.
    EXPECT_FALSE(codec.DecodeHeader("", out));
    EXPECT_FALSE(codec.DecodeHeader(Bytes("08 01"), out));
    EXPECT_EQ(out.Session, "keep");

    // A peer may leave out the optional fields.
    MyPB::Header m;
    m.set_version(5223);
    m.set_session("s");
    m.set_requesttype(1);
    m.set_requestid(-1);
    m.set_structtype(2);
    m.set_datatime("t");
    m.set_sendsession("a");
    m.set_recvsession("b");
    // SerializePartialAsString skips protobuf's check for required fields. Optional fields left
    // out then decode to SSL 0 and an empty Sign.
    ASSERT_TRUE(codec.DecodeHeader(m.SerializePartialAsString(), out));
    EXPECT_EQ(out.RequestID, -1);
    EXPECT_EQ(out.SSL, 0);
    EXPECT_EQ(out.Sign, "");
    EXPECT_EQ(out.SendSession, "a");
    EXPECT_EQ(out.RecvSession, "b");

    // The encoder writes every field, an empty Sign included.
    const auto cut = wiretest::EncodeAndCut(codec, kuno::risk::Exit(), CallerHeader());
    MyPB::Header written;
    // The header bytes sit between the 12-byte prefix and the body, so their length is the frame
    // size minus 12 minus the body size.
    ASSERT_TRUE(written.ParseFromString(cut.frame.substr(12, cut.frame.size() - 12 - cut.body.size())));
    EXPECT_TRUE(written.has_ssl() && written.has_sign() && written.has_systemid());
}

// A frame made entirely with openssl and protobuf's own classes decodes; a frame
// of ours decrypts and verifies with openssl.
TEST(HuxProtocol, InteroperatesWithAnIndependentPeer)
{
    CHuxProtocol codec;
    MyPB::Login plainLogin;
    // The GBK bytes are expected back byte for byte, so decoding does no text conversion.
    plainLogin.set_username("\xd5\xc5\xc8\xfd");  // GBK text
    plainLogin.set_password("secret-pass");
    plainLogin.set_mac("00:11:22:33:44:55");
    const std::string body = wiretest::OpensslAes(true, plainLogin.SerializeAsString(), KeyHex(), IvHex());

    MyPB::Header head;
    head.set_version(5223);
    head.set_session("peer-session");
    head.set_requesttype(codec.GetStringHashCode("LoginKunoRiskServ"));
    head.set_requestid(5);
    head.set_structtype(codec.GetStringHashCode("MyPB.Login"));
    head.set_datatime("20260102T030405.060708");
    head.set_ssl(1);
    head.set_sign(wiretest::OpensslMd5(
        wiretest::OpensslAes(true, head.session() + head.datatime() + body, KeyHex(), IvHex())));
    head.set_systemid("peer-1");
    head.set_sendsession("");
    head.set_recvsession("");
    const std::string headBytes = head.SerializeAsString();
    // The prefix is four ee markers, the head length in four little-endian bytes, then the body
    // length the same way. Writing only the low byte assumes both lengths stay under 256.
    std::string frame = Bytes("ee ee ee ee");
    frame.push_back(static_cast<char>(headBytes.size()));
    frame += Bytes("00 00 00");
    frame.push_back(static_cast<char>(body.size()));
    frame += Bytes("00 00 00") + headBytes + body;

    CPacket packet;
    packet.AddRecvBitStr(frame);
    PacketConnect pc;
    // The empty peer name matches the one the packet tests pass when no peer is meant.
    ASSERT_TRUE(packet.RecvBitStrToPacketConnect(pc, ""));
    Header header;
    ASSERT_TRUE(codec.DecodeHeader(pc.HeadStr, header));
    kuno::risk::Login login;
    ASSERT_TRUE(codec.DecodeMessage(login, header, pc.BodyStr));
    EXPECT_EQ(login.UserName, plainLogin.username());
    EXPECT_EQ(login.PassWord, "secret-pass");
    EXPECT_EQ(login.Mac, "00:11:22:33:44:55");

    // The other way round.
    const auto cut = wiretest::EncodeAndCut(codec, login, CallerHeader());
    MyPB::Login parsed;
    ASSERT_TRUE(parsed.ParseFromString(wiretest::OpensslAes(false, cut.body, KeyHex(), IvHex())));
    EXPECT_EQ(parsed.password(), "secret-pass");
    EXPECT_EQ(cut.header.Sign, wiretest::OpensslMd5(wiretest::OpensslAes(
                                   true, cut.header.Session + cut.header.DataTime + cut.body, KeyHex(), IvHex())));
}

// One codec serves every sending thread and another the receive threads.
TEST(HuxProtocol, OneCodecOnManyThreads)
{
    const CHuxProtocol sender;
    const CHuxProtocol receiver;
    std::vector<int> decoded(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                kuno::risk::Login login = SampleLogin();
                // The Mac is unique for each thread and iteration, for example 2003 for thread 2
                // and iteration 3. A result crossed between threads therefore fails the
                // comparison.
                login.Mac = std::to_string(t * 1000 + i);
                Header header = CallerHeader();
                std::string frame;
                sender.EncodeMessage(login, header, frame);
                // Each thread uses its own CPacket, and each thread writes only its own slot in
                // decoded.
                CPacket packet;
                packet.AddRecvBitStr(frame);
                PacketConnect pc;
                Header received;
                kuno::risk::Login back;
                if (packet.RecvBitStrToPacketConnect(pc, "") && receiver.DecodeHeader(pc.HeadStr, received) &&
                    receiver.DecodeMessage(back, received, pc.BodyStr) && back.Mac == login.Mac)
                    ++decoded[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(decoded, std::vector<int>(4, 200));
}
