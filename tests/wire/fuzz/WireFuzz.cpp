// Arbitrary bytes in arbitrary chunks through the framer, then the header and
// message decoders, as a hostile peer could send them. Run by
// scripts/checks/fuzz-wire.sh under AddressSanitizer and UndefinedBehaviorSanitizer.

#include "CHuxProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

template <class T>
void Decode(const kuno::risk::CHuxProtocol& codec, const kuno::risk::Header& header, const std::string& body)
{
    T record{};
    codec.DecodeMessage(record, header, body);
}

void DecodeFrame(const kuno::risk::CHuxProtocol& codec, const kuno::risk::PacketConnect& pc)
{
    kuno::risk::Header header;
    if (!codec.DecodeHeader(pc.HeadStr, header))
        return;
    // The body type is chosen by the fuzzer through the header, as a receiver
    // chooses its handler by the header.
    switch (static_cast<unsigned int>(header.structType) % 12) {
    case 0: return Decode<kuno::risk::Login>(codec, header, pc.BodyStr);
    case 1: return Decode<kuno::risk::ShareUserState>(codec, header, pc.BodyStr);
    case 2: return Decode<kuno::risk::MainAccount>(codec, header, pc.BodyStr);
    case 3: return Decode<kuno::risk::ChildAccountInfo>(codec, header, pc.BodyStr);
    case 4: return Decode<kuno::risk::BanOpenInfo>(codec, header, pc.BodyStr);
    case 5: return Decode<kuno::risk::InputOrder>(codec, header, pc.BodyStr);
    case 6: return Decode<kuno::risk::StructVec<kuno::risk::CThostFtdcOrderField>>(codec, header, pc.BodyStr);
    case 7: return Decode<MyCTP::StructVec<MyCTP::CThostFtdcTradeField>>(codec, header, pc.BodyStr);
    case 8: return Decode<int>(codec, header, pc.BodyStr);
    case 9: return Decode<kuno::risk::RiskFollowItem>(codec, header, pc.BodyStr);
    case 10: return Decode<kuno::risk::ReqBZDataInfo>(codec, header, pc.BodyStr);
    default: return Decode<kuno::risk::Heartbeat>(codec, header, pc.BodyStr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const kuno::risk::CHuxProtocol codec;
    kuno::risk::CPacket packet;
    // The first byte seeds the chunk lengths (1 to 64 bytes, or everything at once).
    std::uint32_t state = data[0] * 2654435761u + 1;
    const bool whole = (data[0] & 0x80) != 0;
    std::size_t at = 1;
    while (at < size) {
        state = state * 1103515245u + 12345u;
        const std::size_t chunk = whole ? size - at : 1 + (state >> 16) % 64;
        const std::size_t n = chunk < size - at ? chunk : size - at;
        packet.AddRecvBitStr(std::string(reinterpret_cast<const char*>(data + at), n));
        at += n;
        kuno::risk::PacketConnect pc;
        while (packet.RecvBitStrToPacketConnect(pc, "fuzz-peer")) {
            DecodeFrame(codec, pc);
            pc = kuno::risk::PacketConnect();
        }
    }
    return 0;
}
