// With the setting that relaxes it, a frame without signature is accepted.

#include "CodecTestUtil.h"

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
