#pragma once
// AES-256-CBC with PKCS#7 padding over OpenSSL's EVP interface. The key is the
// first 32 bytes of key, the vector the first 16 of iv (the protocol's setting
// when left empty). Both report failure instead of ending the process.

#include <string>

namespace kuno {
namespace risk {

bool AesEncrypt(const std::string& data, const std::string& key, std::string& out,
                const std::string& iv = std::string());
bool AesDecrypt(const std::string& data, const std::string& key, std::string& out,
                const std::string& iv = std::string());

}  // namespace risk
}  // namespace kuno
