#pragma once
// Parsing and serialising of wire messages the way the protocol expects: a
// 64 MiB limit on the input of one parse, and serialising that does not check
// required fields (the codecs always set every field).

#include <google/protobuf/message.h>
#include <string>

namespace kuno {
namespace risk {

const std::size_t kMaxParseBytes = 64u << 20;

// False for oversize or malformed input, input not consumed entirely, or a
// required field missing. Quiet: bad input from the network is no log event.
inline bool ParseBody(google::protobuf::Message& message, const std::string& bytes)
{
    return bytes.size() <= kMaxParseBytes && message.ParsePartialFromString(bytes) && message.IsInitialized();
}

inline bool SerializeBody(const google::protobuf::Message& message, std::string& out)
{
    return message.SerializePartialToString(&out);
}

}  // namespace risk
}  // namespace kuno
