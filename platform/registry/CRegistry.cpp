#include "CRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <filesystem>
#include <unistd.h>

namespace kuno {
namespace risk {

namespace {
const char* const kValueName = "SystemID";
const std::size_t kValueBuffer = 200;  // the reader's buffer, terminating zero included
}  // namespace

CRegistry::CRegistry(std::string root) : m_Root(std::move(root)) {}

CRegistry::~CRegistry() = default;

std::string CRegistry::DefaultRoot()
{
    if (const char* root = std::getenv("TOLLEN_REGISTRY_ROOT"); root && *root)
        return root;
    return "/dev/shm/tollen-registry/HKEY_LOCAL_MACHINE";
}

bool CRegistry::CreateVolatileKey(const std::string& keyPath)
{
    std::string relative = keyPath;
    for (char& c : relative)
        if (c == '\\') c = '/';
    // A leading separator would make the path absolute and leave the root.
    if (m_Root.empty() || relative.empty() || relative.front() == '/' || relative.find("..") != std::string::npos)
        return false;
    const std::filesystem::path folder = std::filesystem::path(m_Root) / relative;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
        return false;
    m_hKey = folder.string();
    return true;
}

std::string CRegistry::ReadSystemID() const
{
    if (m_hKey.empty())
        return {};
    std::ifstream in(m_hKey + "/" + kValueName, std::ios::binary);
    if (!in)
        return {};
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (raw.size() > kValueBuffer)
        return {};
    return raw.substr(0, raw.find('\0'));
}

bool CRegistry::WriteSystemID(const std::string& text)
{
    if (m_hKey.empty() || text.size() + 1 > kValueBuffer)
        return false;
    // Write aside and rename, so a reader never sees half a value.
    const std::string target = m_hKey + "/" + kValueName;
    const std::string temp = target + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
        if (!out.flush()) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace risk
}  // namespace kuno
