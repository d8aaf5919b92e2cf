#pragma once
// Texts of the test servers' scenarios are UTF-8; on the wire they are GBK.

#include <algorithm>
#include <cerrno>
#include <string>

#include <iconv.h>

// False when the text has a character GBK cannot carry.
inline bool Utf8ToGbk(const std::string& utf8, std::string& gbk)
{
    gbk.clear();
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        gbk = utf8;
        return true;
    }
    const iconv_t converter = ::iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    bool ok = true;
    while (inLeft > 0 && ok) {
        char buffer[1024];
        char* out = buffer;
        size_t outLeft = sizeof(buffer);
        ok = ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) || errno == E2BIG;
        gbk.append(buffer, static_cast<size_t>(out - buffer));
    }
    ::iconv_close(converter);
    return ok;
}
