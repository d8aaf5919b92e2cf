#pragma once
// printf-style formatting into a string, shared by the utility object and the
// library's log.

#include <cstdarg>
#include <string>

namespace kuno {
namespace risk {

// The formatted text; empty for a null format or a formatting error.
std::string FormatV(const char* format, va_list args);

}  // namespace risk
}  // namespace kuno
