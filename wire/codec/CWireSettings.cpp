/*
 * Builds the process-wide wire settings by starting from the built-in key and vector, then letting
 * an INI file override them. The file is found through an environment variable or beside the
 * loaded module, and is read once, on the first call of Instance.
 */
#include "CWireSettings.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace kuno {
namespace risk {

const char* const CWireSettings::DefaultKey = "Tollen.Risk.Wire.Key.2014-05-16!";
const char* const CWireSettings::DefaultIVText = "20140516093015827";

namespace {
const std::size_t kKeyBytes = 32;
const std::size_t kIVBytes = 16;

std::string DefaultFile()
{
    // A set, non-empty variable wins over the module's folder.
    if (const char* path = std::getenv("TOLLEN_WIRE_INI"); path && *path)
        return path;
    Dl_info info{};
    // dladdr on a function inside this module yields the path of the shared object that holds it.
    // A path without a slash gives ".".
    if (::dladdr(reinterpret_cast<void*>(&CWireSettings::Instance), &info) && info.dli_fname) {
        std::string folder = info.dli_fname;
        const auto slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
        return folder + "/tollen_wire.ini";
    }
    return "tollen_wire.ini";
}
}  // namespace

// The vector text is cut to its first 16 bytes.
CWireSettings::CWireSettings()
    : m_ProtocolKey(DefaultKey), m_AesIV(std::string(DefaultIVText).substr(0, kIVBytes))
{
}

CWireSettings CWireSettings::FromFile(const std::string& path)
{
    CWireSettings settings;
    boost::property_tree::ptree tree;
    try {
        boost::property_tree::read_ini(path, tree);
    } catch (const boost::property_tree::ptree_error&) {
        // An unreadable or malformed file leaves every default in place.
        return settings;
    }
    const std::string key = tree.get<std::string>("Protocol.Key", "");
    // A key shorter than 32 bytes is ignored; a longer one is kept whole.
    if (key.size() >= kKeyBytes)
        settings.m_ProtocolKey = key;
    const std::string iv = tree.get<std::string>("Protocol.IV", "");
    if (iv.size() >= kIVBytes)
        settings.m_AesIV = iv.substr(0, kIVBytes);
    // Only the exact value 1 enables it; 0, 2 or text leave it false.
    settings.m_AcceptUnsigned = tree.get<int>("Protocol.AcceptUnsigned", 0) == 1;
    return settings;
}

const CWireSettings& CWireSettings::Instance()
{
    // A function-local static is initialised once, so later edits to the file are not seen.
    static const CWireSettings settings = FromFile(DefaultFile());
    return settings;
}

}  // namespace risk
}  // namespace kuno
