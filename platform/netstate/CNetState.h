#pragma once
// Stand-in for the connected-state query of the system's internet library:
// the machine counts as online while an interface other than loopback is up
// and has an address.

struct ifaddrs;

namespace kuno {
namespace risk {

class CNetState final {
public:
    // True when online. Otherwise error receives the system error number of
    // the failed query, or ENETDOWN when no such interface is up.
    static bool InternetGetConnectedState(int& error);
    // The rule applied to an interface list as getifaddrs gives it.
    static bool AnyInterfaceOnline(const ifaddrs* list);
};

}  // namespace risk
}  // namespace kuno
