#pragma once
// Fixture helpers for the codec tests: encode a record and cut its frame back
// apart, and sign a body the way a peer does so the decoders can be fed directly.

#include "CHuxProtocol.h"
#include "CWireSettings.h"
#include "IBaseFuns.h"
#include "WireTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace wiretest {

struct CutFrame {
    std::string frame;
    kuno::risk::Header header;
    std::string body;
};

// Encodes body and cuts the frame again; the header is the one parsed back.
template <class T>
CutFrame EncodeAndCut(const kuno::risk::CHuxProtocol& codec, const T& body,
                      kuno::risk::Header header = kuno::risk::Header())
{
    CutFrame cut;
    codec.EncodeMessage(body, header, cut.frame);
    kuno::risk::CPacket packet;
    packet.AddRecvBitStr(cut.frame);
    kuno::risk::PacketConnect pc;
    EXPECT_TRUE(packet.RecvBitStrToPacketConnect(pc, ""));
    EXPECT_TRUE(codec.DecodeHeader(pc.HeadStr, cut.header));
    cut.body = pc.BodyStr;
    return cut;
}

// A received header whose signature matches body, as a conforming peer signs it.
inline kuno::risk::Header SignedHeader(const std::string& body, int ssl = 0)
{
    kuno::risk::Header header;
    header.Session = "session-1";
    header.DataTime = "20260101T120000.000001";
    header.SSL = ssl;
    const std::string& key = kuno::risk::CWireSettings::Instance().m_ProtocolKey;
    header.Sign = g_PIBaseFuns->GetMD5(g_PIBaseFuns->EncodeAES(header.Session + header.DataTime + body, key));
    return header;
}

// Decodes a plain body as if it came in a well-signed frame, encrypted for
// the types that travel so.
template <class T>
bool DecodePlainBody(const kuno::risk::CHuxProtocol& codec, const std::string& body, T& out)
{
    using namespace kuno::risk;
    constexpr bool encrypted = std::is_same_v<T, Login> || std::is_same_v<T, LoginResult>
                               || std::is_same_v<T, ShareUserState> || std::is_same_v<T, UpdataPolicy>;
    if (!encrypted)
        return codec.DecodeMessage(out, SignedHeader(body), body);
    const std::string cipher = g_PIBaseFuns->EncodeAES(body, CWireSettings::Instance().m_ProtocolKey);
    return codec.DecodeMessage(out, SignedHeader(cipher, 1), cipher);
}

}  // namespace wiretest
