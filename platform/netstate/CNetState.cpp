#include "CNetState.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>

namespace kuno {
namespace risk {

bool CNetState::InternetGetConnectedState(int& error)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        error = errno;
        return false;
    }
    bool online = false;
    for (const ifaddrs* item = list; item && !online; item = item->ifa_next) {
        if (!item->ifa_addr)
            continue;
        const int family = item->ifa_addr->sa_family;
        const unsigned flags = item->ifa_flags;
        online = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING)
                 && !(flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    if (!online)
        error = ENETDOWN;
    return online;
}

}  // namespace risk
}  // namespace kuno
