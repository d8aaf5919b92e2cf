/*
 * Wraps zlib's one-shot compress for deflating, plus a chunked inflate loop that appends its
 * output to the caller's string while counting it against kMaxInflated.
 */
#include "ZlibFuns.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>
#include <zlib.h>

namespace kuno {
namespace risk {

bool ZlibCompress(const char* data, std::size_t length, std::string& out)
{
    // Lengths past ULONG_MAX cannot be passed through compress's uLong arguments.
    if (!data || length == 0 || length > ULONG_MAX)
        return false;
    try {
        uLongf size = compressBound(static_cast<uLong>(length));
        out.resize(size);
        if (compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data),
                     static_cast<uLong>(length)) != Z_OK)
            return false;
        // compressBound gives a worst case; this shrinks out to the bytes actually written.
        out.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ZlibUncompress(const char* data, std::size_t length, std::string& out)
{
    // avail_in is a uInt, so longer input is refused rather than truncated.
    if (!data || length == 0 || length > UINT_MAX)
        return false;
    // The chunk grows with the input; it never needs to exceed the output cap.
    std::size_t chunk = length <= 0xFFFFF ? 0x100000 : length < 0x800000 ? 0x800000 : 0x1000000;
    chunk = std::min(chunk, kMaxInflated);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    bool ok = false;
    try {
        std::vector<unsigned char> buffer(chunk);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = static_cast<uInt>(length);
        std::size_t produced = 0;
        for (;;) {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            const int result = inflate(&stream, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END)
                break;
            const std::size_t got = buffer.size() - stream.avail_out;
            produced += got;
            // The count is checked before appending, so out never gains bytes beyond the cap; on
            // any failure, out keeps what earlier rounds appended.
            if (produced > kMaxInflated)
                break;
            out.append(reinterpret_cast<const char*>(buffer.data()), got);
            if (result == Z_STREAM_END) {
                ok = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Runs on every path that passed inflateInit.
    inflateEnd(&stream);
    return ok;
}

}  // namespace risk
}  // namespace kuno
