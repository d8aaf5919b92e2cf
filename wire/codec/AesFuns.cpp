/*
 * Runs OpenSSL AES-256-CBC in a single pass for either direction. The two wrappers only bound the
 * input size so that every length fits OpenSSL's int counts.
 */
#include "AesFuns.h"

#include "CWireSettings.h"

#include <memory>
#include <openssl/evp.h>

namespace kuno {
namespace risk {

namespace {
const std::size_t kKeyBytes = 32;
const std::size_t kIVBytes = 16;
const std::size_t kBlock = 16;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

bool RunCipher(bool encrypt, const std::string& data, const std::string& key, const std::string& ivIn,
               std::string& out)
{
    const std::string& iv = ivIn.empty() ? CWireSettings::Instance().m_AesIV : ivIn;
    // Longer keys and vectors are accepted, since only their first 32 and 16 bytes are read;
    // shorter ones fail here.
    if (key.size() < kKeyBytes || iv.size() < kIVBytes)
        return false;
    // Ciphertext must be whole blocks, so a 20-byte input fails here, before OpenSSL sees it.
    if (!encrypt && (data.empty() || data.size() % kBlock != 0))
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return false;
    // Encryption adds 1 to 16 bytes of padding, so 20 bytes become 32 and 32 become 48; decryption
    // only shrinks.
    std::string result(data.size() + kBlock, '\0');
    int written = 0;
    int tail = 0;
    auto* buffer = reinterpret_cast<unsigned char*>(&result[0]);
    if (EVP_CipherUpdate(ctx.get(), buffer, &written, reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) != 1)
        return false;
    // On encryption this writes the padded last block. On decryption it checks and strips the
    // padding, and fails when the padding is wrong.
    if (EVP_CipherFinal_ex(ctx.get(), buffer + written, &tail) != 1)
        return false;
    result.resize(static_cast<std::size_t>(written + tail));
    // out changes only on success, so a failed call leaves the caller's string untouched.
    out.swap(result);
    return true;
}
}  // namespace

bool AesEncrypt(const std::string& data, const std::string& key, std::string& out, const std::string& iv)
{
    // data.size() plus one block must stay within int, for both the buffer size and OpenSSL's
    // counts.
    if (data.size() > static_cast<std::size_t>(INT32_MAX) - kBlock)
        return false;
    return RunCipher(true, data, key, iv, out);
}

bool AesDecrypt(const std::string& data, const std::string& key, std::string& out, const std::string& iv)
{
    if (data.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    return RunCipher(false, data, key, iv, out);
}

}  // namespace risk
}  // namespace kuno
