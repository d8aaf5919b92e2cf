/*
 * Tests CConnectManager against test risk servers, dead addresses and a listener that never reads.
 * The fixture checks the links every 20 ms and decides whether the network is up through online:
 * when it is false, the link check fails and reports ENETDOWN. A test first gives the manager a
 * server list through SetServer, then queues frames with Send, which routes them by send type.
 * Per-link and whole-set connect and disconnect reports reach the recording spi.
 * ExitSendThreadAndCloseSocket writes the queued frames, then closes the sockets, and after it
 * Send fails with 2003.
 */
#include "CConnectManager.h"

#include "ErrorTableEnvironment.h"
#include "LinkNetFixture.h"

#include <ace/Reactor.h>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <cerrno>
#include <memory>
#include <set>

namespace {

const auto* const g_ErrorTable = ::testing::AddGlobalTestEnvironment(new ErrorTableEnvironment);

using kuno::risk::SendType;

class CConnectManagerTest : public LinkNetTest
{
protected:
    // The error is set on every call, but it is only reported when online is false, as the
    // no-network test checks.
    void SetUp() override
    {
        LinkNetTest::SetUp();
        manager.SetMonitorPeriod(boost::posix_time::milliseconds(20));
        manager.SetNetworkTest([this](int& error) {
            error = ENETDOWN;
            return online.load();
        });
    }
    // Adds to the fixture's params rather than a fresh list, and requires SetServer to accept it
    // with ID 0.
    void Start(const std::vector<std::string>& addresses)
    {
        for (const auto& address : addresses)
            params->servers.push_back({address, "", ""});
        ASSERT_EQ(manager.SetServer(params)->ID, 0);
    }
    // Holds only when there are exactly count links and every one of them is connected.
    bool WaitForLinks(size_t count)
    {
        return Eventually([&] {
            const auto links = manager.Links();
            size_t up = 0;
            for (const auto& link : links)
                up += link->IsConnected();
            return links.size() == count && up == count;
        });
    }
    // A request frame the servers record, told apart by its request id.
    static std::string Request(int requestID)
    {
        kuno::risk::Heartbeat beat;
        beat.HeartbeatStr = "beat";
        return CTestRiskServer::EncodeFrame("ReqHeartBeat", beat, requestID, "s");
    }
    // A multiset keeps duplicates, so a frame written twice to one server would show up in the
    // comparisons.
    static std::multiset<int> RequestIDs(const CTestRiskServer& server)
    {
        std::multiset<int> ids;
        for (const auto& request : server.Requests())
            ids.insert(request.Header.RequestID);
        return ids;
    }

    std::atomic<bool> online{true};
    CConnectManager manager;
};

// A frame of about one MiB, big enough to fill a silent peer's buffers quickly.
std::string BigFrame()
{
    kuno::risk::ReqBZDataInfo query;
    query.jsonData.assign(1u << 20, 'j');
    return CTestRiskServer::EncodeFrame("reqBZData", query, 7, "s");
}


// In each rejected case no link is made and no send task exists. Send then returns 2003 with the
// reason text, and good never sees a connection, not even for the valid first and third entries.
TEST_F(CConnectManagerTest, ServerListsThatStartNothing)
{
    CTestRiskServer good;
    const struct {
        const char* name;
        std::vector<std::string> addresses;
        int id;
        std::string detail;
    } cases[] = {
        {"empty list", {}, 2001, ""},
        {"unresolvable second entry", {good.Address(), "nohost.invalid:4000", good.Address()}, 2002,
         "nohost.invalid:4000"},
        {"port out of range", {"127.0.0.1:70000"}, 2002, "127.0.0.1:70000"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CConnectManager fresh;
        auto list = boost::make_shared<InitParams>();
        list->spi = &spi;
        for (const auto& address : test.addresses)
            list->servers.push_back({address, "", ""});
        const auto result = fresh.SetServer(list);
        EXPECT_EQ(result->ID, test.id);
        if (!test.detail.empty()) {
            EXPECT_NE(result->Msg.find(test.detail), std::string::npos) << result->Msg;
        }
        const auto sent = fresh.Send(Request(1), kuno::risk::SendToAll);
        EXPECT_EQ(sent.ID, 2003) << "no send task was started";
        EXPECT_NE(sent.Msg.find("Reason : nullptr == m_PCTask.get()"), std::string::npos);
        EXPECT_TRUE(fresh.Links().empty());
    }
    EXPECT_EQ(good.Connections(), 0u);
}

TEST_F(CConnectManagerTest, AnEmptyAddressPassesButNeverConnects)
{
    // SetServer accepts the empty entry with ID 0; only the open fails, and it shows as an "Open
    // Error" link and a disconnect report.
    Start({""});
    ASSERT_TRUE(spi.WaitForCount("onDisConnected", 1));
    const auto links = manager.Links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_FALSE(links[0]->IsConnected());
    EXPECT_EQ(links[0]->GetReason(), "Open Error");
}

TEST_F(CConnectManagerTest, AggregateReportsFollowTheFirstLiveLinkOnly)
{
    // With both links dead, the whole set is reported down once with 2004. The marker lists each
    // link as "Local:,Server:address;", with an empty local part because neither was ever
    // connected.
    const auto dead = DeadAddresses(2);
    const std::string &a = dead[0], &b = dead[1];
    Start(dead);
    ASSERT_TRUE(spi.WaitForCount("onDisConnected", 1));
    auto downs = CallsNamed("onDisConnected");
    EXPECT_EQ(downs[0].id, 2004);
    EXPECT_EQ(downs[0].marker, "Local:,Server:" + a + ";Local:,Server:" + b + ";");
    EXPECT_EQ(spi.Count("OnMyDisConnected"), 0u) << "links that never were up report no fall";

    const auto portOf = [](const std::string& address) {
        return static_cast<unsigned short>(std::stoi(address.substr(address.rfind(':') + 1)));
    };
    CTestRiskServer first(portOf(a));
    ASSERT_TRUE(spi.WaitForCount("onConnected", 1));
    const auto up = CallsNamed("onConnected")[0];
    // The first link coming up raises the set-wide connect with ID 0, and its marker names only
    // that link's local and server address.
    EXPECT_EQ(up.id, 0);
    EXPECT_EQ(up.marker, "Local:" + manager.Links()[0]->GetLocalAddr() + ",Server:" + a + ";");

    CTestRiskServer second(portOf(b));
    ASSERT_TRUE(spi.WaitForCount("OnMyConnected", 2));
    ASSERT_TRUE(WaitForLinks(2));
    // Waits up to 200 ms, about ten monitor cycles, for a second set-wide connect that must not
    // come when the second link comes up.
    spi.WaitForCount("onConnected", 2, 200); // a few more cycles
    EXPECT_EQ(spi.Count("onConnected"), 1u);
    EXPECT_EQ(spi.Count("onDisConnected"), 1u);
}

TEST_F(CConnectManagerTest, AKilledServerIsReportedDownAndReconnectedWhenBack)
{
    auto server = std::make_unique<CTestRiskServer>();
    const unsigned short port = server->Port();
    const std::string address = server->Address();
    Start({address});
    ASSERT_TRUE(spi.WaitForCount("onConnected", 1));
    // Gives the monitor about ten more cycles to show that a link staying up is not reported
    // again.
    spi.WaitForCount("onConnected", 2, 200);
    EXPECT_EQ(spi.Count("onConnected"), 1u) << "connect is reported once";
    EXPECT_EQ(spi.Count("OnMyConnected"), 1u);

    server.reset();
    ASSERT_TRUE(spi.WaitForCount("onDisConnected", 1));
    const auto linkDown = CallsNamed("OnMyDisConnected");
    ASSERT_EQ(linkDown.size(), 1u);
    EXPECT_NE(linkDown[0].marker.find(",Server:" + address + ",Reason:handle_close"), std::string::npos)
        << linkDown[0].marker;
    const auto down = CallsNamed("onDisConnected")[0];
    EXPECT_EQ(down.id, 2004);

    // The server comes back on the same port, and the manager reconnects by itself without another
    // SetServer.
    server = std::make_unique<CTestRiskServer>(port);
    ASSERT_TRUE(spi.WaitForCount("onConnected", 2));
    EXPECT_EQ(spi.Count("OnMyConnected"), 2u);
    EXPECT_TRUE(server->WaitForConnections(1));
}

TEST_F(CConnectManagerTest, SendTypesReachTheirServers)
{
    CTestRiskServer a, b;
    Start({a.Address(), b.Address()});
    ASSERT_TRUE(WaitForLinks(2));
    // Which of the two links is current is not fixed, so the expectations below follow whichever
    // index the manager reports.
    const unsigned current = manager.CurrentIndex();
    ASSERT_LT(current, 2u);
    CTestRiskServer& chosen = current == 0 ? a : b;
    CTestRiskServer& other = current == 0 ? b : a;

    EXPECT_EQ(manager.Send(Request(10), kuno::risk::SendToAll).ID, 0);
    EXPECT_EQ(manager.Send(Request(11), kuno::risk::SendToCurrent).ID, 0);
    EXPECT_EQ(manager.Send(Request(12), kuno::risk::SendToAllButCurrent).ID, 0);
    // An unknown send type still returns 0, yet neither server records request 13.
    EXPECT_EQ(manager.Send(Request(13), static_cast<SendType>(7)).ID, 0);
    // The one send worker writes in queue order: once the last frame is in,
    // every earlier one is.
    manager.Send(Request(99), kuno::risk::SendToAll);
    ASSERT_TRUE(Eventually([&] { return RequestIDs(a).count(99) && RequestIDs(b).count(99); }));
    EXPECT_EQ(RequestIDs(chosen), (std::multiset<int>{10, 11, 99}));
    EXPECT_EQ(RequestIDs(other), (std::multiset<int>{10, 12, 99}));
    EXPECT_EQ(manager.CurrentIndex(), current);
}

TEST_F(CConnectManagerTest, TheCurrentServerFailsOverAndStaysWhereTheWriteWorked)
{
    auto a = std::make_unique<CTestRiskServer>();
    auto b = std::make_unique<CTestRiskServer>();
    Start({a->Address(), b->Address()});
    ASSERT_TRUE(WaitForLinks(2));
    const unsigned current = manager.CurrentIndex();
    // With two servers the indices are 0 and 1, so 1 − current is the other one.
    const unsigned next = 1 - current;
    auto& dying = current == 0 ? a : b;
    CTestRiskServer& survivor = current == 0 ? *b : *a;

    dying.reset();
    // The current link is seen down before sending, so both SendToCurrent frames must land on the
    // survivor, and the current index moves to it.
    ASSERT_TRUE(Eventually([&] { return !manager.Links()[current]->IsConnected(); }));
    manager.Send(Request(1), kuno::risk::SendToCurrent);
    manager.Send(Request(2), kuno::risk::SendToCurrent);
    ASSERT_TRUE(survivor.WaitForRequests(2));
    EXPECT_EQ(RequestIDs(survivor), (std::multiset<int>{1, 2}));
    EXPECT_EQ(manager.CurrentIndex(), next);

    // With a single server, every-server-but-the-current writes nothing.
    manager.Send(Request(3), kuno::risk::SendToAllButCurrent);
    // Request 4 marks the end: since frames are written in order, once 4 has arrived, request 3
    // would already have arrived if it were sent.
    manager.Send(Request(4), kuno::risk::SendToCurrent);
    ASSERT_TRUE(survivor.WaitForRequests(3));
    EXPECT_EQ(RequestIDs(survivor), (std::multiset<int>{1, 2, 4}));
}

TEST_F(CConnectManagerTest, WithEveryLinkDownAFrameIsDroppedAndTheIndexStays)
{
    Start(DeadAddresses(3));
    ASSERT_TRUE(spi.WaitForCount("onDisConnected", 1));
    const unsigned current = manager.CurrentIndex();
    // The frame has no live link to go to; it is dropped and the current index does not move.
    manager.Send(Request(1), kuno::risk::SendToCurrent);
    manager.ExitSendThreadAndCloseSocket(); // writes what was queued, then stops
    EXPECT_EQ(manager.CurrentIndex(), current);
    const auto late = manager.Send(Request(2), kuno::risk::SendToCurrent);
    EXPECT_EQ(late.ID, 2003);
    EXPECT_NE(late.Msg.find("Reason : nullptr == m_PCTask.get()"), std::string::npos);
}

TEST_F(CConnectManagerTest, StoppingWritesQueuedFramesThenClosesEverySocket)
{
    CTestRiskServer a, b;
    Start({a.Address(), b.Address()});
    ASSERT_TRUE(WaitForLinks(2));
    std::vector<ACE_HANDLE> handles;
    for (const auto& link : manager.Links())
        handles.push_back(link->get_handle());
    // Fifty frames per server are queued before stopping. Each server must receive all 50 and then
    // lose its connection.
    for (int id = 1; id <= 50; ++id)
        manager.Send(Request(id), kuno::risk::SendToAll);
    manager.ExitSendThreadAndCloseSocket();
    EXPECT_TRUE(a.WaitForRequests(50));
    EXPECT_TRUE(b.WaitForRequests(50));
    EXPECT_TRUE(Eventually([&] { return a.Connections() == 0 && b.Connections() == 0; }));
    for (const ACE_HANDLE handle : handles) {
        ACE_Event_Handler* stale = nullptr;
        // A lookup that returns −1 means the old handles no longer have read handlers registered
        // with the singleton reactor.
        EXPECT_EQ(ACE_Reactor::instance()->handler(handle, ACE_Event_Handler::READ_MASK, &stale), -1);
    }
}

TEST_F(CConnectManagerTest, ASecondServerListReplacesTheFirst)
{
    CTestRiskServer first, second;
    Start({first.Address()});
    ASSERT_TRUE(WaitForLinks(1));
    ASSERT_TRUE(first.WaitForConnections(1));

    auto next = boost::make_shared<InitParams>();
    next->spi = &spi;
    next->servers.push_back({second.Address(), "", ""});
    // Replacing the list closes the connection to first. The single remaining link goes to second,
    // and a later SendToCurrent reaches second only.
    ASSERT_EQ(manager.SetServer(next)->ID, 0);
    ASSERT_TRUE(second.WaitForConnections(1));
    EXPECT_TRUE(Eventually([&] { return first.Connections() == 0; }));
    ASSERT_TRUE(Eventually([&] {
        const auto links = manager.Links();
        return links.size() == 1 && links[0]->IsConnected() && links[0]->GetServerAddr() == second.Address();
    }));
    manager.Send(Request(5), kuno::risk::SendToCurrent);
    ASSERT_TRUE(second.WaitForRequests(1));
    EXPECT_TRUE(first.Requests().empty());
}

TEST_F(CConnectManagerTest, NoNetworkTakesEveryLinkDownWithTheLocalError)
{
    CTestRiskServer server;
    Start({server.Address()});
    ASSERT_TRUE(spi.WaitForCount("onConnected", 1));

    online = false;
    ASSERT_TRUE(spi.WaitForCount("onDisConnected", 1));
    const auto linkDown = CallsNamed("OnMyDisConnected");
    ASSERT_EQ(linkDown.size(), 1u);
    // The per-link marker carries the number written by the network check, ENETDOWN, after
    // "LocalError : ".
    EXPECT_NE(linkDown[0].marker.find(",Reason:LocalError : " + std::to_string(ENETDOWN)), std::string::npos)
        << linkDown[0].marker;
    EXPECT_EQ(CallsNamed("onDisConnected")[0].id, 2004);

    online = true;
    ASSERT_TRUE(spi.WaitForCount("onConnected", 2));
    EXPECT_TRUE(Eventually([&] { return server.Connections() == 1; })) << "no socket is left open beside the new one";
}

TEST_F(CConnectManagerTest, TwentyKillsAndRestartsLeakNothingAndDeliverEachFrameOnce)
{
    auto server = std::make_unique<CTestRiskServer>();
    const unsigned short port = server->Port();
    Start({server->Address()});
    ASSERT_TRUE(spi.WaitForCount("onConnected", 1));
    // The descriptor count is taken only after the first connection, so each round must return to
    // it: every socket of a dropped link has to be closed.
    const size_t descriptors = OpenDescriptors();

    const int rounds = 20;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        server->Push({CTestRiskServer::Send(CashFrame("frame " + std::to_string(round)))});
        // In round 5, for example, the wait is for the fifth cash frame, the fifth link drop and
        // then the sixth link connect.
        ASSERT_TRUE(spi.WaitForCount("onRtnCash", static_cast<size_t>(round)));
        server.reset();
        ASSERT_TRUE(spi.WaitForCount("OnMyDisConnected", static_cast<size_t>(round)));
        server = std::make_unique<CTestRiskServer>(port);
        ASSERT_TRUE(spi.WaitForCount("OnMyConnected", static_cast<size_t>(round) + 1));
        ASSERT_TRUE(server->WaitForConnections(1));
    }
    server->Push({CTestRiskServer::Send(CashFrame("last"))});
    ASSERT_TRUE(spi.WaitForCount("onRtnCash", rounds + 1));

    EXPECT_TRUE(manager.Links()[0]->IsConnected());
    EXPECT_EQ(OpenDescriptors(), descriptors);
    const auto delivered = Delivered();
    // Twenty rounds plus the last frame give 21 deliveries, and all of their texts must differ.
    EXPECT_EQ(delivered.size(), static_cast<size_t>(rounds + 1));
    EXPECT_EQ(std::set<std::string>(delivered.begin(), delivered.end()).size(), delivered.size())
        << "no frame is delivered twice";
}

} // namespace

// While a write waits for a server that stopped reading, the other link is
// still read and watched; when that server goes, the write ends with it.
TEST_F(CConnectManagerTest, AWriteToAServerThatStopsReadingHoldsUpNoOtherLink)
{
    // The silent listener is first in the list, so links[0] below is the link whose write waits.
    SilentListener silent;
    CTestRiskServer good;
    params->WriteTimeOutMs = 120000;  // the write waits; only the server's end ends it
    Start({silent.Address(), good.Address()});
    ASSERT_TRUE(WaitForLinks(2));
    ASSERT_TRUE(spi.WaitForCount("OnMyConnected", 2));
    const std::string big = BigFrame();
    // 64 one-MiB frames to every server fill the silent peer's buffers, and the send worker blocks
    // on that link.
    for (int i = 0; i < 64; ++i)
        manager.Send(big, kuno::risk::SendToAll);
    const auto links = manager.Links();

    good.Push({CTestRiskServer::Send(CashFrame("while-stuck"))});
    EXPECT_TRUE(Eventually([&] { return Delivered() == std::vector<std::string>{"while-stuck"}; }))
        << "the reactor still reads the other link";
    good.CloseAll();
    EXPECT_TRUE(spi.WaitForCount("OnMyDisConnected", 1)) << "the monitor still reports";
    EXPECT_TRUE(links[0]->IsConnected()) << "the write to the silent server is still waiting";

    silent.Close();
    EXPECT_TRUE(Eventually([&] { return !links[0]->IsConnected(); }));
    // Stopping runs on another thread with a 30 s bound, so a stop that hangs fails the test
    // instead of stalling the run.
    auto stopped = std::async(std::launch::async, [this] { manager.ExitSendThreadAndCloseSocket(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}
