#include "StringFuns.h"

#include <cstdio>

namespace kuno {
namespace risk {

std::string FormatV(const char* format, va_list args)
{
    if (!format)
        return {};
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (needed > 0) {
        text.resize(static_cast<std::size_t>(needed) + 1);
        if (std::vsnprintf(&text[0], text.size(), format, args) == needed)
            text.resize(static_cast<std::size_t>(needed));
        else
            text.clear();
    }
    return text;
}

}  // namespace risk
}  // namespace kuno
