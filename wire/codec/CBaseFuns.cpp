/*
 * Implements the utility interface: module paths, string hashes with a table from hash back to
 * text, hex, Base64, MD5 and AES conversions, time stamps and a machine identifier. The identifier
 * joins the host name with a part read from the registry, or with a part made from a random UUID
 * and stored back. The host name and the identifier are cached under one mutex, the hash table
 * sits under a reader-writer lock, and the time text and UUID generator are kept per thread. The
 * process-wide registry is built first, then the utility object that uses it.
 */
#include "CBaseFuns.h"

#include "AesFuns.h"
#include "CRegistry.h"
#include "StringFuns.h"

#include <boost/make_shared.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <link.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace kuno {
namespace risk {

namespace {
const char* const kSystemIDKey = "SOFTWARE\\Dorvik\\Garwen\\ZEPT_Transfer";
const char* const kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Asks for the identifier's key to be created before the utility object reads or writes the
// identifier.
boost::shared_ptr<CRegistry> MakeRegistry()
{
    auto registry = boost::make_shared<CRegistry>(CRegistry::DefaultRoot());
    registry->CreateVolatileKey(kSystemIDKey);
    return registry;
}

// Returns everything after the last slash, or the whole path when there is none:
// "/usr/lib/libx.so" gives "libx.so".
std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct ModuleSearch {
    std::string name;
    std::string found;
};

// Callback for dl_iterate_phdr: returning 1 stops the walk at the first match, and 0 goes on. A
// module matches by full path or by file name, so "libx.so" finds "/opt/lib/libx.so". Entries with
// a null or empty name are skipped.
int FindModule(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    if (info->dlpi_name && *info->dlpi_name) {
        const std::string path = info->dlpi_name;
        if (path == search->name || BaseName(path) == search->name) {
            search->found = path;
            return 1;
        }
    }
    return 0;
}

// readlink adds no terminating zero, so the string is built from the returned length. A failure
// (-1) or zero bytes read gives an empty path.
std::string ExecutablePath()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Returns the index of c in the Base64 alphabet, or -1 for anything else, including the '='
// padding.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Returns the value of one hex digit in either case, or -1 when c is not a hex digit.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

CBaseFuns::CBaseFuns(boost::shared_ptr<CRegistry> registry) : m_Registry(std::move(registry)) {}

CBaseFuns::~CBaseFuns() = default;

// Searches the loaded objects for moduleName; an empty name skips the search. When nothing
// matches, the running executable's path is returned, so an unknown module reports the program
// itself.
std::string CBaseFuns::GetModulePath(const std::string& moduleName)
{
    ModuleSearch search{moduleName, {}};
    if (!moduleName.empty())
        ::dl_iterate_phdr(&FindModule, &search);
    return search.found.empty() ? ExecutablePath() : search.found;
}

// Cuts the path at its last slash, so "/opt/app/bin/prog" gives "/opt/app/bin". A path without a
// slash, such as the empty one returned when the executable path cannot be read, comes back whole.
std::string CBaseFuns::GetModuleFolder(const std::string& moduleName)
{
    const std::string path = GetModulePath(moduleName);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// Returns the MD5 of a fresh random UUID's text form, which is 32 lowercase hex digits, or empty
// if the digest fails.
std::string CBaseFuns::NewUniqueId()
{
    // The generator is not thread-safe; one per thread.
    thread_local boost::uuids::random_generator generator;
    return GetMD5(boost::uuids::to_string(generator()));
}

// Multiplicative hash: h = h*131 + c over every character, wrapping modulo 2^32, then the top bit
// is cleared so the result fits a non-negative int. Characters are sign-extended, so bytes of 0x80
// and above add negative amounts. For example, "ab" gives 97*131 + 98 = 12805.
unsigned int CBaseFuns::HashOf(const std::string& text)
{
    std::uint32_t h = 0;
    for (char c : text)
        h = h * 131u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h & 0x7FFFFFFFu;
}

// Records text under its hash so GetStringByHashCode can map back. When two texts share a code,
// the latest call's text replaces the earlier one.
unsigned int CBaseFuns::GetStringHashCode(const std::string& text)
{
    const unsigned int code = HashOf(text);
    {
        // Type names are hashed for every frame: skip the store when it would change nothing.
        std::shared_lock<std::shared_mutex> lock(m_HashMutex);
        const auto it = m_HashStringMap.find(code);
        if (it != m_HashStringMap.end() && it->second == text)
            return code;
    }
    // Another thread may have stored the same pair between the two locks; the assignment is then
    // merely repeated.
    std::unique_lock<std::shared_mutex> lock(m_HashMutex);
    m_HashStringMap[code] = text;
    return code;
}

// Returns the last text recorded under code, or empty when none was, so an empty result cannot
// tell an unknown code from a recorded empty text.
std::string CBaseFuns::GetStringByHashCode(unsigned int code)
{
    std::shared_lock<std::shared_mutex> lock(m_HashMutex);
    const auto it = m_HashStringMap.find(code);
    return it == m_HashStringMap.end() ? std::string() : it->second;
}

// Writes two digits per byte, high nibble first: byte 0xA5 gives "a5", or "A5" with upper set.
// Bytes are read unsigned, so values above 0x7F index the digit table correctly.
std::string CBaseFuns::BytesToHex(const std::string& bytes, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    return hex;
}

// Inverse of BytesToHex, accepting either case. An odd length or any non-hex character gives an
// empty result, exactly as empty input does.
std::string CBaseFuns::HexToBytes(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        return {};
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<char>((high << 4) | low));
    }
    return bytes;
}

std::string CBaseFuns::FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

// EVP_Digest reports the digest size in length, which trims the larger buffer to MD5's 16 bytes,
// giving 32 hex characters. A failure gives an empty string.
std::string CBaseFuns::GetMD5(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return {};
    return BytesToHex(std::string(reinterpret_cast<const char*>(digest), length), false);
}

// Uses the protocol's default vector. Any failure, such as a key shorter than 32 bytes, gives an
// empty string.
std::string CBaseFuns::EncodeAES(const std::string& data, const std::string& key)
{
    std::string out;
    return AesEncrypt(data, key, out) ? out : std::string();
}

// A failure, such as a length that is not a multiple of 16 or bad padding, gives an empty string,
// the same as a plaintext that is itself empty.
std::string CBaseFuns::DecodeAES(const std::string& data, const std::string& key)
{
    std::string out;
    return AesDecrypt(data, key, out) ? out : std::string();
}

// Local time as "YYYYMMDDTHHMMSS", then "." and six microsecond digits. A reading of 123456789 ns
// appends ".123456", while a reading that falls exactly on a second gets no fraction.
std::string CBaseFuns::GetCurrentDateTime()
{
    // Every frame is stamped; the local-time conversion is done once per second.
    struct SecondCache {
        std::time_t second = -1;
        char text[16] = {};
    };
    thread_local SecondCache cache;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Only a new second reruns localtime_r and strftime. The 15-character text plus its terminator
    // exactly fills the 16-byte array.
    if (now.tv_sec != cache.second) {
        std::tm local{};
        ::localtime_r(&now.tv_sec, &local);
        std::strftime(cache.text, sizeof(cache.text), "%Y%m%dT%H%M%S", &local);
        cache.second = now.tv_sec;
    }
    long micros = now.tv_nsec / 1000;
    std::string text(cache.text);
    if (micros == 0)
        return text;
    // digits[0] holds the '.' and the rest is filled from the right, so leading zeros are kept:
    // 4200 microseconds gives ".004200".
    char digits[7] = {'.'};
    for (int i = 6; i > 0; --i, micros /= 10)
        digits[i] = static_cast<char>('0' + micros % 10);
    // Appends exactly 7 characters; the array has no terminator and needs none here.
    text.append(digits, sizeof(digits));
    return text;
}

int CBaseFuns::GetProcessId()
{
    return static_cast<int>(::getpid());
}

std::string CBaseFuns::GetHostName()
{
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    return HostNameLocked();
}

// Calls gethostname only while the cache is empty, and a failed call leaves it empty so the next
// call tries again. The buffer is zeroed and one byte is held back, so strnlen always finds an
// end.
std::string CBaseFuns::HostNameLocked()
{
    if (m_HostName.empty()) {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof(buffer) - 1) == 0)
            m_HostName.assign(buffer, ::strnlen(buffer, sizeof(buffer)));
    }
    return m_HostName;
}

// Double-checked: once the flag is set, callers return without taking the mutex. The release store
// after writing m_SystemID pairs with the acquire load, so readers see the complete text. The
// result is "<host>-<part>".
std::string CBaseFuns::GetSystemID()
{
    if (m_SystemIDReady.load(std::memory_order_acquire))
        return m_SystemID;  // written once, before the flag
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    if (m_SystemID.empty()) {
        std::string part = m_Registry ? m_Registry->ReadSystemID() : std::string();
        // With no stored part, a new one is made from the hash of a new unique id and, when a
        // registry exists, written back so later processes reuse it.
        if (part.empty()) {
            part = std::to_string(GetStringHashCode(NewUniqueId()));
            if (m_Registry)
                m_Registry->WriteSystemID(part);  // without a store, a new one per process
        }
        // m_CacheMutex is already held here, and GetHostName would lock the same non-recursive
        // mutex again.
        m_SystemID = HostNameLocked() + "-" + part;
        m_SystemIDReady.store(true, std::memory_order_release);
    }
    return m_SystemID;
}

// Base64 with '=' padding: 4 characters per started group of 3 bytes, and it always succeeds. A
// lone last byte 'M' gives "TQ==", and two last bytes give three characters and one '='.
bool CBaseFuns::Base64Encode(const std::string& in, std::string& out)
{
    std::string text;
    text.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full 3-byte group becomes a 24-bit value, split into four 6-bit indices.
    for (; i + 3 <= in.size(); i += 3) {
        const std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) |
                                (static_cast<unsigned char>(in[i + 1]) << 8) | static_cast<unsigned char>(in[i + 2]);
        text.push_back(kBase64Alphabet[(v >> 18) & 63]);
        text.push_back(kBase64Alphabet[(v >> 12) & 63]);
        text.push_back(kBase64Alphabet[(v >> 6) & 63]);
        text.push_back(kBase64Alphabet[v & 63]);
    }
    const std::size_t rest = in.size() - i;
    if (rest > 0) {
        std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(in[i + 1]) << 8;
        text.push_back(kBase64Alphabet[(v >> 18) & 63]);
        text.push_back(kBase64Alphabet[(v >> 12) & 63]);
        text.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
        text.push_back('=');
    }
    out.swap(text);
    return true;
}

// Decodes up to the first character outside the alphabet, so padding and everything after it are
// ignored, and whitespace ends the input early. It returns true even for malformed text.
bool CBaseFuns::Base64Decode(const std::string& in, std::string& out)
{
    std::string bytes;
    std::uint32_t group = 0;
    int count = 0;
    for (char c : in) {
        const int v = Base64Value(c);
        if (v < 0)
            break;  // "=" or a foreign character ends the input
        group = (group << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
            bytes.push_back(static_cast<char>(group & 0xFF));
            group = 0;
            count = 0;
        }
    }
    // Leftover characters carry 12 or 18 bits: two give one byte (the top 8 of 12) and three give
    // two bytes (the top 16 of 18). A single leftover character is dropped.
    if (count == 2) {
        bytes.push_back(static_cast<char>((group >> 4) & 0xFF));
    } else if (count == 3) {
        bytes.push_back(static_cast<char>((group >> 10) & 0xFF));
        bytes.push_back(static_cast<char>((group >> 2) & 0xFF));
    }
    out.swap(bytes);
    return true;
}

}  // namespace risk
}  // namespace kuno

// The one registry key of the process, and the utility object that keeps the
// machine identifier in it.
boost::shared_ptr<kuno::risk::CRegistry> g_PRegistry = kuno::risk::MakeRegistry();
// Defined after g_PRegistry in the same file, so it is built after the registry and receives it
// ready.
boost::shared_ptr<kuno::risk::IBaseFuns> g_PIBaseFuns = boost::make_shared<kuno::risk::CBaseFuns>(g_PRegistry);
