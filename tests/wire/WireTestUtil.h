#pragma once
// Helpers shared by the wire tests: byte strings written as hexadecimal, temporary
// folders, and running the openssl command line as an independent implementation.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace wiretest {

// "0a 0B ff" -> the three bytes; blanks are ignored.
inline std::string Bytes(const std::string& hex)
{
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits.push_back(c);
    if (digits.size() % 2) throw std::invalid_argument("odd hex: " + hex);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Bytes as lowercase hexadecimal separated by blanks, for readable failures.
inline std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Bytes as one run of lowercase hexadecimal digits, as openssl takes keys.
inline std::string PlainHex(const std::string& bytes)
{
    std::string out = Hex(bytes);
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
}

// A folder that lives as long as the object.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/tollen-wire-test-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        m_Path = pattern;
    }
    ~TempDir() { std::system(("rm -rf '" + m_Path + "'").c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_Path; }
    std::string file(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a shell command line; true when it exits with 0.
inline bool Run(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// openssl enc -aes-256-cbc over data; encrypt or decrypt. Throws when openssl fails.
inline std::string OpensslAes(bool encrypt, const std::string& data, const std::string& keyHex,
                              const std::string& ivHex)
{
    TempDir dir;
    WriteFile(dir.file("in"), data);
    const std::string cmd = std::string("openssl enc -aes-256-cbc ") + (encrypt ? "-e" : "-d") + " -K " + keyHex +
                            " -iv " + ivHex + " -in " + dir.file("in") + " -out " + dir.file("out");
    if (!Run(cmd)) throw std::runtime_error("openssl enc failed");
    return ReadFile(dir.file("out"));
}

// openssl dgst -md5 of data, as 32 lowercase hexadecimal characters.
inline std::string OpensslMd5(const std::string& data)
{
    TempDir dir;
    WriteFile(dir.file("in"), data);
    if (!Run("openssl dgst -md5 -r " + dir.file("in") + " > " + dir.file("out")))
        throw std::runtime_error("openssl dgst failed");
    return ReadFile(dir.file("out")).substr(0, 32);
}

}  // namespace wiretest
