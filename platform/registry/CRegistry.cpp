#include "CRegistry.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kuno {
namespace risk {

namespace {
const char* const kValueName = "SystemID";
const std::size_t kValueBuffer = 200;  // the reader's buffer, terminating zero included
const mode_t kPrivate = 0700;

bool IsOurs(int fd, bool privateMode)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return !privateMode || (info.st_mode & 07777) == kPrivate;
}

// The folder, opened without following a link at its last step; -1 unless
// it is a folder of this user (with mode 0700 when asked).
int OpenOwnFolder(int at, const char* name, bool privateMode)
{
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!IsOurs(fd, privateMode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes the root 0700 when it is missing, then opens it if it is ours with
// exactly that mode.
int OpenRoot(const std::string& root)
{
    std::error_code ec;
    const std::filesystem::path path(root);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    if (::mkdir(root.c_str(), kPrivate) != 0 && errno != EEXIST)
        return -1;
    return OpenOwnFolder(AT_FDCWD, root.c_str(), true);
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
}  // namespace

CRegistry::CRegistry(std::string root) : m_Root(std::move(root)) {}

CRegistry::~CRegistry()
{
    if (m_hKey >= 0)
        ::close(m_hKey);
}

std::string CRegistry::DefaultRoot()
{
    if (const char* root = std::getenv("TOLLEN_REGISTRY_ROOT"); root && *root)
        return root;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/tollen-registry";
    return "/dev/shm/tollen-registry-" + std::to_string(::geteuid());
}

bool CRegistry::CreateVolatileKey(const std::string& keyPath)
{
    if (m_Root.empty() || keyPath.empty())
        return false;
    int folder = OpenRoot(m_Root);
    if (folder < 0)
        return false;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        std::size_t end = keyPath.find('\\', start);
        if (end == std::string::npos)
            end = keyPath.size();
        const std::string part = keyPath.substr(start, end - start);
        // Each step stays one folder down: no empty, "." or ".." step and
        // no separator of the file system inside a name.
        int next = -1;
        if (!part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos) {
            if (::mkdirat(folder, part.c_str(), kPrivate) == 0 || errno == EEXIST)
                next = OpenOwnFolder(folder, part.c_str(), false);
        }
        ::close(folder);
        if (next < 0)
            return false;
        folder = next;
        start = end + 1;
    }
    if (m_hKey >= 0)
        ::close(m_hKey);
    m_hKey = folder;
    return true;
}

std::string CRegistry::ReadSystemID() const
{
    if (m_hKey < 0)
        return {};
    // Neither a link nor anything but a plain file is read (a pipe would block).
    const int fd = ::openat(m_hKey, kValueName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    std::string raw;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[kValueBuffer + 1];
        ssize_t count = 0;
        while (raw.size() <= kValueBuffer
               && (count = ::read(fd, buffer, sizeof(buffer) - raw.size())) != 0) {
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                raw.clear();
                break;
            }
            raw.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
    if (raw.size() > kValueBuffer)
        return {};
    return raw.substr(0, raw.find('\0'));
}

bool CRegistry::WriteSystemID(const std::string& text)
{
    if (m_hKey < 0 || text.size() + 1 > kValueBuffer)
        return false;
    // A new file of our own under a name nobody can guess, renamed over the
    // value: a reader never sees half a value and a planted link is replaced,
    // never written through.
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = std::string(kValueName) + ".tmp" + std::to_string(random()) + std::to_string(random());
        fd = ::openat(m_hKey, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text.c_str(), text.size() + 1);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::renameat(m_hKey, temp.c_str(), m_hKey, kValueName) != 0) {
        ::unlinkat(m_hKey, temp.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace risk
}  // namespace kuno
