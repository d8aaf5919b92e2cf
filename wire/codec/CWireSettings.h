#pragma once
// Shared secrets and switches of the wire protocol. They used to be built in;
// they are now read once from "tollen_wire.ini" beside libtollen_wire.so (the
// program folder of the runnable tree), or from the file $TOLLEN_WIRE_INI names.
// Missing or unusable values keep the built-in defaults, which every peer of
// this protocol shares:
//
//   [Protocol]
//   Key=<32 or more bytes; the first 32 are the AES-256 key>
//   IV=<16 or more bytes; the first 16 are the AES initialisation vector>
//   AcceptUnsigned=0   ; 1 accepts received frames whose Sign is empty

#include <string>

namespace kuno {
namespace risk {

class CWireSettings final {
public:
    static const char* const DefaultKey;
    static const char* const DefaultIVText;  // 17 digits; the vector is the first 16

    std::string m_ProtocolKey;
    std::string m_AesIV;  // exactly 16 bytes
    bool m_AcceptUnsigned = false;

    // The built-in values.
    CWireSettings();

    // Built-in values overridden by the file at path (a missing file changes nothing).
    static CWireSettings FromFile(const std::string& path);

    // The process-wide settings, read on first use.
    static const CWireSettings& Instance();
};

}  // namespace risk
}  // namespace kuno
