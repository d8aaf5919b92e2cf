#pragma once
// Frames of the wire protocol: a 12-byte prefix (marker, head length, reserved,
// body length; little-endian), the serialised head and the body. Marker
// EE EE EE EE: plain; FF FF FF FF: head and body each zlib-compressed.
// CPacket builds frames for sending and cuts a received byte stream into frames.

#include "KunoRiskRecords.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kuno {
namespace risk {

class CPacket {
public:
    static const std::size_t kPrefixSize = 12;
    static const std::size_t kMaxHeadLen = 1000;
    // Largest body accepted: the schema's own parse limit. Larger prefixes are bad.
    static const std::size_t kMaxBodyLen = 64u << 20;

    CPacket();
    ~CPacket();

    // Appends received bytes to the reassembly buffer.
    void AddRecvBitStr(const std::string& bytes);
    void AddRecvBitStr(const char* bytes, std::size_t size);

    // Cuts the next whole frame into pc. False when no whole frame is buffered
    // (pc is then untouched); call again after every true. Junk, bad prefixes
    // and corrupt compressed frames in front of a good frame are skipped in the
    // same call. peer names the connection in the compression map.
    bool RecvBitStrToPacketConnect(PacketConnect& pc, const std::string& peer);

    // The frame of pc's head and body; compressed when the session's peer is
    // marked so. Empty when the parts exceed what a receiver accepts.
    static std::string PacketConnectStructToSendBitStr(PacketConnect& pc, const std::string& session);

    // flag 1 marks peer as sending compressed frames; other values change nothing.
    static void AddAndUpdateZlibIPPortMap(const std::string& peer, const int& flag);
    static void AddAndUpdateZlibSessionMap(const std::string& session, const std::string& peer);
    static int GetZlibValueFromSession(const std::string& session);

    // Bytes held for frames not yet complete (for tests and monitoring).
    std::size_t BufferedSize() const { return m_RecvBitStr.size() - m_RecvOffset; }

private:
    enum class Cut { Incomplete, Bad, Frame };

    Cut ResolvePacket(std::size_t at, PacketHeader& header) const;
    Cut ResolvePacketDataEx(std::size_t at, const PacketHeader& header, PacketConnect& pc, bool compressed) const;
    static bool Zlib_PacketConnect(PacketConnect& in, PacketConnect& out);
    static bool UnZlib_PacketConnect(PacketConnect& in, PacketConnect& out);
    std::size_t FindMarker() const;
    void Consume(std::size_t bytes);

    std::string m_RecvBitStr;
    std::string m_ZlibFlag;
    std::string m_PlainFlag;
    // Start of the unconsumed bytes; consumed bytes are dropped in bulk, so
    // cutting many frames out of one arrival stays linear.
    std::size_t m_RecvOffset = 0;

    static std::unordered_map<std::string, std::string> m_ZlibSessionMap;
    static std::unordered_map<std::string, int> m_ZlibIPPortMap;
    static std::mutex m_IPPortSessionMutex;
    static std::atomic<bool> m_AnySession;
};

}  // namespace risk
}  // namespace kuno
