// A test process as the sanitizer check sees one: it opens the desk log,
// which points its standard error stream at the log file, and then, when
// asked, does what a sanitizer reports. The check runs it to show that such
// a report still reaches the check's own output.
//
//   sanitizer_probe                  opens the log and ends well
//   sanitizer_probe use-after-free   reads a freed block (AddressSanitizer)
//   sanitizer_probe freed-in-child   the same in a child whose end is not judged
//   sanitizer_probe race             two threads write one value (ThreadSanitizer)

#include "KULogManager.h"
#include "MLogMgr.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Read through a volatile pointer, so the compiler keeps the freed read.
int readFreed()
{
    int* volatile block = new int[4]{1, 2, 3, 4};
    delete[] block;
    return block[2];
}

int g_nShared = 0;

// The value is read after, so the writes stay.
int race()
{
    std::thread first([] { g_nShared = 1; });
    std::thread second([] { g_nShared = 2; });
    first.join();
    second.join();
    return g_nShared;
}

} // namespace

int main(int argc, char* argv[])
{
    MLogMgr::instance();
    MLOG_INFO(QStringLiteral("sanitizer probe"));
    KULogManager::instance()->flush();
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "use-after-free") == 0)
        return readFreed();
    if (std::strcmp(what, "freed-in-child") == 0) {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(readFreed());
        ::waitpid(child, nullptr, 0);
        return 0;
    }
    if (std::strcmp(what, "race") == 0)
        std::printf("written last: %d\n", race());
    std::printf("probe ended\n");
    return 0;
}
