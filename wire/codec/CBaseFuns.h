/*
 * Declares the utility object behind IBaseFuns. It keeps a table from hash code to text, guarded
 * by a reader-writer lock. The host name and machine identifier are filled on first use under one
 * mutex, and an atomic flag lets later identifier reads skip the lock. With a null registry, each
 * process makes a fresh identifier.
 */
#pragma once

#include "IBaseFuns.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace kuno {
namespace risk {

class CRegistry;

class CBaseFuns final : public IBaseFuns {
public:
    // registry: where the machine identifier is kept; null keeps none.
    explicit CBaseFuns(boost::shared_ptr<CRegistry> registry);
    ~CBaseFuns();

    std::string GetModuleFolder(const std::string& moduleName) override;
    std::string GetModulePath(const std::string& moduleName) override;
    std::string NewUniqueId() override;
    unsigned int GetStringHashCode(const std::string& text) override;
    std::string GetStringByHashCode(unsigned int code) override;
    std::string BytesToHex(const std::string& bytes, bool upper) override;
    std::string HexToBytes(const std::string& hex) override;
    // The format check counts the hidden this as argument 1, so the format string is argument 2
    // and the values start at 3.
    std::string FormatString(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    std::string GetMD5(const std::string& bytes) override;
    std::string EncodeAES(const std::string& data, const std::string& key) override;
    std::string DecodeAES(const std::string& data, const std::string& key) override;
    std::string GetCurrentDateTime() override;
    int GetProcessId() override;
    std::string GetSystemID() override;
    bool Base64Encode(const std::string& in, std::string& out) override;
    bool Base64Decode(const std::string& in, std::string& out) override;
    std::string GetHostName() override;

    // The hash alone, without recording the text.
    static unsigned int HashOf(const std::string& text);

private:
    std::string HostNameLocked();  // m_CacheMutex held

    // Maps each hash code to the last text recorded under it; the table grows with each distinct
    // code and is never cleared.
    std::unordered_map<unsigned int, std::string> m_HashStringMap;
    std::shared_mutex m_HashMutex;

    boost::shared_ptr<CRegistry> m_Registry;
    // Filled once; the lock makes the first fill safe from several threads.
    std::mutex m_CacheMutex;
    std::string m_HostName;
    std::string m_SystemID;
    // Set only after m_SystemID is complete, and never reset.
    std::atomic<bool> m_SystemIDReady{false};
};

}  // namespace risk
}  // namespace kuno
