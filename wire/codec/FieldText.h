#pragma once
// Text in the fixed character fields of the raw records: the one bounded copy
// into a field and the bounded length of what a field holds. A field of N
// bytes holds at most N-1 bytes of text and always ends with a zero byte.

#include <cstddef>
#include <cstring>
#include <string>

namespace kuno {
namespace risk {

enum class FieldUse {
    Identifier,  // names something (account, instrument, broker, user): never cut
    Display,     // shown only, or a login block: may be cut
};

enum class FieldFit { Whole, Cut, Refused };

// Bytes of the GBK (GB18030) character that starts at text[at], given that
// `left` bytes remain.
inline std::size_t GbkCharLength(const char* text, std::size_t at, std::size_t left)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x81 || lead > 0xFE || left < 2)
        return 1;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second >= 0x30 && second <= 0x39)
        return left >= 4 ? 4 : left;
    return 2;
}

// Copies `length` bytes of text into a field of `size` bytes and zeroes the
// rest. An identifier that does not fit, or holds a zero byte, is refused and
// leaves the field all zero: a cut account id can name another account.
// Display text is cut after the last whole character that fits.
inline FieldFit CopyToField(char* field, std::size_t size, const char* text, std::size_t length, FieldUse use)
{
    if (size == 0)
        return length == 0 ? FieldFit::Whole : FieldFit::Refused;
    std::memset(field, 0, size);
    const void* zero = length ? std::memchr(text, '\0', length) : nullptr;
    const bool fits = length < size && zero == nullptr;
    if (fits) {
        if (length)
            std::memcpy(field, text, length);
        return FieldFit::Whole;
    }
    if (use == FieldUse::Identifier)
        return FieldFit::Refused;
    const std::size_t room = size - 1;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < length && text[at] != '\0';) {
        const std::size_t step = GbkCharLength(text, at, length - at);
        if (at + step > room)
            break;
        at += step;
        kept = at;
    }
    std::memcpy(field, text, kept);
    return FieldFit::Cut;
}

template <std::size_t N>
FieldFit CopyToField(char (&field)[N], const std::string& text, FieldUse use)
{
    return CopyToField(field, N, text.data(), text.size(), use);
}

// Length of the text a field holds: up to its first zero byte, never past its
// end (a record from a peer need not be terminated).
inline std::size_t FieldLength(const char* field, std::size_t size)
{
    const void* zero = std::memchr(field, '\0', size);
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size;
}

template <std::size_t N>
std::string FieldString(const char (&field)[N])
{
    return std::string(field, FieldLength(field, N));
}

}  // namespace risk
}  // namespace kuno
