#pragma once
// Stand-in for the connected-state query of the system's internet library:
// the machine counts as online while an interface other than loopback is up
// and has an address. When every server the caller talks to is a loopback
// address, an up loopback interface is enough: a host without any other
// interface can still reach a server on 127.0.0.1.

struct ifaddrs;

namespace kuno {
namespace risk {

class CNetState final {
public:
    // True when online. Otherwise error receives the system error number of
    // the failed query, or ENETDOWN when no such interface is up.
    static bool InternetGetConnectedState(int& error, bool loopbackServersOnly = false);
    // The rule applied to an interface list as getifaddrs gives it.
    static bool AnyInterfaceOnline(const ifaddrs* list, bool loopbackServersOnly = false);
};

}  // namespace risk
}  // namespace kuno
