// The utility interface: hash codes, hexadecimal and base64, MD5 and AES against
// the openssl command line, formatting, time text and the machine identifier.

#include "AesFuns.h"
#include "CBaseFuns.h"
#include "CRegistry.h"
#include "CWireSettings.h"
#include "StringFuns.h"
#include "WireTestUtil.h"

#include <boost/make_shared.hpp>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

using kuno::risk::CBaseFuns;
using kuno::risk::CRegistry;
using kuno::risk::CWireSettings;
using wiretest::Bytes;
using wiretest::Hex;

namespace {
const char* const kKeyPath = "SOFTWARE\\Dorvik\\Garwen\\ZEPT_Transfer";
}  // namespace

// Each case is checked both ways: the text must hash to the code, and the code must map back to
// the same text. Worked example: "ab" gives 97 * 131 + 98 = 12805. The NUL in "a\0b" adds zero but
// still takes a multiplication step, so all three counted bytes are hashed and the terminator does
// not end the input. The empty text maps to 0.
TEST(BaseFuns, HashCodesAndTheirTexts)
{
    const struct {
        std::string text;
        unsigned int code;
    } cases[] = {{"", 0u},
                 {"a", 97u},
                 {"ab", 12805u},
                 {std::string("\xff"), 0x7FFFFFFFu},
                 {"MyPB.Login", 1835215093u},
                 {std::string("a\0b", 3), 97u * 131u * 131u + 98u}};
    for (const auto& c : cases) {
        // The trace is printed in hex because some cases hold NUL or 0xFF bytes that would not
        // print readably.
        SCOPED_TRACE(Hex(c.text));
        EXPECT_EQ(g_PIBaseFuns->GetStringHashCode(c.text), c.code);
        EXPECT_EQ(g_PIBaseFuns->GetStringByHashCode(c.code), c.text);
    }
    // A code that no hash produced here maps back to the empty string, not to an error.
    EXPECT_EQ(g_PIBaseFuns->GetStringByHashCode(12345678u), "") << "never hashed";
}

// The bool chooses lower or upper case for the output. The decode cases show that either input
// case is read. An odd length, a non-hex digit or spaces give an empty result, never a partial
// one. "00" gives one NUL byte, so the result is counted by length and not ended at NUL.
TEST(BaseFuns, HexBothWays)
{
    EXPECT_EQ(g_PIBaseFuns->BytesToHex(Bytes("0a ff"), false), "0aff");
    EXPECT_EQ(g_PIBaseFuns->BytesToHex(Bytes("0a ff"), true), "0AFF");
    EXPECT_EQ(g_PIBaseFuns->BytesToHex("", true), "");
    const struct {
        const char* hex;
        std::string bytes;
    } cases[] = {{"0aFf", Bytes("0a ff")}, {"", ""}, {"0aF", ""}, {"0g", ""}, {"  ", ""}, {"00", std::string(1, '\0')}};
    for (const auto& c : cases)
        EXPECT_EQ(Hex(g_PIBaseFuns->HexToBytes(c.hex)), Hex(c.bytes)) << c.hex;
}

// The encode cases pin the padding. One byte gives two characters plus "==", two bytes give three
// plus "=", and three bytes give four characters with none. Starting each output as "old" shows
// that both directions replace the output instead of appending to it.
TEST(BaseFuns, Base64BothWays)
{
    const struct {
        std::string plain;
        const char* text;
    } encodeCases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
                       {Bytes("ff fe fd 00"), "//79AA=="}};
    for (const auto& c : encodeCases) {
        std::string out = "old";
        EXPECT_TRUE(g_PIBaseFuns->Base64Encode(c.plain, out));
        EXPECT_EQ(out, c.text);
        EXPECT_TRUE(g_PIBaseFuns->Base64Decode(c.text, out));
        EXPECT_EQ(Hex(out), Hex(c.plain)) << c.text;
    }
    // Decoding still reports true on unpadded or malformed text. It keeps what was decoded before
    // the first '=' or invalid character, and it drops a trailing group too short to carry a byte.
    // So "Z" gives "" and the lone "Y" in "Zm9vY" is lost.
    const struct {
        const char* text;
        const char* plain;
    } stopCases[] = {{"Zg", "f"}, {"Z", ""}, {"Zm9v=Zm9v", "foo"}, {"Zm9v!Zm9v", "foo"}, {"Zm9vY", "foo"}};
    for (const auto& c : stopCases) {
        std::string out = "old";
        EXPECT_TRUE(g_PIBaseFuns->Base64Decode(c.text, out));
        EXPECT_EQ(out, c.plain) << c.text;
    }
}

// The inputs cover empty, non-ASCII and 1000 bytes, the last spanning many 64-byte MD5 blocks. The
// fixed digest for "" also pins the output as lower-case hex.
TEST(BaseFuns, Md5MatchesOpenssl)
{
    const std::string inputs[] = {"", "a", "MyPB.Login", Bytes("00 ff 80"), std::string(1000, 'x')};
    for (const auto& input : inputs)
        EXPECT_EQ(g_PIBaseFuns->GetMD5(input), wiretest::OpensslMd5(input)) << Hex(input.substr(0, 8));
    EXPECT_EQ(g_PIBaseFuns->GetMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(BaseFuns, AesMatchesOpenssl)
{
    // The first 32 characters of the protocol key and the configured IV are passed to openssl as
    // hex. Its ciphertext must match ours byte for byte, so the IV comes from settings and is not
    // drawn per message.
    const std::string& key = CWireSettings::Instance().m_ProtocolKey;
    const std::string keyHex = wiretest::PlainHex(key.substr(0, 32));
    const std::string ivHex = wiretest::PlainHex(CWireSettings::Instance().m_AesIV);
    const std::string inputs[] = {"", "a", std::string(15, 'b'), std::string(16, 'c'), std::string(17, 'd'),
                                  Bytes("d5 e2 ca c7 00 ff")};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.size());
        const std::string ours = g_PIBaseFuns->EncodeAES(input, key);
        // The padding always adds 1 to 16 bytes: 0 -> 16, 15 -> 16, 16 -> 32 and 17 -> 32.
        EXPECT_EQ(ours.size(), (input.size() / 16 + 1) * 16);
        EXPECT_EQ(Hex(ours), Hex(wiretest::OpensslAes(true, input, keyHex, ivHex)));
        EXPECT_EQ(Hex(g_PIBaseFuns->DecodeAES(wiretest::OpensslAes(true, input, keyHex, ivHex), key)), Hex(input));
        EXPECT_EQ(Hex(wiretest::OpensslAes(false, ours, keyHex, ivHex)), Hex(input));
    }
}

// A failed AesDecrypt or AesEncrypt must leave the output string untouched. Empty and 15-byte
// inputs are not whole blocks. Sixteen 'x' bytes decrypt to a block whose padding does not check.
// Encryption refuses a key shorter than it needs.
TEST(BaseFuns, AesRefusesWhatCannotBeCiphertext)
{
    const std::string& key = CWireSettings::Instance().m_ProtocolKey;
    std::string out = "untouched";
    EXPECT_FALSE(kuno::risk::AesDecrypt("", key, out));
    EXPECT_FALSE(kuno::risk::AesDecrypt(std::string(15, 'x'), key, out));
    EXPECT_FALSE(kuno::risk::AesDecrypt(std::string(16, 'x'), key, out)) << "bad padding";
    EXPECT_FALSE(kuno::risk::AesEncrypt("data", "short key", out));
    EXPECT_EQ(out, "untouched");
    // DecodeAES reports failure as an empty string, which is also what a correctly encrypted empty
    // plaintext decodes to.
    EXPECT_EQ(g_PIBaseFuns->DecodeAES(std::string(15, 'x'), key), "");
}

TEST(BaseFuns, FormatString)
{
    // A null format yields "" instead of crashing. The 5000-character case shows the result grows
    // to fit and is not cut at a fixed buffer size.
    EXPECT_EQ(g_PIBaseFuns->FormatString(nullptr), "");
    EXPECT_EQ(g_PIBaseFuns->FormatString("%s", ""), "");
    EXPECT_EQ(g_PIBaseFuns->FormatString("Local:%s,Server:%s;", "a:1", "b:2"), "Local:a:1,Server:b:2;");
    const std::string longText(5000, 'z');
    EXPECT_EQ(g_PIBaseFuns->FormatString("%s!", longText.c_str()), longText + "!");
}

TEST(BaseFuns, TimeIdsAndProcess)
{
    // The time text is eight date digits, 'T' and six time digits, optionally followed by a dot
    // and six microsecond digits.
    const std::regex timeText(R"(\d{8}T\d{6}(\.\d{6})?)");
    for (int i = 0; i < 20; ++i) {
        const std::string now = g_PIBaseFuns->GetCurrentDateTime();
        ASSERT_TRUE(std::regex_match(now, timeText)) << now;
        // Index 15 is the dot, so substr(16) is the microsecond part. It is checked over 20 calls
        // and must never be all zeros when present.
        if (now.size() > 15) {
            EXPECT_NE(now.substr(16), "000000");
        }
    }
    const std::string a = g_PIBaseFuns->NewUniqueId();
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}"))) << a;
    EXPECT_NE(a, g_PIBaseFuns->NewUniqueId());
    EXPECT_EQ(g_PIBaseFuns->GetProcessId(), static_cast<int>(::getpid()));
    EXPECT_FALSE(g_PIBaseFuns->GetHostName().empty());
}

TEST(BaseFuns, ModulePaths)
{
    const std::string lib = g_PIBaseFuns->GetModulePath("libtollen_wire.so");
    EXPECT_EQ(lib.substr(lib.rfind('/') + 1), "libtollen_wire.so");
    EXPECT_EQ(g_PIBaseFuns->GetModuleFolder("libtollen_wire.so"), lib.substr(0, lib.rfind('/')));
    // readlink does not write a terminating NUL, so the buffer starts zeroed and one byte is held
    // back to keep it a valid C string.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // A module name that is not loaded falls back to the running executable's own path.
    EXPECT_EQ(g_PIBaseFuns->GetModulePath("TivVedeVarevuvu.dll"), self) << "absent module: the program";
}

// Each test gets its own temporary store root. The helper creates the key before handing the
// registry out, because KeysStayUnderTheRoot shows WriteSystemID fails when key creation failed.
class SystemIdTest : public ::testing::Test {
protected:
    wiretest::TempDir m_Dir;

    boost::shared_ptr<CRegistry> Registry(const std::string& root)
    {
        auto registry = boost::make_shared<CRegistry>(root);
        registry->CreateVolatileKey(kKeyPath);
        return registry;
    }
};

// A stored value is used as given. The identifier is the host name, a dash and that value, and
// repeated calls return the same text.
TEST_F(SystemIdTest, PresentValueIsUsed)
{
    auto registry = Registry(m_Dir.path());
    ASSERT_TRUE(registry->WriteSystemID("424242"));
    CBaseFuns funs(registry);
    const std::string id = funs.GetSystemID();
    EXPECT_EQ(id, funs.GetHostName() + "-424242");
    EXPECT_EQ(funs.GetSystemID(), id);
}

// With no stored value, a decimal number without leading zeros is generated and written. The value
// file holds the digits followed by exactly one NUL byte. A fresh CBaseFuns over a fresh CRegistry
// on the same root reads it back, so the identifier lasts as long as the store.
TEST_F(SystemIdTest, AbsentValueIsMadeAndStored)
{
    auto registry = Registry(m_Dir.path());
    CBaseFuns funs(registry);
    const std::string id = funs.GetSystemID();
    const std::string stored = registry->ReadSystemID();
    EXPECT_TRUE(std::regex_match(stored, std::regex("[1-9][0-9]{0,9}|0"))) << stored;
    EXPECT_EQ(id, funs.GetHostName() + "-" + stored);
    EXPECT_EQ(wiretest::ReadFile(m_Dir.path() + "/SOFTWARE/Dorvik/Garwen/ZEPT_Transfer/SystemID"),
              stored + std::string(1, '\0'));
    CBaseFuns nextProcess(Registry(m_Dir.path()));
    EXPECT_EQ(nextProcess.GetSystemID(), id) << "survives as long as the store does";
}

TEST_F(SystemIdTest, UnwritableStoreGivesNewIdEachTime)
{
    // The root is placed beneath a regular file, so no folder can ever be created there. Reads
    // give "" and writes fail.
    wiretest::WriteFile(m_Dir.file("plain-file"), "x");
    auto registry = Registry(m_Dir.file("plain-file") + "/root");
    EXPECT_EQ(registry->ReadSystemID(), "");
    EXPECT_FALSE(registry->WriteSystemID("1"));
    CBaseFuns first(registry);
    CBaseFuns second(registry);
    // Each CBaseFuns keeps the identifier it made for its own lifetime. A second instance over the
    // same failing store makes a different one.
    const std::string a = first.GetSystemID();
    EXPECT_EQ(first.GetSystemID(), a);
    EXPECT_NE(second.GetSystemID(), a);
}

TEST_F(SystemIdTest, OverlongOrTruncatedValues)
{
    auto registry = Registry(m_Dir.path());
    const std::string value = m_Dir.path() + "/SOFTWARE/Dorvik/Garwen/ZEPT_Transfer/SystemID";
    // 201 bytes is one more than the read buffer holds, and the read then yields nothing rather
    // than a truncated value. The next case shows a value stops at its first NUL.
    wiretest::WriteFile(value, std::string(201, '7'));
    EXPECT_EQ(registry->ReadSystemID(), "") << "longer than the 200-byte buffer";
    wiretest::WriteFile(value, std::string("12\0zz", 5));
    EXPECT_EQ(registry->ReadSystemID(), "12");
}

TEST_F(SystemIdTest, KeysStayUnderTheRoot)
{
    const std::string outside = m_Dir.file("outside");
    std::string rooted = outside;  // "\\tmp\\...\\outside": a key path that starts at the top
    for (char& c : rooted)
        if (c == '/') c = '\\';
    // Three key paths are refused: one that starts at the top, one that climbs out with "..", and
    // an empty one. A new CRegistry is made each time so no key survives from an earlier case. The
    // access check afterwards shows that nothing was created outside the root.
    for (const std::string& keyPath : {rooted, std::string("SOFTWARE\\..\\..\\outside"), std::string()}) {
        CRegistry registry(m_Dir.file("root"));
        EXPECT_FALSE(registry.CreateVolatileKey(keyPath)) << keyPath;
        EXPECT_FALSE(registry.WriteSystemID("1")) << keyPath;
    }
    EXPECT_NE(::access(outside.c_str(), F_OK), 0) << "nothing made outside the root";
}

// The store lives where other local users may plant links or folders of
// their own: none of them may redirect a write or choose the identifier read.
TEST_F(SystemIdTest, PlantedLinksAndForeignModesRedirectNothing)
{
    const std::string victim = m_Dir.file("victim");
    const std::string elsewhere = m_Dir.file("elsewhere");
    const std::string valueOf = "/SOFTWARE/Dorvik/Garwen/ZEPT_Transfer/SystemID";
    const struct {
        const char* name;
        std::function<void(const std::string& root)> plant;
        bool usable;  // the store still works (the planted thing is replaced, not followed)
    } cases[] = {
        {"root is a link to a folder of ours",
         [&](const std::string& root) {
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), root.c_str()), 0);
         },
         false},
        {"root open to others",
         [&](const std::string& root) {
             ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
         },
         false},
        {"key folder is a link",
         [&](const std::string& root) {
             ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), (root + "/SOFTWARE").c_str()), 0);
         },
         false},
        {"value is a link to another file",
         [&](const std::string& root) {
             ASSERT_TRUE(CRegistry(root).CreateVolatileKey(kKeyPath));
             ASSERT_EQ(::symlink(victim.c_str(), (root + valueOf).c_str()), 0);
         },
         true},
        {"value is a pipe",
         [&](const std::string& root) {
             ASSERT_TRUE(CRegistry(root).CreateVolatileKey(kKeyPath));
             ASSERT_EQ(::mkfifo((root + valueOf).c_str(), 0600), 0);
         },
         true},
    };
    // Each case starts from a removed root and folder and restores the victim file's contents, so
    // one case's planted entries cannot affect the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = m_Dir.file("root");
        wiretest::Run("rm -rf '" + root + "' '" + elsewhere + "'");
        wiretest::WriteFile(victim, std::string("4242\0", 5));
        c.plant(root);

        CRegistry registry(root);
        // Where the root or a key folder is a link, or the root is open to others, the store
        // refuses to work at all. Where only the value file is a link or a pipe, the key stays
        // usable.
        EXPECT_EQ(registry.CreateVolatileKey(kKeyPath), c.usable);
        // The read yields "" in every case, so a planted value entry is never read from.
        EXPECT_EQ(registry.ReadSystemID(), "") << "nothing read through the planted thing";
        EXPECT_EQ(registry.WriteSystemID("77"), c.usable);
        EXPECT_EQ(wiretest::ReadFile(victim), std::string("4242\0", 5)) << "the target stays intact";
        // find lists every entry below the folder a link pointed at, and grep succeeds on any
        // output. Run must therefore report false, meaning nothing was created there.
        EXPECT_EQ(wiretest::Run("find '" + elsewhere + "' -mindepth 1 | grep -q ."), false)
            << "nothing made in the folder a link points at";
        if (c.usable) {
            // After a write on a usable store, lstat shows a regular file at the value path. The
            // planted link or pipe was replaced, not written through.
            EXPECT_EQ(registry.ReadSystemID(), "77");
            struct stat info {};
            ASSERT_EQ(::lstat((root + valueOf).c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
        }
    }
}

// With TOLLEN_REGISTRY_ROOT unset, the root is "tollen-registry" inside XDG_RUNTIME_DIR. When that
// variable is empty or unset, the root is a name in /dev/shm that carries the effective user id,
// so each user gets a separate store.
TEST_F(SystemIdTest, DefaultRootIsPerUser)
{
    const std::string uid = std::to_string(::geteuid());
    const struct {
        const char* runtimeDir;
        std::string expected;
    } cases[] = {
        {"/run/user/1234", "/run/user/1234/tollen-registry"},
        {"", "/dev/shm/tollen-registry-" + uid},
        {nullptr, "/dev/shm/tollen-registry-" + uid},
    };
    // Both variables are saved before the loop and restored after it, so later tests in the same
    // process see the environment they started with.
    const std::string savedRoot = std::getenv("TOLLEN_REGISTRY_ROOT") ? std::getenv("TOLLEN_REGISTRY_ROOT") : "";
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime = savedRuntime ? savedRuntime : "";
    ::unsetenv("TOLLEN_REGISTRY_ROOT");
    for (const auto& c : cases) {
        if (c.runtimeDir)
            ::setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(CRegistry::DefaultRoot(), c.expected) << (c.runtimeDir ? c.runtimeDir : "(unset)");
    }
    if (savedRuntime)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    if (!savedRoot.empty())
        ::setenv("TOLLEN_REGISTRY_ROOT", savedRoot.c_str(), 1);
}

// Eight threads make the first GetSystemID call together on one instance whose store holds no
// value. All must get the same text, so only one identifier is ever generated and returned.
TEST_F(SystemIdTest, FirstUseFromManyThreadsAgrees)
{
    CBaseFuns funs(Registry(m_Dir.path()));
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    for (auto& id : ids)
        threads.emplace_back([&funs, &id] { id = funs.GetSystemID(); });
    for (auto& t : threads)
        t.join();
    for (const auto& id : ids)
        EXPECT_EQ(id, ids.front());
}

TEST(WireSettings, DefaultsAndFileOverrides)
{
    // The built-in key is 32 characters. The built-in IV text is 17 characters, of which only the
    // first 16 become the IV. Unsigned input is refused unless the settings say otherwise.
    const CWireSettings builtIn;
    EXPECT_EQ(std::string(CWireSettings::DefaultKey).size(), 32u);
    EXPECT_EQ(std::string(CWireSettings::DefaultIVText).size(), 17u);
    EXPECT_EQ(builtIn.m_AesIV, std::string(CWireSettings::DefaultIVText, 16));
    EXPECT_FALSE(builtIn.m_AcceptUnsigned);

    wiretest::TempDir dir;
    const CWireSettings missing = CWireSettings::FromFile(dir.file("none.ini"));
    EXPECT_EQ(missing.m_ProtocolKey, builtIn.m_ProtocolKey);

    // A long enough key is kept whole, all 34 characters here, while the IV is cut to its first 16
    // characters.
    wiretest::WriteFile(dir.file("good.ini"),
                        "[Protocol]\nKey=0123456789abcdef0123456789abcdefXX\nIV=fedcba9876543210ZZ\nAcceptUnsigned=1\n");
    const CWireSettings good = CWireSettings::FromFile(dir.file("good.ini"));
    EXPECT_EQ(good.m_ProtocolKey, "0123456789abcdef0123456789abcdefXX");
    EXPECT_EQ(good.m_AesIV, "fedcba9876543210");
    EXPECT_TRUE(good.m_AcceptUnsigned);

    // A key or IV too short to use falls back to its default. A file that does not parse, and a
    // missing file, also leave the defaults in place.
    wiretest::WriteFile(dir.file("short.ini"), "[Protocol]\nKey=tooshort\nIV=123\n");
    const CWireSettings shortOnes = CWireSettings::FromFile(dir.file("short.ini"));
    EXPECT_EQ(shortOnes.m_ProtocolKey, builtIn.m_ProtocolKey) << "an unusable key keeps the default";
    EXPECT_EQ(shortOnes.m_AesIV, builtIn.m_AesIV);

    wiretest::WriteFile(dir.file("broken.ini"), "[Protocol\nKey");
    EXPECT_EQ(CWireSettings::FromFile(dir.file("broken.ini")).m_ProtocolKey, builtIn.m_ProtocolKey);
}

// An invalid lead byte, and a two-byte character cut off at the end, each become the UTF-8
// replacement character (EF BF BD). Decoding then goes on with the following bytes.
TEST(StringFuns, GbkBecomesUtf8ForPeopleToRead)
{
    const struct {
        const char* name;
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"plain ASCII", "End StartReactorEventLoop()", "End StartReactorEventLoop()"},
        {"Chinese", "\xB5\xF7\xD3\xC3:BaseZeptApi::Release();", "调用:BaseZeptApi::Release();"},
        {"byte that starts no character", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"character cut off at the end", "\xD6\xD0\xCE", "中\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kuno::risk::GbkToUtf8(c.gbk), c.utf8) << c.name;
}
