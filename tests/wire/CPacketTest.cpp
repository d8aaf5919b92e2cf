// Frames: the builder's layout, stream reassembly over every way bytes arrive,
// resynchronisation behind junk and bad prefixes, limits, and the compression maps.

#include "CPacket.h"
#include "WireTestUtil.h"
#include "ZlibFuns.h"

#include <gtest/gtest.h>
#include <vector>

using kuno::risk::CPacket;
using kuno::risk::PacketConnect;
using wiretest::Bytes;
using wiretest::Hex;

namespace {

// The layout is four marker bytes, the head length as two little-endian bytes plus two zero bytes,
// then the body length as four little-endian bytes. Example: head 5 and body 0x10203 give "05 00
// 00 00 03 02 01 00".
std::string Prefix(unsigned char marker, std::uint32_t headLen, std::uint32_t bodyLen)
{
    std::string p(4, static_cast<char>(marker));
    p.push_back(static_cast<char>(headLen & 0xFF));
    p.push_back(static_cast<char>((headLen >> 8) & 0xFF));
    p.append(2, '\0');
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<char>((bodyLen >> (8 * i)) & 0xFF));
    return p;
}

std::string Plain(const std::string& head, const std::string& body)
{
    return Prefix(0xEE, static_cast<std::uint32_t>(head.size()), static_cast<std::uint32_t>(body.size())) + head + body;
}

// Empty input gives empty output without calling the compressor, which refuses a zero length.
std::string Zipped(const std::string& part)
{
    std::string out;
    if (!part.empty()) {
        EXPECT_TRUE(kuno::risk::ZlibCompress(part.data(), part.size(), out));
    }
    return out;
}

// For a compressed frame the 0xFF marker is used, and both lengths are those of the compressed
// parts.
std::string Compressed(const std::string& head, const std::string& body)
{
    const std::string h = Zipped(head), b = Zipped(body);
    return Prefix(0xFF, static_cast<std::uint32_t>(h.size()), static_cast<std::uint32_t>(b.size())) + h + b;
}

using Frames = std::vector<std::pair<std::string, std::string>>;

// Feeds each arrival and, after each, cuts until the first false.
Frames Feed(CPacket& packet, const std::vector<std::string>& arrivals, const std::string& peer = "")
{
    Frames frames;
    for (const auto& bytes : arrivals) {
        packet.AddRecvBitStr(bytes);
        PacketConnect pc;
        // The loop stops at the first false. pc is reset between frames so that no field is left
        // over from the previous frame.
        while (packet.RecvBitStrToPacketConnect(pc, peer)) {
            frames.emplace_back(pc.HeadStr, pc.BodyStr);
            pc = PacketConnect();
        }
    }
    return frames;
}

}  // namespace

TEST(Packet, BuildsPlainFrames)
{
    PacketConnect pc;
    pc.HeadStr = "HHHHH";
    EXPECT_EQ(Hex(CPacket::PacketConnectStructToSendBitStr(pc, "")),
              Hex(Bytes("ee ee ee ee 05 00 00 00 00 00 00 00") + "HHHHH"));
    pc.BodyStr = std::string(0x10203, 'b');
    const std::string frame = CPacket::PacketConnectStructToSendBitStr(pc, "never-registered");
    EXPECT_EQ(Hex(frame.substr(0, 12)), "ee ee ee ee 05 00 00 00 03 02 01 00");
    // The body length 0x10203 is written low byte first. The frame is the 12-byte prefix plus both
    // parts.
    EXPECT_EQ(frame.size(), 12u + 5 + 0x10203);

    pc.HeadStr = std::string(1001, 'h');
    // A head longer than 1000 bytes yields an empty frame, matching the receiver's limit.
    EXPECT_EQ(CPacket::PacketConnectStructToSendBitStr(pc, ""), "") << "no receiver accepts such a head";
}

TEST(Packet, CutsFramesHoweverTheBytesArrive)
{
    const std::string a = Plain("head-a", "body-a");
    const std::string b = Plain("head-b", "");
    const std::string c = Compressed("head-c", "body-c");
    const std::string bad0 = Prefix(0xEE, 0, 4) + "xxxx";
    const std::string bad1001 = Prefix(0xEE, 1001, 0) + std::string(1001, 'h');
    const std::string huge = Prefix(0xEE, 5, (64u << 20) + 1);
    const std::string max = Plain(std::string(1000, 'm'), "x");
    const std::string zipEmptyBody = Prefix(0xFF, static_cast<std::uint32_t>(Zipped("h").size()), 0) + Zipped("h");
    const std::string notZlib = Prefix(0xFF, 3, 3) + "abcdef";
    const std::string markerInBody = Plain("h", Bytes("ee ee ee ee 01 00 00 00 00 00 00 00"));
    // A bad prefix has head length 0, head length over 1000, or body length over 64 MiB. The bytes
    // it claims are skipped, and the search resumes at the next marker. Bytes that look like a
    // marker inside a body are passed over because the body length is consumed first. Compressed
    // frames with an empty part, and those that will not inflate, are dropped without stopping
    // later frames.
    const struct {
        const char* name;
        std::vector<std::string> arrivals;
        Frames frames;
    } cases[] = {
        {"one frame", {a}, {{"head-a", "body-a"}}},
        {"two frames in one arrival", {a + b}, {{"head-a", "body-a"}, {"head-b", ""}}},
        {"split across arrivals", {a.substr(0, 3), a.substr(3, 10), a.substr(13)}, {{"head-a", "body-a"}}},
        {"junk before a marker", {"junk\xee\xee" + a}, {{"head-a", "body-a"}}},
        {"head length 0, then a good frame", {bad0 + a}, {{"head-a", "body-a"}}},
        {"head length 1001, then a good frame", {bad1001 + a}, {{"head-a", "body-a"}}},
        {"head length 1000 is accepted", {max}, {{std::string(1000, 'm'), "x"}}},
        {"body length over the limit is a bad prefix", {huge + a}, {{"head-a", "body-a"}}},
        {"compressed then plain", {c + a}, {{"head-c", "body-c"}, {"head-a", "body-a"}}},
        {"plain then compressed", {a + c}, {{"head-a", "body-a"}, {"head-c", "body-c"}}},
        {"compressed with empty body is dropped", {zipEmptyBody + b}, {{"head-b", ""}}},
        {"uninflatable compressed frame is dropped", {notZlib + a}, {{"head-a", "body-a"}}},
        {"marker bytes inside a body", {markerInBody + b}, {{"h", Bytes("ee ee ee ee 01 00 00 00 00 00 00 00")}, {"head-b", ""}}},
        {"incomplete frame waits", {a.substr(0, a.size() - 1)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPacket packet;
        EXPECT_EQ(Feed(packet, c.arrivals), c.frames);
    }
}

TEST(Packet, OneByteAtATime)
{
    const std::string a = Plain("head-a", "body-a") + Compressed("head-c", "body-c");
    CPacket packet;
    Frames frames;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Frames got = Feed(packet, {std::string(1, a[i])});
        frames.insert(frames.end(), got.begin(), got.end());
        // The first frame is 12 + 6 + 6 = 24 bytes, so nothing may come out before its last byte
        // arrives.
        if (i + 1 < 24) {
            EXPECT_TRUE(got.empty()) << "byte " << i;
        }
    }
    EXPECT_EQ(frames, (Frames{{"head-a", "body-a"}, {"head-c", "body-c"}}));
    EXPECT_EQ(packet.BufferedSize(), 0u);
}

TEST(Packet, FailedCutLeavesTargetAndBufferAlone)
{
    CPacket packet;
    const std::string a = Plain("head-a", "body-a");
    packet.AddRecvBitStr(a.substr(0, 15));
    PacketConnect pc;
    pc.HeadStr = "keep";
    EXPECT_FALSE(packet.RecvBitStrToPacketConnect(pc, ""));
    EXPECT_EQ(pc.HeadStr, "keep");
    EXPECT_EQ(packet.BufferedSize(), 15u);
    packet.AddRecvBitStr(a.substr(15));
    ASSERT_TRUE(packet.RecvBitStrToPacketConnect(pc, ""));
    // BitStr holds the frame as received, less its first four marker bytes.
    EXPECT_EQ(pc.BitStr, a.substr(4)) << "the frame from offset 4 as received";
}

TEST(Packet, BufferStaysBoundedWithoutMarkers)
{
    CPacket packet;
    for (int i = 0; i < 100; ++i)
        Feed(packet, {std::string(10000, 'j') + "\xee\xee\xee"});
    EXPECT_LE(packet.BufferedSize(), 3u) << "only a possible split marker is kept";
    const Frames frames = Feed(packet, {"\xee" + Plain("h", "b").substr(4)});
    EXPECT_EQ(frames, (Frames{{"h", "b"}})) << "a marker split across arrivals is found";
}

TEST(Packet, InflatedSizeIsCapped)
{
    // The compressed body is small, but it inflates to one byte over 64 MiB, so the frame is
    // dropped. The plain frame after it must still be cut.
    const std::string zeros((64u << 20) + 1, '\0');
    const std::string bomb = Prefix(0xFF, static_cast<std::uint32_t>(Zipped("h").size()),
                                    static_cast<std::uint32_t>(Zipped(zeros).size())) +
                             Zipped("h") + Zipped(zeros);
    CPacket packet;
    EXPECT_EQ(Feed(packet, {bomb + Plain("h", "b")}), (Frames{{"h", "b"}}));
}

TEST(Packet, CompressionMaps)
{
    // The compression maps are shared across CPacket instances and static calls. The session and
    // peer names used here must not be used by other tests.
    EXPECT_EQ(CPacket::GetZlibValueFromSession(""), 0);
    EXPECT_EQ(CPacket::GetZlibValueFromSession("unknown"), 0);

    CPacket::AddAndUpdateZlibSessionMap("sess-z", "peer-z");
    CPacket::AddAndUpdateZlibIPPortMap("peer-z", 0);
    CPacket::AddAndUpdateZlibIPPortMap("peer-z", 2);
    // A flag of 0 or 2 leaves the session unmarked. Only 1 marks it.
    EXPECT_EQ(CPacket::GetZlibValueFromSession("sess-z"), 0) << "only flag 1 marks a peer";

    // A compressed marker marks its peer at once, before the frame is whole.
    CPacket packet;
    const std::string c = Compressed("head-c", "body-c");
    // Six bytes include the whole 0xFF marker, which is enough to mark the peer. The session
    // mapped to that peer then reads 1 even before the frame is whole.
    EXPECT_TRUE(Feed(packet, {c.substr(0, 6)}, "peer-z").empty());
    EXPECT_EQ(CPacket::GetZlibValueFromSession("sess-z"), 1);
    EXPECT_EQ(Feed(packet, {c.substr(6), Plain("p", "q")}, "peer-z"),
              (Frames{{"head-c", "body-c"}, {"p", "q"}}));
    EXPECT_EQ(CPacket::GetZlibValueFromSession("sess-z"), 1) << "the flag never returns to 0";

    // Frames for that session are now sent compressed and cut back unchanged.
    PacketConnect pc;
    pc.HeadStr = "the head";
    pc.BodyStr = "the body";
    const std::string frame = CPacket::PacketConnectStructToSendBitStr(pc, "sess-z");
    EXPECT_EQ(Hex(frame.substr(0, 4)), "ff ff ff ff");
    CPacket receiver;
    EXPECT_EQ(Feed(receiver, {frame}), (Frames{{"the head", "the body"}}));

    // An empty body cannot be compressed; it still travels, plain.
    pc.BodyStr.clear();
    // ZlibCompress refuses an empty input, so an empty body falls back to a plain frame even for a
    // compressed session.
    EXPECT_EQ(Hex(CPacket::PacketConnectStructToSendBitStr(pc, "sess-z").substr(0, 4)), "ee ee ee ee");
}

// Both helpers fail on a null pointer or a zero length, and uncompression fails on a truncated
// stream. A successful uncompression appends to the output and ignores bytes after the end of the
// stream.
TEST(Zlib, HelpersRefuseNothingToDo)
{
    std::string out = "x";
    EXPECT_FALSE(kuno::risk::ZlibCompress(nullptr, 3, out));
    EXPECT_FALSE(kuno::risk::ZlibCompress("a", 0, out));
    EXPECT_FALSE(kuno::risk::ZlibUncompress(nullptr, 3, out));
    const std::string zipped = Zipped("hello");
    EXPECT_FALSE(kuno::risk::ZlibUncompress(zipped.data(), zipped.size() - 2, out)) << "truncated";
    out = "pre-";
    EXPECT_TRUE(kuno::risk::ZlibUncompress((zipped + "tail").data(), zipped.size() + 4, out));
    EXPECT_EQ(out, "pre-hello") << "appends, ignores input after the stream";
}
