#pragma once
// printf-style formatting into a string, shared by the utility object and the
// library's log; GBK text (the wire's and the error table's) turned into UTF-8
// where people read it (logs, console).

#include <cstdarg>
#include <string>

namespace kuno {
namespace risk {

// The formatted text; empty for a null format or a formatting error.
std::string FormatV(const char* format, va_list args);

// The UTF-8 form of GBK bytes (plain ASCII is the same in both). A byte that
// starts no GBK character becomes U+FFFD, so a line is never lost to one bad
// byte.
std::string GbkToUtf8(const std::string& gbk);

}  // namespace risk
}  // namespace kuno
