#pragma once
// The small framed protocol our market-data API speaks with a market front.
// It is ours alone: the API reaches only fronts that speak it.
//
// A frame is a 16-byte head and a body:
//   bytes 0-1   "TM"
//   bytes 2-3   type (little-endian)
//   bytes 4-5   flags: 1 last answer of a request, 2 a record is present,
//               4 a response info is present
//   bytes 6-7   zero
//   bytes 8-11  request id (little-endian, signed)
//   bytes 12-15 body length (little-endian), at most kMaxBody
// Records travel as their raw bytes (their layouts are fixed and checked);
// an id list is a count (4 bytes) and, per id, its length (1 byte) and bytes.
//
// Liveness: a front greets each connection it accepts with a Heartbeat and
// sends one at least every kHeartbeatPeriod after it. The API takes a link
// as up at the first whole frame, and as lost when no whole frame came for
// its silence limit (a head whose body never follows counts as nothing).

#include "CThostFtdcMdApi.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mdfront {

enum class FrameType : std::uint16_t {
    ReqUserLogin = 1,          // body: CThostFtdcReqUserLoginField
    SubscribeMarketData = 2,   // body: id list
    UnSubscribeMarketData = 3, // body: id list
    RspUserLogin = 101,        // body: [CThostFtdcRspUserLoginField][CThostFtdcRspInfoField]
    RspError = 102,            // body: [CThostFtdcRspInfoField]
    RspSubMarketData = 103,    // body: [CThostFtdcSpecificInstrumentField][CThostFtdcRspInfoField]
    RspUnSubMarketData = 104,  // body: as RspSubMarketData
    RtnDepthMarketData = 105,  // body: CThostFtdcDepthMarketDataField
    Heartbeat = 106,           // body: empty
};

enum Flag : std::uint16_t {
    IsLast = 1,
    HasRecord = 2,
    HasInfo = 4,
};

constexpr std::size_t kHeadSize = 16;
constexpr std::chrono::milliseconds kHeartbeatPeriod{1000};
constexpr std::uint32_t kMaxBody = 1u << 20;
// Longest id an id list carries.
constexpr std::size_t kMaxIdLength = 255;
// Ids per subscription frame, so that a long list stays within kMaxBody.
constexpr std::size_t kIdsPerFrame = 2048;

struct Frame
{
    FrameType type = FrameType::RspError;
    std::uint16_t flags = 0;
    std::int32_t requestId = 0;
    std::string body;
};

std::string encode(const Frame& frame);

template <class Record>
std::string recordBytes(const Record& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof(Record));
}

// False (and nothing encoded) when an id is longer than kMaxIdLength.
bool encodeIds(const std::vector<std::string>& ids, std::string& body);
bool decodeIds(const std::string& body, std::vector<std::string>& ids);

// An answer of the front whose body is an optional record and an optional
// response info, as its flags say.
template <class Record>
Frame answer(FrameType type, const Record* record, const CThostFtdcRspInfoField* info, int requestId, bool isLast)
{
    Frame frame;
    frame.type = type;
    frame.requestId = requestId;
    frame.flags = static_cast<std::uint16_t>((isLast ? IsLast : 0) | (record ? HasRecord : 0) | (info ? HasInfo : 0));
    if (record)
        frame.body += recordBytes(*record);
    if (info)
        frame.body += recordBytes(*info);
    return frame;
}

// Reads such an answer back; false when the body does not hold exactly what
// the flags announce.
template <class Record>
bool readAnswer(const Frame& frame, Record& record, bool& hasRecord, CThostFtdcRspInfoField& info, bool& hasInfo)
{
    hasRecord = (frame.flags & HasRecord) != 0;
    hasInfo = (frame.flags & HasInfo) != 0;
    const std::size_t expected = (hasRecord ? sizeof(Record) : 0) + (hasInfo ? sizeof(info) : 0);
    if (frame.body.size() != expected)
        return false;
    std::size_t at = 0;
    if (hasRecord) {
        frame.body.copy(reinterpret_cast<char*>(&record), sizeof(Record), at);
        at += sizeof(Record);
    }
    if (hasInfo)
        frame.body.copy(reinterpret_cast<char*>(&info), sizeof(info), at);
    return true;
}

// Reads a body that is exactly one record.
template <class Record>
bool readRecord(const Frame& frame, Record& record)
{
    if (frame.body.size() != sizeof(Record))
        return false;
    frame.body.copy(reinterpret_cast<char*>(&record), sizeof(Record));
    return true;
}

// Cuts frames out of a byte stream as it arrives.
class FrameCutter final
{
public:
    enum class Result { Frame, NeedMore, Bad };

    void append(const char* data, std::size_t size);
    // Bad: the stream holds something that is not a frame of ours (a wrong
    // mark or an over-long body); nothing after it can be trusted.
    Result next(Frame& frame);
    void clear();

private:
    std::string m_Buffer;
    std::size_t m_Read = 0;
};

} // namespace mdfront
