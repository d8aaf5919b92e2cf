/*
 * Writes and reads the bytes of the framed protocol. encode lays out the 16-byte head in
 * little-endian order ahead of the body. encodeIds and decodeIds pack an id list as a count
 * followed by length-prefixed ids. FrameCutter keeps one buffer and a read offset shared by append
 * and next. Whole frames are handed out as the bytes arrive, and bytes that next has not taken
 * stay buffered for later calls.
 */
#include "CMdFrontProtocol.h"

namespace mdfront {

namespace {

void put16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Builds the value from the highest byte down: the bytes 0x34 0x12 give 0x12, then 0x1234.
std::uint32_t get(const char* data, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

} // namespace

std::string encode(const Frame& frame)
{
    std::string out;
    out.reserve(kHeadSize + frame.body.size());
    out += "TM";
    put16(out, static_cast<std::uint16_t>(frame.type));
    put16(out, frame.flags);
    // The head's bytes 6-7, which FrameCutter::next rejects unless they are zero.
    put16(out, 0);
    put32(out, static_cast<std::uint32_t>(frame.requestId));
    put32(out, static_cast<std::uint32_t>(frame.body.size()));
    out += frame.body;
    return out;
}

bool encodeIds(const std::vector<std::string>& ids, std::string& body)
{
    std::string out;
    put32(out, static_cast<std::uint32_t>(ids.size()));
    for (const std::string& id : ids) {
        if (id.size() > kMaxIdLength)
            return false;
        // The length fits one byte because ids over kMaxIdLength were refused above.
        out += static_cast<char>(id.size());
        out += id;
    }
    body = std::move(out);
    return true;
}

bool decodeIds(const std::string& body, std::vector<std::string>& ids)
{
    ids.clear();
    if (body.size() < 4)
        return false;
    const std::uint32_t count = get(body.data(), 4);
    // Every id takes at least its length byte.
    if (count > body.size() - 4)
        return false;
    std::size_t at = 4;
    ids.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at >= body.size())
            return false;
        const std::size_t length = static_cast<unsigned char>(body[at++]);
        if (length > body.size() - at)
            return false;
        ids.emplace_back(body, at, length);
        at += length;
    }
    // Bytes left over after the last id make the whole body invalid.
    return at == body.size();
}

void FrameCutter::append(const char* data, std::size_t size)
{
    // Drop what was read before growing, so the buffer holds at most one
    // frame and the bytes that arrived with it.
    if (m_Read > 0 && m_Read * 2 >= m_Buffer.size()) {
        // Compacting only once half the buffer is consumed keeps the cost of erasing low. With 100
        // bytes buffered and 60 read, the 60 are dropped; with 30 read, they stay.
        m_Buffer.erase(0, m_Read);
        m_Read = 0;
    }
    m_Buffer.append(data, size);
}

FrameCutter::Result FrameCutter::next(Frame& frame)
{
    const std::size_t left = m_Buffer.size() - m_Read;
    const char* head = m_Buffer.data() + m_Read;
    // The mark is checked as soon as two bytes are present, so a foreign stream is Bad without
    // waiting for a whole head.
    if (left >= 2 && (head[0] != 'T' || head[1] != 'M'))
        return Result::Bad;
    if (left < kHeadSize)
        return Result::NeedMore;
    const std::uint32_t length = get(head + 12, 4);
    // The length is checked before waiting for the body, so a head that claims more than kMaxBody
    // fails at once instead of letting the buffer grow toward that size.
    if (length > kMaxBody || get(head + 6, 2) != 0)
        return Result::Bad;
    if (left - kHeadSize < length)
        return Result::NeedMore;
    frame.type = static_cast<FrameType>(get(head + 2, 2));
    frame.flags = static_cast<std::uint16_t>(get(head + 4, 2));
    frame.requestId = static_cast<std::int32_t>(get(head + 8, 4));
    frame.body.assign(head + kHeadSize, length);
    m_Read += kHeadSize + length;
    // When everything is consumed the buffer is simply emptied, so a read that ends on a frame
    // boundary never needs compaction.
    if (m_Read == m_Buffer.size()) {
        m_Buffer.clear();
        m_Read = 0;
    }
    return Result::Frame;
}

void FrameCutter::clear()
{
    m_Buffer.clear();
    m_Read = 0;
}

} // namespace mdfront
