/*
 * Decides whether the machine is online by walking the interface list from getifaddrs.
 * InternetGetConnectedState owns and frees the list; AnyInterfaceOnline only reads a list it is
 * given and applies the rule.
 */
#include "CNetState.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>

namespace kuno {
namespace risk {

bool CNetState::InternetGetConnectedState(int& error, bool loopbackServersOnly)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        error = errno;
        return false;
    }
    const bool online = AnyInterfaceOnline(list, loopbackServersOnly);
    ::freeifaddrs(list);
    // A failed query keeps its own errno; ENETDOWN is reported only after a full walk that found
    // no match.
    if (!online)
        error = ENETDOWN;
    return online;
}

bool CNetState::AnyInterfaceOnline(const ifaddrs* list, bool loopbackServersOnly)
{
    for (const ifaddrs* item = list; item; item = item->ifa_next) {
        // Entries with no address are skipped; one interface can appear once per address.
        if (!item->ifa_addr)
            continue;
        const int family = item->ifa_addr->sa_family;
        const unsigned flags = item->ifa_flags;
        // Needs an IPv4 or IPv6 address on an interface that is both up and running; loopback
        // counts only when loopbackServersOnly is set.
        if ((family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING)
            && (loopbackServersOnly || !(flags & IFF_LOOPBACK)))
            return true;
    }
    return false;
}

}  // namespace risk
}  // namespace kuno
