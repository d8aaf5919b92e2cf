/*
 * Tests for the free helpers in MFunctions: program paths, splitting, wildcard matching, folder
 * listing, date formatting and arithmetic, string trimming and replacing, MD5, GBK conversions and
 * file copying. Most checks are case tables, whose expected values are traced in the comments
 * below. Where a helper reports failure on stdout, the test captures stdout and compares the exact
 * message.
 */
#include "MFunctions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Joins pieces with "|" so that a whole vector can be compared as one string; an empty vector
// gives "".
std::string joined(const std::vector<std::string>& pieces)
{
    std::string out;
    for (const auto& p : pieces)
        out += (out.empty() ? "" : "|") + p;
    return out;
}

void touch(const std::string& path, const std::string& content = {})
{
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace

TEST(MFunctions, ProgramPathUsesForwardSlashesAndEndsTheFolderWithASlash)
{
    const std::string path = exePath();
    const std::string dir = exeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(path.compare(0, dir.size(), dir), 0);
    EXPECT_EQ(path.find('\\'), std::string::npos);

    char windowsPath[] = "C:\\app\\bin\\prog.exe";
    toSlashes(windowsPath);
    EXPECT_STREQ(windowsPath, "C:/app/bin/prog.exe");
    // Must return without touching memory for a null text.
    toSlashes(nullptr);
}

TEST(MFunctions, SplitCutsAtAnyDelimiterAndSkipsEmptyPieces)
{
    struct Case { const char* text; const char* delimiters; bool ok; const char* pieces; };
    const Case cases[] = {
        {"Tollen-20210413-02.log", "-.", true, "Tollen|20210413|02|log"},
        {"--a..b-", "-.", true, "a|b"},
        {"plain", "-", true, "plain"},
        {"---", "-", false, ""},
        {"", "-", false, ""},
        {nullptr, "-", false, ""},
    };
    for (const Case& c : cases) {
        // The expectations never contain "left over", so split empties the vector first. A text
        // with no piece gives false and an empty vector.
        std::vector<std::string> pieces{"left over"};
        EXPECT_EQ(split(c.text, c.delimiters, pieces), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(joined(pieces), c.pieces) << (c.text ? c.text : "null");
    }
}

TEST(MFunctions, WildcardMatchComparesCaseInsensitivelyAndEndsAgainstTheBase)
{
    struct Case { const char* pattern; const char* name; bool match; };
    const Case cases[] = {
        {"tollen-20210413*", "Tollen-20210413-01.log", true},
        {"tollen-20210413*", "Tollen-20210413.log", true},
        {"tollen-20210413*", "Tollen-20210412.log", false},
        {"tollen-*.log", "Tollen-20210413.log", false},   // ".log" is compared with the base
        {"Tollen-*", "Tollen-20210413.log", true},
        {"*0413", "Tollen-20210413.log", true},
        {"*0412", "Tollen-20210413.log", false},
        {"*2021*13*", "Tollen-20210413.log", true},
        {"*13*2021*", "Tollen-20210413.log", false},   // pieces in order
        {"***", "anything.at.all", true},
        {"tollen", "TOLLEN.log", true},                // no wildcard: equals the base
        {"tollen", "TOLLEN-1.log", false},
        {"a*z", "abc.z", false},
        {"a*c", "abc.z", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcardMatch("*", c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    EXPECT_FALSE(wildcardMatch("*", nullptr, "x"));
}

TEST(MFunctions, ListFilesSortsFiltersAndAppends)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    for (const char* name : {"Tollen-20210413.log", "Tollen-20210413-01.log", "Tollen-20210412.log",
                             "other-20210413.log", "Tollen-notes.txt", "tollen-lower.log"})
        touch(folder + "/" + name);

    // listFiles appends after existing entries, so "kept" stays first.
    std::vector<std::string> names{"kept"};
    ASSERT_TRUE(listFiles(names, folder.c_str(), "Tollen-*", ".log"));
    // Sorted bytewise: '-' sorts before '.', so "-01.log" comes before ".log", and lowercase
    // "tollen" comes after "Tollen". Patterns ignore case, so it still matches "Tollen-*".
    EXPECT_EQ(joined(names), "kept|Tollen-20210412.log|Tollen-20210413-01.log|Tollen-20210413.log|"
                             "tollen-lower.log");

    names.clear();
    // Patterns are comma-separated; "*notes" matches the base "Tollen-notes". A null extension
    // takes any extension.
    ASSERT_TRUE(listFiles(names, folder.c_str(), "other-*,*notes", nullptr));
    EXPECT_EQ(joined(names), "Tollen-notes.txt|other-20210413.log");

    names.clear();
    ASSERT_TRUE(listFiles(names, folder.c_str(), "", ".txt"));
    EXPECT_EQ(joined(names), "Tollen-notes.txt");

    EXPECT_FALSE(listFiles(names, (folder + "/missing").c_str(), nullptr, nullptr));
    // A missing folder gives false and leaves the vector as the previous call filled it.
    EXPECT_EQ(names.size(), 1u);
}

TEST(MFunctions, DatesAreFormattedAndComparedInLocalTime)
{
    // TZ=UTC is set for this test program.
    EXPECT_EQ(formatTime(1618272000), "20210413 00:00:00");
    EXPECT_EQ(formatTime(1618272000, "%Y-%m-%d"), "2021-04-13");
    // The default format gives an eight-character date such as 20210413.
    EXPECT_EQ(formatNow().size(), 8u);
    // Midnight of the 13th plus one day and one hour gives 01:00 on the 14th. A date too short to
    // parse gives "".
    EXPECT_EQ(formatDateOffset(86400 + 3600, "20210413", "%Y%m%d %H"), "20210414 01");
    EXPECT_EQ(formatDateOffset(0, "2021", nullptr), "");

    // A long format is formatted in full, never cut at a fixed buffer.
    const std::string longFormat(600, 'x');
    // 600 literal characters plus a four-digit year make 604.
    EXPECT_EQ(formatNow((longFormat + "%Y").c_str()).size(), 604u);

    std::tm parts{};
    ASSERT_TRUE(parseDate(parts, "20210413"));
    // struct tm counts years from 1900 (121 is 2021) and months from 0 (3 is April).
    EXPECT_EQ(parts.tm_year, 121);
    EXPECT_EQ(parts.tm_mon, 3);
    EXPECT_EQ(parts.tm_mday, 13);
    EXPECT_EQ(parts.tm_hour, 0);
    EXPECT_FALSE(parseDate(parts, "2021041"));
    EXPECT_FALSE(parseDate(parts, nullptr));

    double days = 0;
    ASSERT_TRUE(daysBetween(days, "20210413", "20210401"));
    // First date minus second: 13 April minus 1 April is 12 days.
    EXPECT_DOUBLE_EQ(days, 12.0);
    EXPECT_FALSE(daysBetween(days, "2021", "20210401"));

    double seconds = 0;
    ASSERT_TRUE(secondsBetween(seconds, "20210414", "00:00:10", "20210413", "23:59:50"));
    // 00:00:10 on the 14th minus 23:59:50 on the 13th is 20 seconds; a time without seconds is
    // rejected.
    EXPECT_DOUBLE_EQ(seconds, 20.0);
    EXPECT_FALSE(secondsBetween(seconds, "20210414", "00:00", "20210413", "23:59:50"));
}

TEST(MFunctions, StringHelpers)
{
    // Only ASCII letters change case; the GBK bytes pass unchanged.
    EXPECT_EQ(toUpper("Tollen-ab\xD6\xD0"), "TOLLEN-AB\xD6\xD0");
    EXPECT_EQ(toLower("TOLLEN-AB"), "tollen-ab");

    char text[] = "  a \t b\n\nc  ";
    // Runs of white space, line feeds included, become one space, and the ends are trimmed in
    // place.
    EXPECT_STREQ(normalizeSpaces(text), "a b c");
    EXPECT_EQ(normalizeSpaces(nullptr), nullptr);

    struct TrimCase { const char* source; const char* set; const char* result; };
    const TrimCase trims[] = {
        {"xxabcxx\n", "x", "abc"},
        {"\nabc\n", "x", "\nabc"},   // line feeds are dropped only at the end
        {"xxxx", "x", ""},
        {"abc", "", "abc"},
    };
    for (const TrimCase& c : trims) {
        std::string out = "old";
        // The result replaces whatever out held.
        EXPECT_EQ(trimChars(c.source, out, c.set), 0);
        EXPECT_EQ(out, c.result) << c.source;
    }
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(trimChars(nullptr, out, "x"), -1);
    // A null source is reported on stdout, and -1 is returned.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nit is null string");

    // Signs are accepted among the digits, and an empty text passes; a dot does not.
    EXPECT_TRUE(isSignedDigits("+12-3"));
    EXPECT_TRUE(isSignedDigits(""));
    EXPECT_FALSE(isSignedDigits("1.5"));

    std::string padded = " \t abc \xA1\xA1 \n";
    EXPECT_EQ(trimmed(padded), "abc \xA1\xA1");   // GBK bytes are never white space
    EXPECT_EQ(trim(padded), "abc \xA1\xA1");
    // trim changes its argument in place, unlike trimmed.
    EXPECT_EQ(padded, "abc \xA1\xA1");

    // Gives as many spaces as the second number exceeds the first by, and none when it is smaller.
    EXPECT_EQ(spaces(2, 5), "   ");
    EXPECT_EQ(spaces(5, 2), "");
}

TEST(MFunctions, ReplaceAllGoesOnAfterEachReplacement)
{
    struct Case { const char* text; const char* what; const char* by; const char* result; };
    const Case cases[] = {
        {"a-b-c", "-", "--", "a--b--c"},   // the replacement holds the search text
        {"aaa", "aa", "b", "ba"},
        {"abc", "x", "y", "abc"},
        {"abc", "", "y", "abc"},           // nothing to search for
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The search resumes after each inserted text, so "-" to "--" ends, and "aaa" gives "ba"
        // rather than "bb".
        replaceAll(text, c.what, c.by);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST(MFunctions, Md5HexOfKnownTexts)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // Longer than the 1,024 bytes callers used to be limited to.
    EXPECT_EQ(md5Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MFunctions, CodePageConversionsUseGbk)
{
    const std::string gbk = "\xD6\xD0\xCE\xC4 ok";       // "中文 ok"
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 ok";
    EXPECT_EQ(localToUtf8(gbk.c_str()), utf8);
    EXPECT_EQ(utf8ToLocal(utf8.c_str()), gbk);
    EXPECT_EQ(localToUtf8(nullptr), "");
    // Round trips through wide strings must keep every byte.
    EXPECT_EQ(wideToLocal(localToWide(gbk)), gbk);
    EXPECT_EQ(wideToUtf8(utf8ToWide(utf8)), utf8);
    EXPECT_EQ(localToWide(gbk), L"\u4e2d\u6587 ok");
    // Qt texts with placeholders and quotes survive GBK and back.
    EXPECT_EQ(fromGbk(toGbk(QStringLiteral("风控 %1 'x'"))), QStringLiteral("风控 %1 'x'"));
}

TEST(MFunctions, CopyFileCopiesBytesAndReportsFailures)
{
    QTemporaryDir dir;
    const std::string from = dir.path().toStdString() + "/from.bin";
    const std::string to = dir.path().toStdString() + "/to.bin";
    // Holds a NUL and a 0xFF byte, so only a byte-exact binary copy matches.
    const std::string bytes("a\0b\xff\n", 5);
    touch(from, bytes);
    ASSERT_EQ(copyFile(from.c_str(), to.c_str()), 0);
    std::ifstream in(to, std::ios::binary);
    std::stringstream copied;
    copied << in.rdbuf();
    EXPECT_EQ(copied.str(), bytes);

    testing::internal::CaptureStdout();
    EXPECT_EQ(copyFile((from + ".missing").c_str(), to.c_str()), -1);
    EXPECT_EQ(copyFile(from.c_str(), (dir.path().toStdString() + "/no/such/dir").c_str()), -1);
    // Each failure prints its own line, and both return -1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Source file open failure.\nDestination file open failure.\n");
}
