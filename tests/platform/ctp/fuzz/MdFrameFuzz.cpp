// Arbitrary bytes in arbitrary chunks through the market front's frame
// cutter, then the readers of each answer's body, as a hostile front could
// send them. Run by scripts/checks/fuzz-readers.sh under AddressSanitizer and
// UndefinedBehaviorSanitizer.

#include "CMdFrontProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

template <class Record>
void ReadAnswer(const mdfront::Frame& frame)
{
    Record record{};
    CThostFtdcRspInfoField info{};
    bool hasRecord = false;
    bool hasInfo = false;
    mdfront::readAnswer(frame, record, hasRecord, info, hasInfo);
}

void ReadFrame(const mdfront::Frame& frame)
{
    // A frame read back must encode to the bytes it came from, and cut again
    // to the same frame.
    mdfront::FrameCutter again;
    const std::string bytes = mdfront::encode(frame);
    again.append(bytes.data(), bytes.size());
    mdfront::Frame copy;
    if (again.next(copy) != mdfront::FrameCutter::Result::Frame || copy.type != frame.type ||
        copy.flags != frame.flags || copy.requestId != frame.requestId || copy.body != frame.body)
        std::abort();

    switch (frame.type) {
    case mdfront::FrameType::RspUserLogin:
    case mdfront::FrameType::RspError:
        return ReadAnswer<CThostFtdcRspUserLoginField>(frame);
    case mdfront::FrameType::RspSubMarketData:
    case mdfront::FrameType::RspUnSubMarketData:
        return ReadAnswer<CThostFtdcSpecificInstrumentField>(frame);
    case mdfront::FrameType::RtnDepthMarketData: {
        CThostFtdcDepthMarketDataField tick{};
        mdfront::readRecord(frame, tick);
        return;
    }
    case mdfront::FrameType::ReqUserLogin: {
        CThostFtdcReqUserLoginField login{};
        mdfront::readRecord(frame, login);
        return;
    }
    default: {
        std::vector<std::string> ids;
        if (mdfront::decodeIds(frame.body, ids)) {
            // What decodes must encode back to the same body.
            std::string body;
            if (!mdfront::encodeIds(ids, body) || body != frame.body)
                std::abort();
        }
        return;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    mdfront::FrameCutter cutter;
    // The first byte seeds the chunk lengths (1 to 64 bytes, or everything at once).
    std::uint32_t state = data[0] * 2654435761u + 1;
    const bool whole = (data[0] & 0x80) != 0;
    std::size_t at = 1;
    while (at < size) {
        state = state * 1103515245u + 12345u;
        const std::size_t chunk = whole ? size - at : 1 + (state >> 16) % 64;
        const std::size_t n = chunk < size - at ? chunk : size - at;
        cutter.append(reinterpret_cast<const char*>(data + at), n);
        at += n;
        for (;;) {
            mdfront::Frame frame;
            const auto result = cutter.next(frame);
            if (result == mdfront::FrameCutter::Result::Bad)
                return 0; // the reader drops the link
            if (result == mdfront::FrameCutter::Result::NeedMore)
                break;
            ReadFrame(frame);
        }
    }
    return 0;
}
