/*
 * Formats printf-style arguments into a std::string using a measure-then-write pair of vsnprintf
 * calls, and converts GBK bytes to UTF-8 through iconv in 1 KiB output slices.
 */
#include "StringFuns.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kuno {
namespace risk {

std::string FormatV(const char* format, va_list args)
{
    if (!format)
        return {};
    va_list measure;
    // vsnprintf consumes the list it reads, so the measuring pass gets a copy and args stays fresh
    // for the write.
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (needed > 0) {
        // Adds one extra byte for the terminator vsnprintf always writes; it is trimmed off
        // afterwards.
        text.resize(static_cast<std::size_t>(needed) + 1);
        if (std::vsnprintf(&text[0], text.size(), format, args) == needed)
            text.resize(static_cast<std::size_t>(needed));
        else
            text.clear();
    }
    return text;
}

std::string GbkToUtf8(const std::string& gbk)
{
    // All-ASCII input is already UTF-8, so iconv is skipped entirely.
    if (std::all_of(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return gbk;
    const iconv_t converter = ::iconv_open("UTF-8", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return gbk;
    std::string utf8;
    char* in = const_cast<char*>(gbk.data());
    size_t inLeft = gbk.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t done = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        // Output converted before a stop is kept even when iconv then fails.
        utf8.append(buffer, static_cast<size_t>(out - buffer));
        if (done != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a character cut off at the end.
        utf8 += "\xEF\xBF\xBD";
        // Skipping one byte lets conversion resume right after the bad byte.
        ++in;
        --inLeft;
    }
    ::iconv_close(converter);
    return utf8;
}

}  // namespace risk
}  // namespace kuno
