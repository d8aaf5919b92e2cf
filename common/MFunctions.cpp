/*
 * Gathers free helpers over 8-bit strings: GBK conversion through one cached Qt codec, the
 * executable's path, file copy, directory listing with star-wildcard filters, local-time
 * formatting, date arithmetic, and string edits done in place or on copies. The
 * anonymous-namespace helpers carry the shared steps. localTime and formatParts back every
 * formatting call. midnight turns parsed tm fields into a time_t for the offset and difference
 * functions. shiftLetters backs toUpper and toLower. listFiles relies on split and wildcardMatch,
 * which in turn uses toUpper and split; beyond the codec pointer no state is shared.
 */
#include "MFunctions.h"

#include <QCryptographicHash>
#include <QTextCodec>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

QTextCodec* gbkCodec()
{
    // Looked up on the first call only; the function-local static makes every later call reuse the
    // same codec pointer.
    static QTextCodec* const codec = QTextCodec::codecForName("GBK");
    return codec;
}

bool isBlank(unsigned char c)
{
    // Bytes of 0x80 and above belong to multi-byte characters, never white space.
    return c < 0x80 && std::isspace(c);
}

std::tm localTime(std::time_t when)
{
    std::tm parts{};
    // localtime_r fills the caller's struct instead of a shared static buffer, so concurrent
    // callers do not overwrite each other's result.
    localtime_r(&when, &parts);
    return parts;
}

std::string formatParts(const std::tm& parts, const char* format)
{
    // An empty format would make strftime return 0 on every try, so it returns at once instead of
    // growing the buffer six times.
    if (!*format)
        return {};
    // strftime reports 0 both for "too small" and for an empty result; grow
    // the buffer a few times before taking the result as empty.
    std::string out(256, '\0');
    // The sizes tried are 256, 1024, 4096, 16384, 65536 and 262144 bytes.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const std::size_t n = std::strftime(out.data(), out.size(), format, &parts);
        if (n > 0) {
            // strftime wrote n characters plus a terminator; resizing drops the unused zero bytes.
            out.resize(n);
            return out;
        }
        out.resize(out.size() * 4);
    }
    return {};
}

std::string shiftLetters(const std::string& text, char from, char to, int shift)
{
    std::string out = text;
    for (char& c : out) {
        // Bytes at or above 0x80 are either negative or above 'z', so they never fall in the ASCII
        // letter range and are left unchanged.
        if (c >= from && c <= to)
            c = char(c + shift);
    }
    return out;
}

std::time_t midnight(const std::tm& date)
{
    std::tm parts = date;
    // -1 makes mktime work out from the time zone rules whether daylight saving time applies to
    // these fields; mktime also normalises out-of-range fields.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

} // namespace

QByteArray toGbk(const QString& text)
{
    return gbkCodec()->fromUnicode(text);
}

QString fromGbk(const QByteArray& bytes)
{
    return gbkCodec()->toUnicode(bytes);
}

std::string exePath()
{
    std::error_code error;
    // On failure the error code is set and the path is empty instead of an exception being thrown.
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string exeDir()
{
    const std::string path = exePath();
    const auto slash = path.rfind('/');
    // The trailing slash is kept, so "/a/b/prog" gives "/a/b/" and a name can be appended
    // directly. A path with no slash, including the empty one from a failed lookup, gives an empty
    // string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void toSlashes(char* text)
{
    // A null pointer ends the loop at once; the text is edited in place.
    for (; text && *text; ++text) {
        if (*text == '\\')
            *text = '/';
    }
}

int copyFile(const char* source, const char* destination)
{
    // A null name becomes an empty one, which fails to open and takes the -1 path.
    std::ifstream in(source ? source : "", std::ios::binary);
    if (!in) {
        std::puts("Source file open failure.");
        return -1;
    }
    std::ofstream out(destination ? destination : "", std::ios::binary | std::ios::trunc);
    if (!out) {
        std::puts("Destination file open failure.");
        return -1;
    }
    // Streams the whole source into the destination; 0 is returned only if the output stream is
    // still good afterwards.
    out << in.rdbuf();
    return out ? 0 : -1;
}

bool wildcardMatch(const char* wildcard, const char* pattern, const std::string& name)
{
    if (!wildcard || !pattern)
        return false;
    const std::string upper = toUpper(name);
    // Matching is case-insensitive, and base is the upper-cased name up to its first dot, so
    // "A.B.TXT" has base "A".
    const std::string base = upper.substr(0, upper.find('.'));
    const std::string pat = toUpper(pattern);
    const char star = *wildcard;
    // With no wildcard character in the pattern, the pattern must equal the base exactly: "readme"
    // matches "README.md" but not "README2.md".
    if (!star || pat.find(star) == std::string::npos)
        return pat == base;

    std::vector<std::string> pieces;
    const char delimiter[2] = {star, '\0'};
    // A pattern made only of wildcard characters leaves no pieces and matches every name.
    if (!split(pat.c_str(), delimiter, pieces))
        return true;

    const bool leadingStar = pat.front() == star;
    const bool trailingStar = pat.back() == star;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        const bool first = i == 0;
        const bool last = i + 1 == pieces.size();
        // When the pattern does not start with the wildcard, the first piece must be a prefix of
        // the whole upper-cased name.
        if (first && !leadingStar) {
            if (upper.compare(0, piece.size(), piece) != 0)
                return false;
            pos = piece.size();
        } else if (!first && last && !trailingStar) {
            if (base.size() < piece.size()
                || base.compare(base.size() - piece.size(), piece.size(), piece) != 0)
                return false;
        } else {
            // Other pieces are searched in order from the end of the previous match. A
            // single-piece pattern such as "*LOG" lands here and only needs the piece somewhere in
            // the name, extension included.
            const auto found = upper.find(piece, pos);
            if (found == std::string::npos)
                return false;
            pos = found + piece.size();
        }
    }
    return true;
}

bool listFiles(std::vector<std::string>& names, const char* folder, const char* patterns,
               const char* extension)
{
    std::error_code error;
    // The error_code overload reports an unreadable folder through error instead of throwing; a
    // null folder becomes the empty path.
    std::filesystem::directory_iterator it(folder ? folder : "", error);
    if (error)
        return false;
    std::vector<std::string> entries;
    // increment(error) is used instead of ++, so a failure mid-listing stops the loop and keeps
    // the names read so far.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        entries.push_back(it->path().filename().string());
    }
    // Sorting makes the result order lexicographic by byte, whatever order the directory yields.
    std::sort(entries.begin(), entries.end());

    std::vector<std::string> wanted;
    // Patterns are comma-separated, e.g. "a*,b*"; when none are given, every entry passes the
    // pattern test.
    if (patterns && *patterns)
        split(patterns, ",", wanted);
    for (const std::string& entry : entries) {
        // The extension test is a plain substring search anywhere in the name and runs before the
        // patterns.
        if (extension && entry.find(extension) == std::string::npos)
            continue;
        const bool matches = wanted.empty()
            || std::any_of(wanted.begin(), wanted.end(), [&](const std::string& p) {
                   return wildcardMatch("*", p.c_str(), entry);
               });
        if (matches)
            names.push_back(entry);
    }
    // True whenever the folder opened, even if nothing matched; matches are appended to names,
    // which is not cleared first.
    return true;
}

std::string formatNow(const char* format)
{
    return formatTime(std::time(nullptr), format ? format : "%Y%m%d");
}

std::string formatTime(std::time_t when, const char* format)
{
    return formatParts(localTime(when), format ? format : "%Y%m%d %H:%M:%S");
}

std::string formatFromNow(int seconds, const char* format)
{
    // A negative seconds value formats a moment in the past.
    return formatTime(std::time(nullptr) + seconds, format ? format : "%Y%m%d");
}

std::string formatDateOffset(int seconds, const char* date, const char* format)
{
    std::time_t start = std::time(nullptr);
    // With a date, the start is the local start of that day, since parseDate leaves hour, minute
    // and second at zero. An unparsable date gives an empty string, not an offset from now.
    if (date) {
        std::tm parts{};
        if (!parseDate(parts, date))
            return {};
        start = midnight(parts);
    }
    return formatTime(start + seconds, format ? format : "%Y%m%d");
}

bool parseDate(std::tm& out, const char* text)
{
    // Only the length is checked. Characters past the eighth are ignored, and atoi turns
    // non-digits into 0 without failing.
    if (!text || std::strlen(text) < 8)
        return false;
    const auto number = [text](int from, int count) {
        return std::atoi(std::string(text + from, count).c_str());
    };
    out = std::tm{};
    // tm counts years from 1900 and months from 0, hence the two subtractions; the wider reset
    // leaves the time of day at zero.
    out.tm_year = number(0, 4) - 1900;
    out.tm_mon = number(4, 2) - 1;
    out.tm_mday = number(6, 2);
    return true;
}

bool daysBetween(double& result, const char* date1, const char* date2)
{
    std::tm first{};
    std::tm second{};
    if (!parseDate(first, date1) || !parseDate(second, date2))
        return false;
    // Positive when date1 is later. A span crossing a daylight-saving change is not a whole number
    // of 86400-second days, so it comes out as a fraction such as 23/24.
    result = std::difftime(midnight(first), midnight(second)) / 86400.0;
    return true;
}

bool secondsBetween(double& result, const char* date1, const char* time1, const char* date2,
                    const char* time2)
{
    std::tm moments[2]{};
    const char* dates[2] = {date1, date2};
    const char* times[2] = {time1, time2};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> fields;
        // Each time must split on ':' into exactly three fields such as "08:05:09"; "8:5" or
        // "8:5:9:1" fail the whole call.
        if (!parseDate(moments[i], dates[i]) || !split(times[i], ":", fields) || fields.size() != 3)
            return false;
        moments[i].tm_hour = std::atoi(fields[0].c_str());
        moments[i].tm_min = std::atoi(fields[1].c_str());
        moments[i].tm_sec = std::atoi(fields[2].c_str());
    }
    // Here midnight converts the full date and time fields; the result is the first moment minus
    // the second, in seconds.
    result = std::difftime(midnight(moments[0]), midnight(moments[1]));
    return true;
}

// Only ASCII letters change: bytes of multi-byte characters stay as they are.
std::string toUpper(const std::string& text)
{
    return shiftLetters(text, 'a', 'z', 'A' - 'a');
}

std::string toLower(const std::string& text)
{
    return shiftLetters(text, 'A', 'Z', 'a' - 'A');
}

bool split(const char* text, const char* delimiters, std::vector<std::string>& pieces)
{
    pieces.clear();
    if (!text)
        return false;
    const std::string source(text);
    const std::string cut(delimiters ? delimiters : "");
    std::size_t start = 0;
    while (start <= source.size()) {
        // With no delimiters the whole text becomes one piece, unless it is empty.
        const std::size_t end = cut.empty() ? std::string::npos : source.find_first_of(cut, start);
        const std::size_t stop = end == std::string::npos ? source.size() : end;
        // Empty pieces are skipped, so "a,,b" split on "," gives "a" and "b", and leading or
        // trailing delimiters add nothing.
        if (stop > start)
            pieces.push_back(source.substr(start, stop - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // False for null text and for text that is empty or made only of delimiters.
    return !pieces.empty();
}

char* normalizeSpaces(char* text)
{
    if (!text)
        return nullptr;
    char* out = text;
    bool pendingBlank = false;
    // Rewrites in place with out never ahead of in. Inner runs of blanks become one space, and
    // trailing blanks vanish because a pending space is written only before a following non-blank.
    for (const char* in = text; *in; ++in) {
        if (isBlank(static_cast<unsigned char>(*in))) {
            // No space is pending while nothing has been written yet, which drops leading blanks.
            pendingBlank = out != text;
            continue;
        }
        if (pendingBlank)
            *out++ = ' ';
        pendingBlank = false;
        *out++ = *in;
    }
    *out = '\0';
    return text;
}

int trimChars(const char* source, std::string& destination, const char* set)
{
    if (!source) {
        std::printf("\nit is null string");
        return -1;
    }
    const std::string chars(set ? set : "");
    const std::string text(source);
    const std::size_t begin = text.find_first_not_of(chars);
    // Text made only of set characters gives an empty result and still returns 0.
    if (begin == std::string::npos) {
        destination.clear();
        return 0;
    }
    // Newlines are also trimmed from the end even when '\n' is not in the set: "xab\n" with set
    // "x" gives "ab".
    const std::size_t end = text.find_last_not_of(chars + "\n");
    destination = end == std::string::npos || end < begin ? std::string()
                                                           : text.substr(begin, end - begin + 1);
    return 0;
}

bool isSignedDigits(const std::string& text)
{
    // Only the characters are checked, not their order: an empty string and "1-2+" both pass.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-';
    });
}

std::string& trim(std::string& text)
{
    // The end is trimmed first so the front scan stops at end; an all-blank string ends with begin
    // equal to end and becomes empty.
    std::size_t end = text.size();
    while (end > 0 && isBlank(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::size_t begin = 0;
    while (begin < end && isBlank(static_cast<unsigned char>(text[begin])))
        ++begin;
    text = text.substr(begin, end - begin);
    return text;
}

std::string trimmed(const std::string& text)
{
    // Works on a copy so the argument is left untouched.
    std::string copy = text;
    return trim(copy);
}

void replaceAll(std::string& text, const std::string& what, const std::string& by)
{
    // An empty search text would never advance.
    if (what.empty())
        return;
    // Searching resumes after the inserted text, so replacing "a" by "aa" does not match the new
    // text again and the loop ends.
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + by.size()))
        text.replace(pos, what.size(), by);
}

std::string spaces(unsigned from, unsigned to)
{
    // spaces(3, 7) gives four spaces; when from is at or past to the result is empty, so the
    // unsigned subtraction never wraps.
    return from < to ? std::string(to - from, ' ') : std::string();
}

std::string md5Hex(const std::string& data)
{
    // fromRawData wraps the std::string bytes without copying; they are hashed before this call
    // returns.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(data.data(), int(data.size())), QCryptographicHash::Md5);
    // toHex gives 32 lowercase hexadecimal characters for the 16-byte digest.
    return digest.toHex().toStdString();
}

std::wstring localToWide(const std::string& text)
{
    return fromGbk(QByteArray::fromStdString(text)).toStdWString();
}

std::string wideToLocal(const std::wstring& text)
{
    return toGbk(QString::fromStdWString(text)).toStdString();
}

std::wstring utf8ToWide(const std::string& text)
{
    return QString::fromStdString(text).toStdWString();
}

std::string wideToUtf8(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

std::string localToUtf8(const char* text)
{
    // A null pointer yields an empty string instead of a conversion.
    return text ? fromGbk(QByteArray(text)).toStdString() : std::string();
}

std::string utf8ToLocal(const char* text)
{
    return text ? toGbk(QString::fromUtf8(text)).toStdString() : std::string();
}
