#pragma once
// General-purpose operations shared by tollen_wire and tollen_link, reached
// through g_PIBaseFuns. Texts are 8-bit byte strings.

#include <boost/shared_ptr.hpp>
#include <string>

namespace kuno {
namespace risk {

class IBaseFuns {
public:
    virtual std::string GetModuleFolder(const std::string& moduleName) = 0;
    virtual std::string GetModulePath(const std::string& moduleName) = 0;
    // 32 lowercase hexadecimal characters.
    virtual std::string NewUniqueId() = 0;
    // 31-bit code of a text; every request and body type code is one.
    virtual unsigned int GetStringHashCode(const std::string& text) = 0;
    // The text last hashed to code, or empty.
    virtual std::string GetStringByHashCode(unsigned int code) = 0;
    virtual std::string BytesToHex(const std::string& bytes, bool upper) = 0;
    // Empty for an odd length or a character that is no hexadecimal digit.
    virtual std::string HexToBytes(const std::string& hex) = 0;
    virtual std::string FormatString(const char* format, ...)
        __attribute__((format(printf, 2, 3))) = 0;
    // MD5 digest as 32 lowercase hexadecimal characters.
    virtual std::string GetMD5(const std::string& bytes) = 0;
    // AES-256-CBC; empty on failure.
    virtual std::string EncodeAES(const std::string& data, const std::string& key) = 0;
    virtual std::string DecodeAES(const std::string& data, const std::string& key) = 0;
    // Local time "YYYYMMDDTHHMMSS", with ".uuuuuu" when the microseconds are not 0.
    virtual std::string GetCurrentDateTime() = 0;
    virtual int GetProcessId() = 0;
    // Host name, a hyphen and this machine's identifier.
    virtual std::string GetSystemID() = 0;
    virtual bool Base64Encode(const std::string& in, std::string& out) = 0;
    virtual bool Base64Decode(const std::string& in, std::string& out) = 0;
    virtual std::string GetHostName() = 0;

protected:
    ~IBaseFuns() = default;
};

}  // namespace risk
}  // namespace kuno

extern boost::shared_ptr<kuno::risk::IBaseFuns> g_PIBaseFuns;
