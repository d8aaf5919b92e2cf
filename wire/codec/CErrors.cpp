/*
 * Keeps a table from error names to RspInfo entries, each an id and a GBK text, and hands these
 * entries out as responses. The constructor seeds four built-in entries, and LoadXML rebuilds the
 * table from an XML file, keeping only UnDefined. GetError and GetErrorInfo look up by name and
 * fall back to UnDefined, while GetErrorMsg looks up by id. Success is judged by the id of
 * m_Success, which no file can change, and one process-wide instance is built during static
 * initialisation as g_PIErrors.
 */
#include "CErrors.h"

#include "IBaseFuns.h"

#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace kuno {
namespace risk {

const char* const CErrors::DefaultFileName = "TivZiduRoror.xml";

namespace {
// GBK texts of the built-in entries.
const char* const kUnDefinedText = "\xce\xb4\xb6\xa8\xd2\xe5\xb4\xed\xce\xf3";          // 未定义错误
const char* const kSuccessText = "\xd5\xfd\xc8\xb7";                                    // 正确
const char* const kNoFileText = "xml\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda";          // xml文件不存在
const char* const kLoadFailText = "\xbc\xd3\xd4\xd8xml\xca\xa7\xb0\xdc";                 // 加载xml失败
// The folder of this module is where the program's error file lies; no module of
// this name is loaded, so the lookup falls back to the program itself.
const char* const kErrorFileModule = "TivVedeVarevuvu.dll";

// Builds a new entry on every call, so an entry with a detail appended never aliases a table
// entry.
boost::shared_ptr<RspInfo> Entry(int id, const std::string& text)
{
    auto entry = boost::make_shared<RspInfo>();
    entry->ID = id;
    entry->Msg = text;
    return entry;
}

// Accepts only a base-10 number that fills the text and fits in int. For example " -7" gives -7,
// because strtol skips leading blanks and takes a sign, while "12a", "12 " and "" fail and leave
// id unchanged. errno is reset first so that a stale ERANGE cannot reject a good number.
bool ParseId(const std::string& text, int& id)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || value < INT_MIN || value > INT_MAX)
        return false;
    id = static_cast<int>(value);
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}
}  // namespace

// Ids 0, 1001, 1002 and 1003 serve until a file is loaded. The three entries held as members stay
// reachable even after LoadXML drops them from the map.
CErrors::CErrors()
    : m_UnDefined(Entry(1001, kUnDefinedText)), m_Success(Entry(0, kSuccessText)), m_LoadFail(Entry(1003, kLoadFailText))
{
    m_ErrorMap["UnDefined"] = m_UnDefined;
    m_ErrorMap["Success"] = m_Success;
    m_ErrorMap["LoadXML_NoFile_ID"] = Entry(1002, kNoFileText);
    m_ErrorMap["LoadXML_Fail_ID"] = m_LoadFail;
}

CErrors::~CErrors() = default;

boost::shared_ptr<RspInfo> CErrors::LoadXML(const std::string& pathIn)
{
    std::string path = pathIn;
    if (path.empty())
        path = g_PIBaseFuns->GetModuleFolder(kErrorFileModule) + "/" + DefaultFileName;
    if (!FileExists(path))
        return GetError("LoadXML_NoFile_ID", std::string());

    // From here the old table is gone. A read or structure failure returns m_LoadFail with only
    // UnDefined left, and Success and the two LoadXML names remain only if the file defines them.
    m_ErrorMap.clear();
    m_ErrorMap["UnDefined"] = m_UnDefined;

    namespace pt = boost::property_tree;
    pt::ptree document;
    try {
        pt::read_xml(path, document);
    } catch (const pt::ptree_error&) {
        return m_LoadFail;
    }
    const auto errors = document.get_child_optional("errors");
    if (!errors)
        return m_LoadFail;
    // Each child of <errors>, whatever its tag, gives one entry: myid is the name, value is the id
    // and prompt is the text. For example myid="X" value="2001" prompt="T" maps "X" to {2001,
    // "T"}. A child lacking any of the three, or with a non-numeric value, is skipped, and a
    // repeated myid keeps the last one.
    for (const auto& child : *errors) {
        // property_tree keeps comments and attributes as pseudo-children under these keys, so they
        // are not entries.
        if (child.first == "<xmlcomment>" || child.first == "<xmlattr>")
            continue;
        const auto myid = child.second.get_optional<std::string>("<xmlattr>.myid");
        const auto value = child.second.get_optional<std::string>("<xmlattr>.value");
        const auto prompt = child.second.get_optional<std::string>("<xmlattr>.prompt");
        int id = 0;
        if (!myid || !value || !prompt || !ParseId(*value, id))
            continue;
        m_ErrorMap[*myid] = Entry(id, *prompt);
    }
    return GetSuccess(std::string());
}

boost::shared_ptr<RspInfo> CErrors::GetError(const std::string& name, const std::string& detail)
{
    auto it = m_ErrorMap.find(name);
    if (it == m_ErrorMap.end())
        it = m_ErrorMap.find("UnDefined");
    const boost::shared_ptr<RspInfo>& entry = it == m_ErrorMap.end() ? m_UnDefined : it->second;
    // Without a detail the stored entry itself is returned and shared by every caller. With a
    // detail, a new entry carries the same id and the text "Msg (detail)".
    if (detail.empty())
        return entry;
    return Entry(entry->ID, entry->Msg + " (" + detail + ")");
}

std::string CErrors::GetErrorMsg(int id, const std::string& detail)
{
    std::string text;
    // When several names share an id, the first one in the unordered map's iteration order
    // supplies the text. An unknown id gives an empty text, so id 5 with detail "d" yields "(d)",
    // with no space before the bracket, unlike GetError.
    for (const auto& item : m_ErrorMap) {
        if (item.second->ID == id) {
            text = item.second->Msg;
            break;
        }
    }
    if (!detail.empty())
        text += "(" + detail + ")";
    return text;
}

boost::shared_ptr<RspInfo> CErrors::GetErrorInfo(const std::string& name, const std::string& detail)
{
    return GetError(name, detail);
}

boost::shared_ptr<RspInfo> CErrors::GetSuccess(const std::string& detail)
{
    if (detail.empty())
        return m_Success;
    return Entry(m_Success->ID, m_Success->Msg + " (" + detail + ")");
}

bool CErrors::IsSuccess(int id)
{
    return id == m_Success->ID;
}

bool CErrors::IsSuccess(const boost::shared_ptr<RspInfo>& info)
{
    // A null pointer counts as not successful.
    return info && IsSuccess(info->ID);
}

}  // namespace risk
}  // namespace kuno

boost::shared_ptr<kuno::risk::IErrors> g_PIErrors = boost::make_shared<kuno::risk::CErrors>();
