// A host whose only interface is loopback, with the machine's own network
// test: links to servers on 127.0.0.1 come up and stay up; a server beyond
// loopback makes the machine count as offline, as before. Runs in a network
// namespace of its own (in-loopback-namespace.sh).

#include "CConnectManager.h"

#include "ErrorTableEnvironment.h"
#include "LinkNetFixture.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <cstring>

namespace {

// Registered during static initialisation, so the environment is in place before the tests run.
const auto* const g_ErrorTable = ::testing::AddGlobalTestEnvironment(new ErrorTableEnvironment);

// Only true if every entry is named "lo"; getifaddrs lists one entry per address, so lo may appear
// several times. A failing getifaddrs counts as not loopback-only.
bool OnlyLoopbackInterfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool onlyLoopback = true;
    for (const ifaddrs* item = list; item; item = item->ifa_next)
        onlyLoopback = onlyLoopback && std::strcmp(item->ifa_name, "lo") == 0;
    ::freeifaddrs(list);
    return onlyLoopback;
}

// Loopback starts down in a new network namespace. This reads lo's flags, adds IFF_UP and writes
// them back; a failed socket or read skips the write.
bool BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        ::close(fd);
    return up;
}

class LoopbackOnlyHost : public LinkNetTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("TOLLEN_NO_NETNS"))
            GTEST_SKIP() << "no network namespace on this machine";
        ASSERT_TRUE(OnlyLoopbackInterfaces()) << "not in a loopback-only namespace";
        ASSERT_TRUE(BringLoopbackUp());
        LinkNetTest::SetUp();
        // At 20 ms, the 300 ms sleep in the first test spans about 15 monitor cycles.
        manager.SetMonitorPeriod(boost::posix_time::milliseconds(20));
    }
    void Start(const std::vector<std::string>& addresses)
    {
        for (const auto& address : addresses)
            params->servers.push_back({address, "", ""});
        // An ID of 0 in the returned result means SetServer accepted the list.
        ASSERT_EQ(manager.SetServer(params)->ID, 0);
    }

    CConnectManager manager;
};

TEST_F(LoopbackOnlyHost, LinksToLoopbackServersComeUpAndStayUp)
{
    CTestRiskServer server;
    Start({server.Address()});
    ASSERT_TRUE(spi.WaitForCount("onConnected", 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // some monitor cycles
    EXPECT_TRUE(CallsNamed("OnMyDisConnected").empty());
    EXPECT_TRUE(CallsNamed("onDisConnected").empty());
    EXPECT_TRUE(manager.Links().at(0)->IsConnected());
}

TEST_F(LoopbackOnlyHost, AServerBeyondLoopbackLeavesTheMachineOffline)
{
    CTestRiskServer server;
    Start({server.Address(), "192.0.2.1:9"});
    ASSERT_TRUE(spi.WaitForCount("onDisConnected", 1));
    // The reason is set from the monitor cycle, so it is polled rather than read once.
    EXPECT_TRUE(Eventually([&] { return manager.Links().at(0)->GetReason() == "LocalError : 100"; }));
    EXPECT_TRUE(CallsNamed("onConnected").empty());
}

} // namespace
