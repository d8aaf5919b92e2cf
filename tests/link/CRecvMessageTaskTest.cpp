/*
 * Checks the receive task that takes cut frames and hands them to the callback object given in its
 * init params. The first tests push frames straight into the task and check draining on stop,
 * queue byte counts, clearing on reopen and the pending-login time-out. LoopbackLink then carries
 * bytes from a live test server over a loopback socket, reassembles frames in a CPacket and pushes
 * them into the task, just as a real link would. The ReceivePath fixture opens the task before
 * each test and stops it afterwards.
 */
#include "CRecvMessageTask.h"

#include "CPacket.h"
#include "CTestRiskServer.h"
#include "ErrorTableEnvironment.h"
#include "Eventually.h"
#include "IBaseFuns.h"
#include "IErrors.h"
#include "RecordingSpi.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace kuno::risk;

// Registering the environment at static initialisation loads the error table before any test runs,
// so GetError("Rsp_TimeOut") has a real ID to compare against; the pointer is kept only to force
// the call.
const auto* const g_ErrorTable = ::testing::AddGlobalTestEnvironment(new ErrorTableEnvironment);

// Loads one encoded frame into a fresh receive buffer and cuts exactly one PacketConnect from it.
// The EXPECT_TRUE fails the calling test if the bytes do not form a whole frame.
boost::shared_ptr<PacketConnect> Cut(const std::string& frame)
{
    CPacket packet;
    packet.AddRecvBitStr(frame);
    auto cut = boost::make_shared<PacketConnect>();
    EXPECT_TRUE(packet.RecvBitStrToPacketConnect(*cut, ""));
    return cut;
}

// The account name comes back as the recorded call's marker, which is how the tests tell frames
// apart.
boost::shared_ptr<PacketConnect> CashPush(int requestID, const char* account)
{
    RiskAcctInfo info;
    info.AcctID = account;
    return Cut(CTestRiskServer::EncodeFrame("onRtnCash", info, requestID, "srv"));
}

// The params keep a raw pointer to spi, so the RecordingSpi must outlive every dispatch the task
// makes with these params.
boost::shared_ptr<InitParams> ParamsFor(RecordingSpi& spi, int timeOut = 5)
{
    auto params = boost::make_shared<InitParams>();
    params->spi = &spi;
    params->RequestTimeOut = timeOut;
    return params;
}

// RequestType is the hash of the login request name; the time-out test relies on this and expects
// such an entry to be reported through onLoginKunoRiskServ.
boost::shared_ptr<ReqCallBankFunInfo> PendingLogin(int requestID)
{
    auto pending = boost::make_shared<ReqCallBankFunInfo>();
    pending->RequestType = g_PIBaseFuns->GetStringHashCode("reqLoginKunoRiskServ");
    pending->RequestID = requestID;
    return pending;
}

// All 40 frames are pushed before ExitThread, so the exact count shows that stopping waits for
// queued frames rather than dropping them.
TEST(CRecvMessageTask, WorkersDispatchPushedFramesAndStopDrainsThem)
{
    RecordingSpi spi;
    CRecvMessageTask task;
    task.DealMessage().SetInitParams(ParamsFor(spi));
    task.Open();
    for (int i = 0; i < 40; ++i)
        task.PushMessage(CashPush(i, "A"));
    task.ExitThread();
    EXPECT_EQ(spi.Calls().size(), 40u) << "frames queued before the stop are dispatched";
}

// The frame pushed after the stop must reach neither callback object: the reopened task must
// discard it and also forget the pending login with ID 3.
TEST(CRecvMessageTask, FramesLeftFromAStoppedObjectNeverReachTheNextOne)
{
    RecordingSpi first;
    RecordingSpi next;
    CRecvMessageTask task;
    task.DealMessage().SetInitParams(ParamsFor(first));
    task.Open();
    task.AddPending(PendingLogin(3));
    task.ExitThread();
    task.PushMessage(CashPush(1, "old")); // arrives after the stop

    task.DealMessage().SetInitParams(ParamsFor(next));
    task.Open();
    EXPECT_FALSE(task.DealMessage().IsPending(3)) << "the stopped object's login is gone";
    task.PushMessage(CashPush(2, "new"));
    ASSERT_TRUE(next.WaitFor(1));
    task.ExitThread();
    const auto calls = next.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].marker, "new");
    EXPECT_TRUE(first.Calls().empty());
}

// The task is stopped before pushing, so nothing is dispatched and the queue keeps all three
// frames. The expected total is the sum of each frame's head and body lengths.
TEST(CRecvMessageTask, QueuedFramesCountByTheirBytes)
{
    RecordingSpi spi;
    CRecvMessageTask task;
    task.DealMessage().SetInitParams(ParamsFor(spi));
    task.Open();
    task.ExitThread();
    size_t bytes = 0;
    for (int i = 0; i < 3; ++i) {
        auto frame = CashPush(i, "A");
        bytes += frame->HeadStr.size() + frame->BodyStr.size();
        task.PushMessage(frame);
    }
    EXPECT_EQ(task.QueuedBytes(), bytes);
    task.Open();  // drops what the stopped object left
    EXPECT_EQ(task.QueuedBytes(), 0u);
    task.ExitThread();
}

// With the five-second time-out from ParamsFor, a stamp moved back by 5000 is already due, so the
// time-out thread should report it without waiting out a full period.
TEST(CRecvMessageTask, TimeOutThreadReportsAnOverdueLogin)
{
    RecordingSpi spi;
    CRecvMessageTask task;
    task.DealMessage().SetInitParams(ParamsFor(spi));
    task.Open();
    auto overdue = PendingLogin(4);
    overdue->ClockStamp -= 5000; // sent five seconds ago
    task.AddPending(overdue);
    ASSERT_TRUE(spi.WaitFor(1, 5000));
    task.ExitThread();
    const auto calls = spi.Calls();
    EXPECT_EQ(calls[0].name, "onLoginKunoRiskServ");
    EXPECT_EQ(calls[0].id, g_PIErrors->GetError("Rsp_TimeOut", "")->ID);
    EXPECT_EQ(calls[0].requestID, 4);
}

// The client half of a server link, enough to carry the test server's bytes
// into a receive task: reads, cuts frames and pushes them.
class LoopbackLink final
{
public:
    // The reader thread starts even if connect fails; Connected() lets the test stop at once
    // instead of waiting on a socket that will never deliver.
    LoopbackLink(unsigned short port, CRecvMessageTask& task) : m_Task(task)
    {
        m_Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_Connected = ::connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        m_Reader = std::thread([this] { Read(); });
    }
    // The reader is joined before the socket is closed, so it never polls or reads a descriptor
    // that has been closed.
    ~LoopbackLink()
    {
        m_Stop = true;
        m_Reader.join();
        ::close(m_Socket);
    }
    bool Connected() const { return m_Connected; }
    bool Closed() const { return m_Closed; }
    // MSG_NOSIGNAL keeps a send to a server that has already closed from raising SIGPIPE and
    // ending the test process.
    void Send(const std::string& frame) { ::send(m_Socket, frame.data(), frame.size(), MSG_NOSIGNAL); }

private:
    // A poll time-out of 20 ms means a stop request is noticed within about 20 ms, and the
    // 30-second deadline ends the thread even if nobody stops it.
    void Read()
    {
        CPacket packet;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_Stop && !m_Closed && std::chrono::steady_clock::now() < end) {
            pollfd watched{m_Socket, POLLIN, 0};
            if (::poll(&watched, 1, 20) <= 0)
                continue;
            char buffer[32768];
            const ssize_t count = ::recv(m_Socket, buffer, sizeof(buffer), 0);
            // Zero means the server closed the link and a negative count means a read error; both
            // end the reader and make Closed() true.
            if (count <= 0) {
                m_Closed = true;
                break;
            }
            // Bytes build up across reads, so a frame sent in several pieces is cut once its last
            // piece arrives.
            packet.AddRecvBitStr(std::string(buffer, static_cast<size_t>(count)));
            // A single read may hold several whole frames; the loop cuts and pushes each one until
            // only an incomplete tail is left in the packet.
            for (;;) {
                auto frame = boost::make_shared<PacketConnect>();
                if (!packet.RecvBitStrToPacketConnect(*frame, ""))
                    break;
                m_Task.PushMessage(frame);
            }
        }
    }

    CRecvMessageTask& m_Task;
    int m_Socket = -1;
    bool m_Connected = false;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Closed{false};
    std::thread m_Reader;
};

// The members are destroyed in reverse order: the server first, then the task, then the
// RecordingSpi, so the spi outlives the task that points at it. TearDown stops the task before any
// of this happens.
class ReceivePath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Task.DealMessage().SetInitParams(ParamsFor(m_Spi));
        m_Task.Open();
    }
    void TearDown() override { m_Task.ExitThread(); }

    // Sends a login as the login builder does: pending first, then the frame.
    void SendLogin(LoopbackLink& link, int requestID)
    {
        kuno::risk::Login login;
        login.UserName = "risk01";
        login.PassWord = "pw";
        // Adding the pending entry first means an answer that comes back very quickly still finds
        // its login waiting.
        m_Task.AddPending(PendingLogin(requestID));
        link.Send(CTestRiskServer::EncodeFrame("reqLoginKunoRiskServ", login, requestID,
                                               m_Task.DealMessage().GetSession()));
    }

    RecordingSpi m_Spi;
    CRecvMessageTask m_Task;
    CTestRiskServer m_Server;
};

// Each case scripts a differently shaped login reply. The reply may arrive whole, byte by byte,
// after junk, after a delay, or as an error entry. Every shape must produce exactly one
// onLoginKunoRiskServ call with the right ID and request ID, and must clear the pending login.
TEST_F(ReceivePath, ScriptedLoginAnswersArriveWhateverTheirShape)
{
    LoginResult result;
    result.UserLoginName = "risk01";
    const auto answer = [&](const ReceivedRequest& request) {
        return CTestRiskServer::Frame("reqLoginKunoRiskServ", result, request.Header.RequestID, "server-session");
    };
    RspInfo refused;
    refused.ID = 3001;
    refused.Msg = "refused";
    struct Case
    {
        const char* what;
        CTestRiskServer::Script script;
        int expectedID;
    };
    const Case cases[] = {
        {"answer", CTestRiskServer::Answer("reqLoginKunoRiskServ", result), 0},
        {"single bytes", [&](const ReceivedRequest& r) { return ServerReply{CTestRiskServer::Split(answer(r))}; }, 0},
        {"junk first",
         [&](const ReceivedRequest& r) { return ServerReply{CTestRiskServer::Junk("\x01\x02junk\xEE"), answer(r)}; },
         0},
        {"delayed", [&](const ReceivedRequest& r) { return ServerReply{CTestRiskServer::Delay(30), answer(r)}; }, 0},
        {"error entry", CTestRiskServer::Error(refused), 3001},
    };
    // Request IDs run 101 to 105, one per case, so a stale answer from an earlier case could not
    // match a later login.
    int requestID = 100;
    for (const auto& c : cases) {
        m_Server.On("reqLoginKunoRiskServ", c.script);
        LoopbackLink link(m_Server.Port(), m_Task);
        ASSERT_TRUE(link.Connected());
        SendLogin(link, ++requestID);
        ASSERT_TRUE(m_Spi.WaitFor(1)) << c.what;
        const auto calls = m_Spi.Calls();
        EXPECT_EQ(calls[0].name, "onLoginKunoRiskServ") << c.what;
        EXPECT_EQ(calls[0].id, c.expectedID) << c.what;
        EXPECT_EQ(calls[0].requestID, requestID) << c.what;
        // A successful answer carries the login name "risk01" as its marker; the error entry with
        // ID 3001 has no result, so its marker is empty.
        EXPECT_EQ(calls[0].marker, c.expectedID == 0 ? "risk01" : "") << c.what;
        EXPECT_FALSE(m_Task.DealMessage().IsPending(requestID)) << c.what;
        // Clearing the recorded calls lets the next case read its own answer at index 0; the link
        // goes out of scope at the end of the iteration, so every case uses a fresh connection.
        m_Spi.Clear();
    }
}

TEST_F(ReceivePath, ServerRecordsEachRequestWithItsDecodedBody)
{
    // Silence means the server records the request but does not answer, which leaves the callback
    // object untouched.
    m_Server.On("reqLoginKunoRiskServ", CTestRiskServer::Silence());
    LoopbackLink link(m_Server.Port(), m_Task);
    SendLogin(link, 7);
    ASSERT_TRUE(m_Server.WaitForRequests(1));
    const auto requests = m_Server.Requests();
    EXPECT_EQ(requests[0].TypeName, "reqLoginKunoRiskServ");
    EXPECT_EQ(requests[0].Header.RequestID, 7);
    // SSL 1 on the login header is what SendLogin's EncodeFrame produced for this request type.
    EXPECT_EQ(requests[0].Header.SSL, 1);
    kuno::risk::Login login;
    ASSERT_TRUE(requests[0].Decode(login));
    EXPECT_EQ(login.UserName, "risk01");
    EXPECT_EQ(login.PassWord, "pw");
    EXPECT_TRUE(m_Spi.Calls().empty()) << "silence: no answer";

    // These bytes cannot be read as a frame head, so the server must count exactly one bad frame
    // instead of taking them as a request.
    static const char notAHead[] = "\xEE\xEE\xEE\xEE\x03\x00\x00\x00\x00\x00\x00\x00xyz";
    link.Send(std::string(notAHead, sizeof(notAHead) - 1));
    Eventually([&] { return m_Server.BadFrames() != 0; }, 5000);
    EXPECT_EQ(m_Server.BadFrames(), 1u);
}

TEST_F(ReceivePath, PushesReachTheirCallbacksAndCloseEndsTheLink)
{
    LoopbackLink link(m_Server.Port(), m_Task);
    // The test waits for the server to register the connection first, because a push made earlier
    // would have no link to go out on.
    ASSERT_TRUE(m_Server.WaitForConnections(1));
    RiskAcctInfo cash;
    cash.AcctID = "C-1";
    // The second frame is split into pieces, so the push exercises both whole and reassembled
    // frames; both carry account C-1.
    m_Server.Push({CTestRiskServer::Frame("onRtnCash", cash, 0, "srv"),
                   CTestRiskServer::Split(CTestRiskServer::Frame("onRtnCash", cash, 1, "srv"))});
    ASSERT_TRUE(m_Spi.WaitFor(2));
    EXPECT_EQ(m_Spi.Calls()[1].marker, "C-1");

    // Closing every server link makes the reader's recv return zero, so Closed() turns true; the
    // server's own connection count must then drop to zero.
    m_Server.CloseAll();
    Eventually([&] { return link.Closed(); }, 5000);
    EXPECT_TRUE(link.Closed());
    EXPECT_TRUE(m_Server.WaitForConnections(0));
    Eventually([&] { return m_Server.Connections() == 0; }, 5000);
    EXPECT_EQ(m_Server.Connections(), 0u);
}

} // namespace
