/*
 * Checks CNetState::AnyInterfaceOnline against hand-built interface lists instead of the host's
 * real ones. Online() turns (family, flags) pairs into a linked ifaddrs chain. The table test runs
 * every case twice, once as if servers sit anywhere and once as if all servers are on loopback.
 */
#include "CNetState.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

namespace {

using kuno::risk::CNetState;

struct Interface
{
    // Family 0 leaves ifa_addr null, as for an interface with no address.
    int family; // 0: no address
    unsigned flags;
};

bool Online(const std::vector<Interface>& interfaces, bool loopbackServersOnly)
{
    // Both vectors are sized once and never grow, so the ifa_addr and ifa_next pointers into them
    // stay valid through the call.
    std::vector<sockaddr_storage> addresses(interfaces.size());
    std::vector<ifaddrs> list(interfaces.size());
    for (size_t i = 0; i < interfaces.size(); ++i) {
        addresses[i].ss_family = static_cast<sa_family_t>(interfaces[i].family);
        // Only ss_family is set; the vector value-initializes the rest of each address to zero.
        list[i].ifa_addr = interfaces[i].family ? reinterpret_cast<sockaddr*>(&addresses[i]) : nullptr;
        list[i].ifa_flags = interfaces[i].flags;
        list[i].ifa_next = i + 1 < list.size() ? &list[i + 1] : nullptr;
    }
    // An empty case passes nullptr, the head of an empty chain.
    return CNetState::AnyInterfaceOnline(list.empty() ? nullptr : list.data(), loopbackServersOnly);
}

// Loopback counts only when every server is reached through it.
TEST(CNetState, OnlineNeedsAnInterfaceThatIsUpWithAnAddress)
{
    // Up means both IFF_UP and IFF_RUNNING; the "administratively down" and "without carrier"
    // cases each drop one of the two flags.
    const unsigned up = IFF_UP | IFF_RUNNING;
    const struct {
        const char* name;
        std::vector<Interface> interfaces;
        bool online;
        bool onlineForLoopbackServers;
    } cases[] = {
        {"no interfaces", {}, false, false},
        {"loopback only", {{AF_INET, up | IFF_LOOPBACK}, {AF_INET6, up | IFF_LOOPBACK}}, false, true},
        {"loopback down", {{AF_INET, IFF_LOOPBACK}}, false, false},
        {"ethernet with IPv4", {{AF_INET, up | IFF_LOOPBACK}, {AF_INET, up}}, true, true},
        {"ethernet with IPv6 only", {{AF_INET6, up}}, true, true},
        {"ethernet administratively down", {{AF_INET, IFF_RUNNING}}, false, false},
        {"ethernet up without carrier", {{AF_INET, IFF_UP}}, false, false},
        {"link-layer entry only", {{AF_PACKET, up}}, false, false},
        {"entry without address", {{0, up}}, false, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Online(test.interfaces, false), test.online) << test.name;
        EXPECT_EQ(Online(test.interfaces, true), test.onlineForLoopbackServers) << test.name << ", loopback servers";
    }
}

} // namespace
