/*
 * Cuts frames out of a received byte stream and builds frames to send. A frame is a four-byte
 * marker (0xEE for plain, 0xFF for zlib), a prefix carrying the head and body lengths, then the
 * head and the body. RecvBitStrToPacketConnect finds a marker, checks the prefix and waits for the
 * whole frame. It inflates a marked frame, drops junk before a marker at once, and steps one byte
 * past a false marker. Outgoing frames are compressed only for a session tied to a peer in the
 * zlib map, and the receive path adds a peer when it sees a compressed frame. These maps are
 * static, shared by all instances and guarded by one mutex.
 */
#include "CPacket.h"

#include "ZlibFuns.h"

#include <cstring>

namespace kuno {
namespace risk {

std::unordered_map<std::string, std::string> CPacket::m_ZlibSessionMap;
std::unordered_map<std::string, int> CPacket::m_ZlibIPPortMap;
std::mutex CPacket::m_IPPortSessionMutex;
std::atomic<bool> CPacket::m_AnySession{false};

namespace {
const unsigned char kPlainByte = 0xEE;
const unsigned char kZlibByte = 0xFF;
const std::size_t kMarkerSize = 4;

// The head length goes in prefix bytes 4 and 5 and the body length in bytes 8 to 11, least
// significant byte first. Bytes not written stay zero because the array is initialised with only
// four values. For example, a 300-byte head gives 0x2C 0x01, and a 70000-byte body gives 0x70 0x11
// 0x01 0x00.
std::string MakeFrame(unsigned char marker, const std::string& head, const std::string& body)
{
    unsigned char prefix[CPacket::kPrefixSize] = {marker, marker, marker, marker};
    prefix[4] = static_cast<unsigned char>(head.size() & 0xFF);
    prefix[5] = static_cast<unsigned char>((head.size() >> 8) & 0xFF);
    for (int i = 0; i < 4; ++i)
        prefix[8 + i] = static_cast<unsigned char>((body.size() >> (8 * i)) & 0xFF);
    std::string frame;
    frame.reserve(sizeof(prefix) + head.size() + body.size());
    frame.append(reinterpret_cast<const char*>(prefix), sizeof(prefix));
    frame += head;
    frame += body;
    return frame;
}
}  // namespace

CPacket::CPacket() : m_ZlibFlag(kMarkerSize, static_cast<char>(kZlibByte)), m_PlainFlag(kMarkerSize, static_cast<char>(kPlainByte)) {}

CPacket::~CPacket() = default;

void CPacket::AddRecvBitStr(const std::string& bytes)
{
    m_RecvBitStr.append(bytes);
}

void CPacket::AddRecvBitStr(const char* bytes, std::size_t size)
{
    m_RecvBitStr.append(bytes, size);
}

void CPacket::Consume(std::size_t bytes)
{
    // Reading advances an offset instead of erasing at once. The buffer is cut only when
    // everything is consumed or the offset passes half its size; for example, an offset of 60 in
    // 100 bytes erases those 60.
    m_RecvOffset += bytes;
    if (m_RecvOffset >= m_RecvBitStr.size()) {
        m_RecvBitStr.clear();
        m_RecvOffset = 0;
    } else if (m_RecvOffset > m_RecvBitStr.size() / 2) {
        m_RecvBitStr.erase(0, m_RecvOffset);
        m_RecvOffset = 0;
    }
}

// The first marker of either kind, whichever comes first.
std::size_t CPacket::FindMarker() const
{
    const std::size_t size = m_RecvBitStr.size();
    const auto* data = reinterpret_cast<const unsigned char*>(m_RecvBitStr.data());
    // Four bytes are needed from i, so a marker split across reads is found once the rest arrives.
    for (std::size_t i = m_RecvOffset; i + kMarkerSize <= size; ++i) {
        const unsigned char c = data[i];
        if ((c == kPlainByte || c == kZlibByte) && data[i + 1] == c && data[i + 2] == c && data[i + 3] == c)
            return i;
    }
    return std::string::npos;
}

CPacket::Cut CPacket::ResolvePacket(std::size_t at, PacketHeader& header) const
{
    if (m_RecvBitStr.size() - at < kPrefixSize)
        return Cut::Incomplete;
    // The header fields are filled straight from the prefix bytes, so PacketHeader's layout must
    // match what MakeFrame writes.
    std::memcpy(&header, m_RecvBitStr.data() + at, kPrefixSize);
    // A zero head length is rejected; the plain send path likewise refuses an empty head.
    if (header.HeadLen == 0 || header.HeadLen > kMaxHeadLen || header.BodyLen > kMaxBodyLen)
        return Cut::Bad;
    return Cut::Frame;
}

CPacket::Cut CPacket::ResolvePacketDataEx(std::size_t at, const PacketHeader& header, PacketConnect& pc,
                                          bool compressed) const
{
    const std::size_t n = kPrefixSize + header.HeadLen + std::size_t(header.BodyLen);
    if (m_RecvBitStr.size() - at < n)
        return Cut::Incomplete;
    // BitStr keeps the frame without its marker: the rest of the prefix, the head and the body,
    // exactly as received even when compressed.
    pc.BitStr.assign(m_RecvBitStr, at + kMarkerSize, n - kMarkerSize);
    if (!compressed) {
        pc.HeadStr.assign(m_RecvBitStr, at + kPrefixSize, header.HeadLen);
        pc.BodyStr.assign(m_RecvBitStr, at + kPrefixSize + header.HeadLen, header.BodyLen);
        return Cut::Frame;
    }
    PacketConnect packed;
    packed.HeadStr.assign(m_RecvBitStr, at + kPrefixSize, header.HeadLen);
    packed.BodyStr.assign(m_RecvBitStr, at + kPrefixSize + header.HeadLen, header.BodyLen);
    // A frame that does not inflate counts as Bad, so the caller resyncs past its marker.
    return UnZlib_PacketConnect(packed, pc) ? Cut::Frame : Cut::Bad;
}

bool CPacket::RecvBitStrToPacketConnect(PacketConnect& pc, const std::string& peer)
{
    for (;;) {
        const std::size_t at = FindMarker();
        if (at == std::string::npos) {
            // Keep only what could be the start of a split marker.
            const std::size_t keep = std::min(BufferedSize(), kMarkerSize - 1);
            Consume(BufferedSize() - keep);
            return false;
        }
        Consume(at - m_RecvOffset);  // junk before the marker
        const bool compressed = static_cast<unsigned char>(m_RecvBitStr[m_RecvOffset]) == kZlibByte;
        // The peer is recorded as a zlib sender as soon as the marker is seen, before the frame is
        // checked.
        if (compressed)
            AddAndUpdateZlibIPPortMap(peer, 1);

        PacketHeader header{};
        Cut cut = ResolvePacket(m_RecvOffset, header);
        PacketConnect frame;
        if (cut == Cut::Frame)
            cut = ResolvePacketDataEx(m_RecvOffset, header, frame, compressed);
        // Incomplete leaves the marker at the offset, so the next call starts from it once more
        // bytes arrive.
        if (cut == Cut::Incomplete)
            return false;
        if (cut == Cut::Bad) {
            // Not a frame after all: look for the next marker behind this one.
            Consume(1);
            continue;
        }
        Consume(kPrefixSize + header.HeadLen + std::size_t(header.BodyLen));
        pc = std::move(frame);
        return true;
    }
}

std::string CPacket::PacketConnectStructToSendBitStr(PacketConnect& pc, const std::string& session)
{
    // Compression needs a non-empty session that AddAndUpdateZlibSessionMap has tied to a peer
    // flagged in m_ZlibIPPortMap.
    if (GetZlibValueFromSession(session) != 0) {
        PacketConnect packed;
        if (Zlib_PacketConnect(pc, packed) && packed.HeadStr.size() <= kMaxHeadLen &&
            packed.BodyStr.size() <= kMaxBodyLen)
            return MakeFrame(kZlibByte, packed.HeadStr, packed.BodyStr);
        // A part that does not compress (an empty body) still travels, plain.
    }
    if (pc.HeadStr.empty() || pc.HeadStr.size() > kMaxHeadLen || pc.BodyStr.size() > kMaxBodyLen)
        return std::string();  // no receiver would accept it
    return MakeFrame(kPlainByte, pc.HeadStr, pc.BodyStr);
}

void CPacket::AddAndUpdateZlibIPPortMap(const std::string& peer, const int& flag)
{
    if (flag != 1)
        return;
    std::lock_guard<std::mutex> lock(m_IPPortSessionMutex);
    m_ZlibIPPortMap[peer] = 1;
}

void CPacket::AddAndUpdateZlibSessionMap(const std::string& session, const std::string& peer)
{
    std::lock_guard<std::mutex> lock(m_IPPortSessionMutex);
    m_ZlibSessionMap[session] = peer;
    // No code in this file clears this flag, so the fast path in GetZlibValueFromSession skips the
    // lock only until the first session is registered.
    m_AnySession.store(true, std::memory_order_release);
}

int CPacket::GetZlibValueFromSession(const std::string& session)
{
    // Asked for every frame sent; while no session is registered there is nothing to look up.
    if (session.empty() || !m_AnySession.load(std::memory_order_acquire))
        return 0;
    std::lock_guard<std::mutex> lock(m_IPPortSessionMutex);
    const auto peer = m_ZlibSessionMap.find(session);
    if (peer == m_ZlibSessionMap.end())
        return 0;
    const auto flag = m_ZlibIPPortMap.find(peer->second);
    return flag == m_ZlibIPPortMap.end() ? 0 : flag->second;
}

bool CPacket::Zlib_PacketConnect(PacketConnect& in, PacketConnect& out)
{
    return ZlibCompress(in.HeadStr.data(), in.HeadStr.size(), out.HeadStr) &&
           ZlibCompress(in.BodyStr.data(), in.BodyStr.size(), out.BodyStr);
}

bool CPacket::UnZlib_PacketConnect(PacketConnect& in, PacketConnect& out)
{
    return ZlibUncompress(in.HeadStr.data(), in.HeadStr.size(), out.HeadStr) &&
           ZlibUncompress(in.BodyStr.data(), in.BodyStr.size(), out.BodyStr);
}

}  // namespace risk
}  // namespace kuno
