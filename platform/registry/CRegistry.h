#pragma once
// Stand-in for the one registry key the system uses: a key is a folder, a value
// a file holding the text and its terminating zero byte. The default root lies
// in the user's runtime folder (or /dev/shm), which a restart clears, as the
// volatile key it replaces would be.
//
// The store is the user's own: its root must be a real folder of this user
// with mode 0700 (it is made so when missing), every key folder below it is
// opened without following links, and values are written to a fresh file and
// renamed into place. A planted link or a folder of someone else leaves the
// store unusable (reads give nothing, writes fail) instead of redirecting it.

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
    // longer than 200 bytes, not a plain file or when no key is open.
    std::string ReadSystemID() const;
    bool WriteSystemID(const std::string& text);

    // $TOLLEN_REGISTRY_ROOT when set, else "tollen-registry" in
    // $XDG_RUNTIME_DIR, else "/dev/shm/tollen-registry-<uid>".
    static std::string DefaultRoot();

private:
    std::string m_Root;
    int m_hKey = -1;  // folder of the open key; -1 while only the root is held
};

}  // namespace risk
}  // namespace kuno
