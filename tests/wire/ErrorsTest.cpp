// The error table: built-in entries, detail formats and loading the error file.

#include "CErrors.h"
#include "IBaseFuns.h"
#include "WireTestUtil.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <set>

using kuno::risk::CErrors;

namespace {
// These expected texts are byte strings, and the tests compare every Msg against them byte for
// byte.
const std::string kUnDefined = "\xce\xb4\xb6\xa8\xd2\xe5\xb4\xed\xce\xf3";  // 未定义错误
const std::string kSuccess = "\xd5\xfd\xc8\xb7";                           // 正确
const std::string kNoFile = "xml\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda";  // xml文件不存在
const std::string kLoadFail = "\xbc\xd3\xd4\xd8xml\xca\xa7\xb0\xdc";         // 加载xml失败

// Wraps the given element lines in an XML declaration and an errors root element; LoadXML rejects
// a file whose root is some other element (see noroot.xml below).
std::string Xml(const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<errors>\n" + children + "</errors>\n";
}
}  // namespace

TEST(Errors, BuiltInEntriesAndDetailFormats)
{
    // A default-constructed table already holds the built-in entries, so these lookups need no
    // file.
    CErrors errors;
    const struct {
        const char* name;
        const char* detail;
        int id;
        std::string text;
    } cases[] = {
        {"LoadXML_Fail_ID", "", 1003, kLoadFail},
        {"LoadXML_NoFile_ID", "", 1002, kNoFile},
        {"Success", "", 0, kSuccess},
        {"no such name", "", 1001, kUnDefined},
        {"UnDefined", "x", 1001, kUnDefined + " (x)"},
        {"Success", "why", 0, kSuccess + " (why)"},
    };
    // Every case must give the same text through GetError and GetErrorInfo: an unknown name falls
    // back to UnDefined (1001), and a non-empty detail is appended as " (detail)", with a blank.
    for (const auto& c : cases) {
        const auto entry = errors.GetError(c.name, c.detail);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->ID, c.id) << c.name;
        EXPECT_EQ(entry->Msg, c.text) << c.name;
        EXPECT_EQ(errors.GetErrorInfo(c.name, c.detail)->Msg, c.text);
    }
    EXPECT_EQ(errors.GetErrorMsg(1002, ""), kNoFile);
    // GetErrorMsg formats the detail differently from GetError: it follows the text with no blank,
    // giving kUnDefined + "(x)".
    EXPECT_EQ(errors.GetErrorMsg(1001, "x"), kUnDefined + "(x)") << "no blank before the bracket";
    // An ID that is not in the table gives an empty text, so only "(d)" remains; with an empty
    // detail as well, the result is "".
    EXPECT_EQ(errors.GetErrorMsg(4242, "d"), "(d)");
    EXPECT_EQ(errors.GetErrorMsg(4242, ""), "");
    // EXPECT_EQ on shared pointers compares addresses, so two lookups with an empty detail return
    // the same stored entry.
    EXPECT_EQ(errors.GetError("Success", ""), errors.GetError("Success", "")) << "the entry itself";
    EXPECT_EQ(errors.GetSuccess("")->ID, 0);
    EXPECT_EQ(errors.GetSuccess("d")->Msg, kSuccess + " (d)");
}

TEST(Errors, IsSuccess)
{
    CErrors errors;
    EXPECT_TRUE(errors.IsSuccess(0));
    EXPECT_FALSE(errors.IsSuccess(1001));
    // The pointer overload rejects a null pointer, while a non-null RspInfo with only Msg set
    // counts as success.
    EXPECT_FALSE(errors.IsSuccess(boost::shared_ptr<kuno::risk::RspInfo>()));
    auto any = boost::make_shared<kuno::risk::RspInfo>();
    any->Msg = "whatever";
    EXPECT_TRUE(errors.IsSuccess(any));
}

TEST(Errors, LoadingPartialMalformedAndMissingFiles)
{
    wiretest::TempDir dir;
    CErrors errors;
    // The element lines test the loading rules: the comment is ignored and the element name does
    // not matter, while a missing or non-numeric value skips the entry, a repeated myid keeps the
    // later element, and extra attributes and text are ignored.
    wiretest::WriteFile(dir.file("partial.xml"),
                        Xml("  <!-- a comment -->\n"
                            "  <error myid=\"Rsp_TimeOut\" value=\"2006\" prompt=\"\xd3\xa6\xb4\xf0\"/>\n"
                            "  <other myid=\"NoValue\" prompt=\"p\"/>\n"
                            "  <error myid=\"BadValue\" value=\"12x\" prompt=\"p\"/>\n"
                            "  <error myid=\"Rsp_TimeOut\" value=\"2007\" prompt=\"later\"/>\n"
                            "  <anything myid=\"Kept\" value=\"-5\" prompt=\"\" extra=\"ignored\">text</anything>\n"));
    // The load still reports success (ID 0) even though two elements were skipped.
    const auto outcome = errors.LoadXML(dir.file("partial.xml"));
    EXPECT_EQ(outcome->ID, 0);
    EXPECT_EQ(errors.GetError("Rsp_TimeOut", "")->ID, 2007) << "a later element wins";
    EXPECT_EQ(errors.GetError("Rsp_TimeOut", "")->Msg, "later");
    EXPECT_EQ(errors.GetError("Kept", "")->ID, -5);
    EXPECT_EQ(errors.GetError("NoValue", "")->ID, 1001) << "skipped";
    EXPECT_EQ(errors.GetError("BadValue", "")->ID, 1001) << "skipped";
    // Loading replaces the whole table, so built-ins such as Success resolve to UnDefined unless
    // the file defines them; GetSuccess still returns the success text, so it does not depend on
    // the loaded entry.
    EXPECT_EQ(errors.GetError("Success", "")->ID, 1001) << "built-ins are gone unless the file has them";
    EXPECT_EQ(errors.GetSuccess("")->Msg, kSuccess);

    // A missing file keeps the loaded table.
    const auto missing = errors.LoadXML(dir.file("absent.xml"));
    // The missing-file result is looked up by name in the current table, which lacks
    // LoadXML_NoFile_ID, so it comes back as UnDefined (1001); the loaded entries stay in place.
    EXPECT_EQ(missing->ID, 1001) << "LoadXML_NoFile_ID is no longer in the table";
    EXPECT_EQ(errors.GetError("Kept", "")->ID, -5);

    // A malformed file empties the table down to UnDefined.
    wiretest::WriteFile(dir.file("broken.xml"), "<errors><error myid=");
    // A parse failure clears the table down to UnDefined, yet the result is 1003 with the built-in
    // load-fail text, so this result does not come from the cleared table.
    const auto broken = errors.LoadXML(dir.file("broken.xml"));
    EXPECT_EQ(broken->ID, 1003);
    EXPECT_EQ(broken->Msg, kLoadFail);
    EXPECT_EQ(errors.GetError("Kept", "")->ID, 1001);
    EXPECT_EQ(errors.GetError("UnDefined", "")->Msg, kUnDefined);

    // XML that parses but has another root element also fails, with 1003.
    wiretest::WriteFile(dir.file("noroot.xml"), "<?xml version=\"1.0\"?><other/>");
    EXPECT_EQ(errors.LoadXML(dir.file("noroot.xml"))->ID, 1003);

    // A fresh table and a missing file: the built-in entry 1002.
    CErrors fresh;
    // Unlike the call at 158, a fresh table still has the built-in LoadXML_NoFile_ID, so the
    // result is 1002.
    EXPECT_EQ(fresh.LoadXML(dir.file("absent.xml"))->ID, 1002);
}

TEST(Errors, ShippedFileHasEveryNameTheLibrariesUse)
{
    CErrors errors;
    const std::string shipped = std::string(TOLLEN_TREE_BIN) + "/TivZiduRoror.xml";
    ASSERT_EQ(errors.LoadXML(shipped)->ID, 0);
    // Each name must resolve to an ID of its own and a non-empty text; a name missing from the
    // file would come back as UnDefined and repeat its ID.
    const char* names[] = {"Success",  "UnDefined",   "LoadXML_NoFile_ID", "LoadXML_Fail_ID", "Client_UnSetServer",
                           "Client_SetServerIPError", "SendFail", "ConnectFail", "Client_DecodeFail", "Rsp_TimeOut"};
    std::set<int> ids;
    for (const char* name : names) {
        const auto entry = errors.GetError(name, "");
        // insert returns false for an ID already seen, which is also how a missing name shows up,
        // as a second 1001.
        EXPECT_TRUE(ids.insert(entry->ID).second) << name << " has an ID of its own";
        EXPECT_FALSE(entry->Msg.empty()) << name;
    }
    EXPECT_EQ(errors.GetError("Success", "")->ID, 0);
    EXPECT_EQ(errors.GetError("UnDefined", "")->Msg, kUnDefined);
}

TEST(Errors, DefaultFileIsBesideTheProgram)
{
    CErrors errors;
    // LoadXML("") looks for the default file in this module's folder.
    const std::string folder = g_PIBaseFuns->GetModuleFolder("TivVedeVarevuvu.dll");
    const std::string file = folder + "/TivZiduRoror.xml";
    wiretest::WriteFile(file, Xml("<e myid=\"Here\" value=\"7\" prompt=\"p\"/>"));
    EXPECT_EQ(errors.LoadXML("")->ID, 0);
    EXPECT_EQ(errors.GetError("Here", "")->ID, 7);
    // Removes the written file so it does not outlive this test.
    std::remove(file.c_str());
}
