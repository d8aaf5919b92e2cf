#pragma once
// Stand-in for the one registry key the system uses: a key is a folder, a value
// a file holding the text and its terminating zero byte. The default root lies
// in /dev/shm, which a restart clears, as the volatile key it replaces would be.

#include <string>

namespace kuno {
namespace risk {

class CRegistry {
public:
    // root: folder standing for HKEY_LOCAL_MACHINE.
    explicit CRegistry(std::string root);
    virtual ~CRegistry();

    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Creates or opens keyPath ("SOFTWARE\\A\\B", backslashes) under the root.
    // On failure the object stays on the root: reads give nothing, writes fail.
    bool CreateVolatileKey(const std::string& keyPath);

    // The value "SystemID" up to its first zero byte; empty when absent,
    // longer than 200 bytes or when no key is open.
    std::string ReadSystemID() const;
    bool WriteSystemID(const std::string& text);

    // $TOLLEN_REGISTRY_ROOT when set, else a folder under /dev/shm.
    static std::string DefaultRoot();

private:
    std::string m_Root;
    std::string m_hKey;  // folder of the open key; empty while only the root is held
};

}  // namespace risk
}  // namespace kuno
