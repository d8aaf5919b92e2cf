/*
 * Tests CReactorService, the network link registered with the ACE reactor, against a
 * CTestRiskServer. Frames received must reach the callback object whole, however the stream is
 * cut, and NotifyLinkState must report each rise and fall once. Every way the link goes down must
 * also leave the reactor and close the socket, so that Reconnect starts clean. The LinkNetTest
 * base supplies params, spi and helpers such as CashFrame and Delivered. Connected builds a link,
 * connects it and waits until the server has seen the connection.
 */
#include "CReactorService.h"

#include "ErrorTableEnvironment.h"
#include "LinkNetFixture.h"
#include "SilentListener.h"

#include <ace/Guard_T.h>
#include <ace/Lock.h>
#include <ace/Reactor.h>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

// The error table must be loaded before any test runs, since link reports carry error ids from it.
const auto* const g_ErrorTable = ::testing::AddGlobalTestEnvironment(new ErrorTableEnvironment);

using Link = boost::shared_ptr<CReactorService>;

class CReactorServiceTest : public LinkNetTest
{
protected:
    Link Connected(const CTestRiskServer& server)
    {
        auto link = boost::make_shared<CReactorService>();
        link->SetInitParams(params);
        link->Reconnect(server.Address());
        // The server's own count is awaited too, so later pushes are known to reach this link.
        EXPECT_TRUE(link->IsConnected());
        EXPECT_TRUE(server.WaitForConnections(1));
        return link;
    }
};

TEST_F(CReactorServiceTest, FramesArriveWholeHoweverTheStreamIsCut)
{
    const std::string a = CashFrame("A"), b = CashFrame("B"), c = CashFrame("C");
    // Each case cuts the same three frames differently: byte by byte, all in one write, or split
    // inside the third frame with a pause.
    const struct {
        const char* name;
        ServerReply reply;
    } cases[] = {
        {"single bytes", {CTestRiskServer::Split(CTestRiskServer::Send(a)), CTestRiskServer::Split(CTestRiskServer::Send(b)),
                          CTestRiskServer::Split(CTestRiskServer::Send(c))}},
        {"coalesced in one write", {CTestRiskServer::Send(a + b + c)}},
        {"two and a half, then the rest",
         {CTestRiskServer::Send(a + b + c.substr(0, c.size() / 2)), CTestRiskServer::Delay(50),
          CTestRiskServer::Send(c.substr(c.size() / 2))}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        spi.Clear();
        // Each case gets a new server and link, so no connection or partial frame carries over.
        CTestRiskServer server;
        const Link link = Connected(server);
        server.Push(test.reply);
        ASSERT_TRUE(spi.WaitForCount("onRtnCash", 3));
        auto delivered = Delivered();
        // Sorting compares the delivered accounts without depending on delivery order.
        std::sort(delivered.begin(), delivered.end());
        EXPECT_EQ(delivered, (std::vector<std::string>{"A", "B", "C"}));
    }
}

// A server that sends compressed frames is marked in the compression map under
// its own address, so that sessions on that server can be told apart.
TEST_F(CReactorServiceTest, ACompressedFrameMarksItsServerInTheCompressionMap)
{
    CTestRiskServer server;
    const Link link = Connected(server);
    // Tying a sender session to a peer marked 1 makes the send path compress the frame, which the
    // next assertion checks.
    kuno::risk::CPacket::AddAndUpdateZlibSessionMap("reactor-test-sender", "reactor-test-peer");
    kuno::risk::CPacket::AddAndUpdateZlibIPPortMap("reactor-test-peer", 1);
    kuno::risk::PacketConnect frame;
    kuno::risk::CPacket packet;
    packet.AddRecvBitStr(CashFrame("Z"));
    ASSERT_TRUE(packet.RecvBitStrToPacketConnect(frame, "reactor-test-cut"));
    const std::string compressed = kuno::risk::CPacket::PacketConnectStructToSendBitStr(frame, "reactor-test-sender");
    ASSERT_EQ(static_cast<unsigned char>(compressed[0]), 0xFF) << "sent compressed";

    // A session tied to the real server's address starts unmarked, and receiving a compressed
    // frame from that server should mark it 1.
    kuno::risk::CPacket::AddAndUpdateZlibSessionMap("session-on-that-server", server.Address());
    EXPECT_EQ(kuno::risk::CPacket::GetZlibValueFromSession("session-on-that-server"), 0);
    server.Push({CTestRiskServer::Send(compressed)});
    ASSERT_TRUE(spi.WaitForCount("onRtnCash", 1));
    EXPECT_EQ(kuno::risk::CPacket::GetZlibValueFromSession("session-on-that-server"), 1);
}

TEST_F(CReactorServiceTest, ReportsEachRiseAndFallOnceWithItsText)
{
    CTestRiskServer server;
    auto link = boost::make_shared<CReactorService>();
    link->SetInitParams(params);

    // A link that never was up has no fall to report.
    link->Reconnect(DeadAddress());
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(link->GetReason(), "Open Error");
    link->NotifyLinkState();
    EXPECT_TRUE(spi.Calls().empty());

    link->Reconnect(server.Address());
    ASSERT_TRUE(link->IsConnected());
    ASSERT_TRUE(server.WaitForConnections(1));
    const std::string local = link->GetLocalAddr();
    // The local address must begin with the loopback address followed by a port.
    EXPECT_EQ(local.rfind("127.0.0.1:", 0), 0u) << local;
    link->NotifyLinkState();
    // The second call finds no new change, so only one rise is reported.
    link->NotifyLinkState();
    auto ups = CallsNamed("OnMyConnected");
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].marker, "Local:" + local + ",Server" + server.Address());
    EXPECT_EQ(ups[0].id, 0);
    EXPECT_NE(ups[0].msg.find(ups[0].marker), std::string::npos);

    // Closing from the server side brings the link down asynchronously, so the test polls until
    // the link sees it.
    server.CloseAll();
    ASSERT_TRUE(Eventually([&] { return !link->IsConnected(); }));
    EXPECT_EQ(link->GetReason(), "handle_close");
    link->NotifyLinkState();
    // As with the rise, a repeated notification must not report the fall a second time.
    link->NotifyLinkState();
    auto downs = CallsNamed("OnMyDisConnected");
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].marker, "Local:" + local + ",Server:" + server.Address() + ",Reason:handle_close");
    EXPECT_EQ(downs[0].id, 2004);
    EXPECT_EQ(link->GetReason(), "") << "the reason goes with its report";

    // An empty address reconnects to the stored one.
    link->Reconnect("");
    ASSERT_TRUE(link->IsConnected());
    link->NotifyLinkState();
    EXPECT_EQ(CallsNamed("OnMyConnected").size(), 2u);
    EXPECT_EQ(link->GetServerAddr(), server.Address());
}

TEST_F(CReactorServiceTest, NoCallbackObjectKeepsTheChangeForLater)
{
    CTestRiskServer server;
    auto link = boost::make_shared<CReactorService>();
    // These params carry no spi, so the first NotifyLinkState has nobody to call and keeps the
    // change pending.
    link->SetInitParams(boost::make_shared<InitParams>());
    link->Reconnect(server.Address());
    link->NotifyLinkState();
    link->SetInitParams(params);
    // Once the callback object is installed, the kept rise is reported, and only once.
    link->NotifyLinkState();
    EXPECT_EQ(CallsNamed("OnMyConnected").size(), 1u);
}

TEST_F(CReactorServiceTest, SmallRulesOfWritingAndClosing)
{
    CTestRiskServer server;
    const Link link = Connected(server);
    EXPECT_TRUE(link->Send("")) << "an empty frame counts as written";
    // Closing only the write side returns 0 and leaves the link up.
    EXPECT_EQ(link->handle_close(link->get_handle(), ACE_Event_Handler::WRITE_MASK), 0);
    EXPECT_TRUE(link->IsConnected()) << "a close of the write side alone changes nothing";

    ASSERT_TRUE(link->Send(CashFrame("X")));
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(server.Requests().size(), 1u);

    // After SetLinkDown, Send fails at once and the given text becomes the reason.
    link->SetLinkDown("LocalError : 100");
    EXPECT_FALSE(link->Send(CashFrame("Y"))) << "a link that is down refuses at once";
    EXPECT_EQ(link->GetReason(), "LocalError : 100");
}

// The select reactor watches descriptor numbers: a handler left registered
// after its socket is closed would be called for whatever reuses the number,
// and a link marked down but left open would be reconnected beside the old
// connection.
TEST_F(CReactorServiceTest, EveryWayDownLeavesTheReactorAndClosesTheSocket)
{
    const struct {
        const char* name;
        const char* reason;
        // Each case takes the link down a different way and names the reason the link must report
        // afterwards.
        std::function<void(CTestRiskServer&, CReactorService&)> takeDown;
    } cases[] = {
        {"server closes", "handle_close", [](CTestRiskServer& server, CReactorService&) { server.CloseAll(); }},
        {"network test", "LocalError : 100",
         [](CTestRiskServer&, CReactorService& link) { link.SetLinkDown("LocalError : 100"); }},
        {"failed write", "peer.send_n Error",
         [](CTestRiskServer&, CReactorService& link) {
             // Writing on a socket whose sending side is shut raises SIGPIPE
             // unless the write asks not to. The reactor's lock keeps the
             // server's answering close from being seen first.
             ACE_Guard<ACE_Lock> reactorLock(ACE_Reactor::instance()->lock());
             ::shutdown(link.get_handle(), SHUT_WR);
             EXPECT_FALSE(link.Send(CashFrame("lost")));
         }},
    };
    // Delivered accumulates across cases, so the round number is also the number of accounts
    // expected so far.
    int round = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CTestRiskServer server;
        const Link link = Connected(server);
        ACE_HANDLE old = ACE_INVALID_HANDLE;
        {
            // As the reactor reads it: the reactor's close changes it later.
            ACE_Guard<ACE_Lock> reactorLock(ACE_Reactor::instance()->lock());
            old = link->get_handle();
        }
        test.takeDown(server, *link);
        ASSERT_TRUE(Eventually([&] { return !link->IsConnected(); }));
        EXPECT_EQ(link->GetReason(), test.reason);
        // A link that went down holds no descriptor.
        EXPECT_EQ(link->get_handle(), ACE_INVALID_HANDLE);
        ACE_Event_Handler* stale = nullptr;
        // The reactor returns -1 when no handler is left registered for the old descriptor.
        EXPECT_EQ(ACE_Reactor::instance()->handler(old, ACE_Event_Handler::READ_MASK, &stale), -1);
        EXPECT_TRUE(Eventually([&] { return server.Connections() == 0; })) << "the old socket is closed";

        // Reconnecting with an empty address uses the stored server address.
        link->Reconnect("");
        ASSERT_TRUE(link->IsConnected());
        ASSERT_TRUE(server.WaitForConnections(1));
        const std::string account = "after " + std::to_string(++round);
        server.Push({CTestRiskServer::Send(CashFrame(account))});
        ASSERT_TRUE(Eventually([&] { return Delivered().size() == static_cast<size_t>(round); }));
        EXPECT_EQ(Delivered().back(), account);
        // Exactly one server connection shows the old socket was closed rather than left beside
        // the new one.
        EXPECT_EQ(server.Connections(), 1u) << "one connection, not the old one beside the new";
    }
}

TEST_F(CReactorServiceTest, WritesWhileTheServerGoesAwayDoNotEndTheProcess)
{
    // Holding the server by pointer lets the test destroy it while writes are still in flight.
    auto server = std::make_unique<CTestRiskServer>();
    const Link link = Connected(*server);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string big(1 << 20, 'x');
        // Each write is 1 MiB; the loop ends on a failed send, on the stop flag or after 2000
        // writes.
        for (int i = 0; i < 2000 && !stop && link->Send(big); ++i) {
        }
    });
    server.reset();
    ASSERT_TRUE(Eventually([&] { return !link->IsConnected(); }));
    stop = true;
    writer.join();
    const std::string reason = link->GetReason();
    // Either reason is accepted: the reactor may see the close first, or the write may fail first.
    EXPECT_TRUE(reason == "handle_close" || reason == "peer.send_n Error") << reason;
    EXPECT_FALSE(link->Send(CashFrame("late")));
}

// A write held up by a server that stops reading keeps the descriptor open
// while the link is closed under it: the close ends the write at once, and
// the descriptor goes only when the write lets go, never under the socket of
// the connection that follows.
TEST_F(CReactorServiceTest, AWriteCutShortByACloseLeavesTheNextConnectionAlone)
{
    // The listener accepts but never reads, and the two-minute write time-out means only the close
    // can end the blocked write.
    SilentListener silent;
    params->WriteTimeOutMs = 120000;
    auto link = boost::make_shared<CReactorService>();
    link->SetInitParams(params);
    link->Reconnect(silent.Address());
    ASSERT_TRUE(link->IsConnected());
    std::atomic<bool> stuck{false};
    std::thread writer([&] {
        const std::string big(1 << 20, 'x');
        // The flag is set only after a send succeeds, so a true value shows that writes went
        // through before the buffers filled.
        while (link->Send(big))
            stuck = true;
    });
    // The socket buffers fill; then the write waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto closedAt = std::chrono::steady_clock::now();
    link->SetLinkDown("LocalError : 100");
    writer.join();
    // Well under the write time-out, so the close, not the time-out, ended the write.
    EXPECT_LT(std::chrono::steady_clock::now() - closedAt, std::chrono::seconds(10)) << "the close ends the write";
    EXPECT_TRUE(stuck);

    CTestRiskServer server;
    link->Reconnect(server.Address());
    ASSERT_TRUE(link->IsConnected());
    ASSERT_TRUE(server.WaitForConnections(1));
    // Traffic in both directions on the new connection shows the earlier descriptor was not closed
    // under it.
    for (const char* account : {"one", "two"}) {
        EXPECT_TRUE(link->Send(CashFrame(account)));
        server.Push({CTestRiskServer::Send(CashFrame(account))});
    }
    ASSERT_TRUE(Eventually([&] { return Delivered().size() == 2u; }));
    EXPECT_TRUE(server.WaitForRequests(2));
    EXPECT_TRUE(link->IsConnected());
}

TEST_F(CReactorServiceTest, AFrameCutOffByAFallDoesNotSpoilTheNextConnection)
{
    CTestRiskServer server;
    const Link link = Connected(server);
    const std::string half = CashFrame("cut off");
    // Half a frame arrives, then the server closes, so the link goes down holding an incomplete
    // frame.
    server.Push({CTestRiskServer::Send(half.substr(0, half.size() / 2)), CTestRiskServer::Delay(50),
                 CTestRiskServer::Close()});
    ASSERT_TRUE(Eventually([&] { return !link->IsConnected() && server.Connections() == 0; }));

    link->Reconnect("");
    ASSERT_TRUE(server.WaitForConnections(1));
    server.Push({CTestRiskServer::Send(CashFrame("next"))});
    ASSERT_TRUE(spi.WaitForCount("onRtnCash", 1));
    // Only "next" arrives, so the leftover half frame was dropped instead of being joined to the
    // new stream.
    EXPECT_EQ(Delivered(), std::vector<std::string>{"next"});
}

} // namespace
