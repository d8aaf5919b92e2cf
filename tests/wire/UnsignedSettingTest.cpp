// With the setting that relaxes it, a frame without signature, and a body of
// the login family in the clear, are accepted.

#include "CodecTestUtil.h"
#include "Protobuf.pb.h"

TEST(HuxProtocolRelaxed, EmptySignAcceptedWhenTheSettingSaysSo)
{
    ASSERT_TRUE(kuno::risk::CWireSettings::Instance().m_AcceptUnsigned);
    kuno::risk::CHuxProtocol codec;
    kuno::risk::Heartbeat beat;
    beat.HeartbeatStr = "x";
    auto cut = wiretest::EncodeAndCut(codec, beat);
    cut.header.Sign.clear();
    kuno::risk::Heartbeat back;
    EXPECT_TRUE(codec.DecodeMessage(back, cut.header, cut.body));
    EXPECT_EQ(back.HeartbeatStr, "x");
    cut.header.Sign = "0123456789abcdef0123456789abcdef";
    EXPECT_FALSE(codec.DecodeMessage(back, cut.header, cut.body)) << "a present signature is still checked";
}

TEST(HuxProtocolRelaxed, LoginFamilyInTheClearAcceptedWhenTheSettingSaysSo)
{
    kuno::risk::CHuxProtocol codec;
    MyPB::Login plain;
    plain.set_username("user01");
    plain.set_password("pass");
    plain.set_mac("");
    const std::string body = plain.SerializeAsString();
    kuno::risk::Login back;
    ASSERT_TRUE(codec.DecodeMessage(back, wiretest::SignedHeader(body, 0), body));
    EXPECT_EQ(back.UserName, "user01");
}
