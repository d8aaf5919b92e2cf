#pragma once
// zlib helpers of the frame codec.

#include <cstddef>
#include <string>

namespace kuno {
namespace risk {

// Largest inflated part accepted: the schema's own parse limit.
const std::size_t kMaxInflated = 64u << 20;

// out becomes the zlib stream of the data; false for no data or a zlib error.
bool ZlibCompress(const char* data, std::size_t length, std::string& out);
// Appends the inflated zlib stream to out; false for no data, a corrupt or
// truncated stream, or more than kMaxInflated bytes of output. Input after the
// end of the stream is ignored.
bool ZlibUncompress(const char* data, std::size_t length, std::string& out);

}  // namespace risk
}  // namespace kuno
