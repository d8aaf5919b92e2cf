/*
 * Runs a loopback TCP server on its own thread that cuts incoming bytes into frames, records each
 * request and answers it from a script chosen by the request's type hash. The constructor binds
 * the port and starts Run. Run loops: it applies any Suspend or Resume asked for, polls the
 * listener and every open client, accepts, reads, and hands each complete frame to Handle. Test
 * threads share the clients, scripts and recorded requests with it under m_Mutex and wait on
 * m_Changed. Every write goes through Write under m_WriteMutex, which is taken before m_Mutex. The
 * destructor sets m_Stop and joins the thread before closing any socket.
 */
#include "CTestRiskServer.h"

#include "CPacket.h"
#include "IBaseFuns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

using kuno::risk::Header;
using kuno::risk::PacketConnect;

namespace {
// The poll timeout of each Run pass, so a Suspend or Resume, the stop flag or the end of the
// lifetime is noticed within about 20 ms.
const int kPollMs = 20;

// The request types the link library sends, so the recording names each
// one even without a script for it.
const char* const kRequestTypes[] = {
    "Heartbeat", "MyReqExit", "MySendReturnValue", "ReqShareUserState", "reqBZData", "reqInputOrder",
    "reqInputOrderBanOpen", "reqLoginKunoRiskServ", "reqOrderAction", "reqQryBanOpen", "reqQryMdInstruments",
    "reqQryMdLogin", "reqQryOrder", "reqQryTradingAccount", "reqRemoveBanOpen", "reqSettlementData",
    "reqSubscribeChildAcct", "reqSubscribeInvestorPosition", "reqSubscribeRiskInfo",
};
} // namespace

// One accepted connection, owned by m_Clients and erased only by the server thread once its socket
// is -1.
struct CTestRiskServer::Client
{
    // Set to -1 by Drop; Run erases the client on its next pass and OpenLocked no longer counts
    // it.
    int socket = -1;
    // Given by Accept from m_LastConnection, so connections are numbered 1, 2, ... in accept order
    // and a number is not reused.
    int id = 0;
    // Keeps bytes across reads until a whole frame has arrived.
    kuno::risk::CPacket packet;
};

// Port 0 lets the system pick a free port, with the default test lifetime.
CTestRiskServer::CTestRiskServer() : CTestRiskServer(0)
{
}

CTestRiskServer::CTestRiskServer(unsigned short port, std::chrono::milliseconds lifetime) : m_Lifetime(lifetime)
{
    // A bind failure is thrown rather than reported, so a constructed server is listening.
    if (!Listen(port))
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    // With port 0 the real port is known only after bind; getsockname reads it back so Address and
    // a later Resume use it.
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    // Done before the thread starts, so a listed type can be named in the recording from the first
    // request on.
    for (const char* type : kRequestTypes)
        g_PIBaseFuns->GetStringHashCode(type);
    // Started last: Run reads m_Listen and m_Port without a lock, so both must be set first.
    m_Thread = std::thread([this] { Run(); });
}

bool CTestRiskServer::Listen(unsigned short port)
{
    // SOCK_CLOEXEC keeps the descriptor from being inherited by a child process started with exec.
    m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Listen < 0)
        return false;
    // The connections of a stopped server wait out their close on this port.
    const int reuse = 1;
    ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // On failure the socket is closed and m_Listen reset to -1, so poll skips it and the
    // destructor does not close it a second time.
    if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_Listen, 16) != 0) {
        ::close(m_Listen);
        m_Listen = -1;
        return false;
    }
    return true;
}

void CTestRiskServer::Suspend()
{
    AskListening(false);
}

void CTestRiskServer::Resume()
{
    AskListening(true);
}

// Runs on a test thread: records the wish and waits up to 10 seconds for the server thread to
// report it, or for Run to have ended, so a stopped server cannot hang the caller. A timeout
// returns without notice.
void CTestRiskServer::AskListening(bool listening)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_WantListening = listening;
    m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Listening == listening || m_Stopped; });
}

// Runs at the top of each Run pass on the server thread. The wish is read under m_Mutex, but the
// sockets are handled without it, because Drop takes m_WriteMutex first.
void CTestRiskServer::ApplyListening()
{
    bool want = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // No change asked for: the common case costs only one lock.
        if (m_WantListening == m_Listening)
            return;
        want = m_WantListening;
    }
    if (want) {
        // The port may still be held for a moment; the next pass tries again.
        if (!Listen(m_Port))
            return;
    } else {
        ::close(m_Listen);
        // The listener closes before the clients drop, so no new connection arrives while they go.
        m_Listen = -1;
        // Pointers are collected under m_Mutex and dropped after releasing it, because Drop takes
        // m_WriteMutex and then m_Mutex. The pointers stay valid because only this thread erases
        // clients.
        std::vector<Client*> clients;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (auto& client : m_Clients)
                clients.push_back(client.get());
        }
        for (Client* client : clients)
            Drop(*client);
    }
    // Published only once the sockets are done, so AskListening returns after the change has
    // happened.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Listening = want;
    m_Changed.notify_all();
}

// m_Stop is seen by Run within one poll timeout. After the join no other thread of the server
// touches m_Clients, so the sockets are closed without a lock.
CTestRiskServer::~CTestRiskServer()
{
    m_Stop = true;
    m_Thread.join();
    for (auto& client : m_Clients)
        if (client->socket >= 0)
            ::close(client->socket);
    if (m_Listen >= 0)
        ::close(m_Listen);
}

std::string CTestRiskServer::Address() const
{
    return "127.0.0.1:" + std::to_string(m_Port);
}

// Keyed by the hash of the name, the value a client puts in Header.RequestType. A second call for
// the same name replaces the script and its name.
void CTestRiskServer::On(const std::string& requestTypeName, Script script)
{
    const unsigned int code = g_PIBaseFuns->GetStringHashCode(requestTypeName);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Scripts[code] = {requestTypeName, std::move(script)};
}

void CTestRiskServer::OnEveryRequest(Observer observer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Observer = std::move(observer);
}

// Holding m_WriteMutex for the whole reply keeps its steps from interleaving with a script's
// answer or another push on any socket. An unknown connection number leaves socket at -1, so Write
// returns false.
bool CTestRiskServer::PushTo(int connection, const ServerReply& reply)
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    int socket = -1;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& client : m_Clients)
            if (client->id == connection)
                socket = client->socket;
    }
    // A Close step or a failed send here returns false but does not drop the client; Run drops it
    // once its read fails.
    return Write(socket, reply);
}

// The sockets are copied under m_Mutex; a dropped client's -1 makes Write skip it. Each result is
// ignored.
void CTestRiskServer::Push(const ServerReply& reply)
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    std::vector<int> sockets;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& client : m_Clients)
            sockets.push_back(client->socket);
    }
    for (const int socket : sockets)
        Write(socket, reply);
}

// Closing under both locks means no Write is sending on the descriptor as it closes. -1 marks the
// client for erasure by Run and lowers the count that WaitForConnections waits on, hence the
// notify.
void CTestRiskServer::Drop(Client& client)
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (client.socket >= 0)
        ::close(client.socket);
    client.socket = -1;
    m_Changed.notify_all();
}

// Each connection gets a lone Close step: Write shuts the socket down, the next read returns 0,
// and Run drops the client.
void CTestRiskServer::CloseAll()
{
    Push({Close()});
}

std::vector<ReceivedRequest> CTestRiskServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

// Counts the requests of every connection, with or without a script; false when the timeout passes
// first.
bool CTestRiskServer::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_Requests.size() >= count; });
}

bool CTestRiskServer::WaitForConnections(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return OpenLocked() >= count; });
}

size_t CTestRiskServer::Connections() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return OpenLocked();
}

// Dropped clients stay in m_Clients with socket -1 until Run erases them, so they are counted out
// here.
size_t CTestRiskServer::OpenLocked() const
{
    size_t open = 0;
    for (const auto& client : m_Clients)
        open += client->socket >= 0;
    return open;
}

size_t CTestRiskServer::BadFrames() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_BadFrames;
}

ServerStep CTestRiskServer::Send(std::string bytes)
{
    ServerStep step;
    step.data = std::move(bytes);
    return step;
}

ServerStep CTestRiskServer::Junk(std::string bytes)
{
    return Send(std::move(bytes));
}

ServerStep CTestRiskServer::Split(ServerStep step)
{
    step.oneByteAtATime = true;
    return step;
}

ServerStep CTestRiskServer::Delay(int ms)
{
    ServerStep step;
    step.kind = ServerStep::Delay;
    step.delayMs = ms;
    return step;
}

ServerStep CTestRiskServer::Close()
{
    ServerStep step;
    step.kind = ServerStep::Close;
    return step;
}

// With typeName empty the error goes out under the request's own type name. As with Answer, the
// reply echoes the request's RequestID and Session.
CTestRiskServer::Script CTestRiskServer::Error(const kuno::risk::RspInfo& info, const std::string& typeName)
{
    return [info, typeName](const ReceivedRequest& request) {
        const std::string name = typeName.empty() ? request.TypeName : typeName;
        return ServerReply{Frame(name, info, request.Header.RequestID, request.Header.Session)};
    };
}

// Sends nothing, like a type with no script, but registering it through On also gives the type its
// name in the recording.
CTestRiskServer::Script CTestRiskServer::Silence()
{
    return [](const ReceivedRequest&) { return ServerReply{}; };
}

// Runs until m_Stop is set or, when m_Lifetime is positive, until the lifetime has passed. A
// lifetime of 0 means no end: bounded is false. With kTestLifetime the loop ends two minutes after
// the thread starts.
void CTestRiskServer::Run()
{
    const auto end = std::chrono::steady_clock::now() + m_Lifetime;
    const bool bounded = m_Lifetime.count() > 0;
    while (!m_Stop && (!bounded || std::chrono::steady_clock::now() < end)) {
        // Before the poll list is built, so a closed listener is not watched.
        ApplyListening();
        // A negative descriptor (not listening) is skipped by poll.
        std::vector<pollfd> watched{{m_Listen, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Closed connections go (only this thread holds on to clients),
            // so a long-running server does not collect them.
            m_Clients.erase(std::remove_if(m_Clients.begin(), m_Clients.end(),
                                           [](const auto& client) { return client->socket < 0; }),
                            m_Clients.end());
            for (const auto& client : m_Clients)
                if (client->socket >= 0)
                    watched.push_back({client->socket, POLLIN, 0});
        }
        // A timeout (0) or an error such as EINTR (-1) just starts the next pass, which applies
        // listening again and rebuilds the list.
        if (::poll(watched.data(), watched.size(), kPollMs) <= 0)
            continue;
        if (watched[0].revents & POLLIN)
            Accept();
        // Any returned event, POLLHUP and POLLERR included, leads to a read; a read that fails
        // drops the client.
        for (size_t i = 1; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            // Looked up by descriptor under the lock because test threads walk m_Clients; no match
            // means nothing is done.
            Client* client = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                for (auto& candidate : m_Clients)
                    if (candidate->socket == watched[i].fd)
                        client = candidate.get();
            }
            if (client && !Read(*client))
                Drop(*client);
        }
    }
    // Makes Running() false and releases an AskListening that waits for a change that will not
    // come.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stopped = true;
    m_Changed.notify_all();
}

// A failed accept is ignored; the listener stays in the poll list and is tried again on the next
// pass.
void CTestRiskServer::Accept()
{
    const int socket = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0)
        return;
    auto client = std::make_unique<Client>();
    client->socket = socket;
    std::lock_guard<std::mutex> lock(m_Mutex);
    client->id = ++m_LastConnection;
    m_Clients.push_back(std::move(client));
    m_Changed.notify_all();
}

// Returns false when the peer has closed (recv returns 0) or on an error other than EINTR or
// EAGAIN, and Run then drops the client.
bool CTestRiskServer::Read(Client& client)
{
    char buffer[32768];
    const ssize_t count = ::recv(client.socket, buffer, sizeof(buffer), 0);
    if (count <= 0)
        return count < 0 && (errno == EINTR || errno == EAGAIN);
    // The new bytes are appended and every complete frame is taken out: one recv that holds three
    // frames handles all three, and a partial frame waits for the next read.
    client.packet.AddRecvBitStr(std::string(buffer, static_cast<size_t>(count)));
    for (;;) {
        PacketConnect frame;
        if (!client.packet.RecvBitStrToPacketConnect(frame, ""))
            break;
        Handle(client, frame);
    }
    return true;
}

// A frame whose header does not decode is counted and skipped, and the connection stays open.
void CTestRiskServer::Handle(Client& client, const PacketConnect& frame)
{
    kuno::risk::CHuxProtocol protocol;
    ReceivedRequest request;
    if (!protocol.DecodeHeader(frame.HeadStr, request.Header)) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_BadFrames;
        return;
    }
    request.Body = frame.BodyStr;
    request.Connection = client.id;
    Script script;
    Observer observer;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Scripts.find(static_cast<unsigned int>(request.Header.RequestType));
        if (found != m_Scripts.end()) {
            request.TypeName = found->second.first;
            script = found->second.second;
        } else {
            request.TypeName = g_PIBaseFuns->GetStringByHashCode(static_cast<unsigned int>(request.Header.RequestType));
        }
        // Recorded and notified before the observer and the script run, so a test that waits for a
        // request can see it before its answer is written.
        m_Requests.push_back(request);
        m_Changed.notify_all();
        // The observer and the script are copied out of the lock, so they may call back into the
        // server, for example Push, without deadlock.
        observer = m_Observer;
    }
    if (observer)
        observer(request);
    if (!script)
        return;
    const ServerReply reply = script(request);
    bool open = false;
    {
        // Delay steps of the script sleep while holding m_WriteMutex: pushes to every connection
        // wait, but readers of m_Mutex do not.
        std::lock_guard<std::mutex> writing(m_WriteMutex);
        open = Write(client.socket, reply);
    }
    // A Close step or a failed send ends the connection here, on the server thread.
    if (!open)
        Drop(client);
}

// Returns false once the connection is closed (by a Close step or a failed write).
bool CTestRiskServer::Write(int socket, const ServerReply& reply)
{
    // -1 stands for a dropped client or an unknown connection number.
    if (socket < 0)
        return false;
    for (const auto& step : reply) {
        switch (step.kind) {
        case ServerStep::Delay:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
            break;
        // shutdown rather than close leaves the descriptor for Drop to close; the steps after a
        // Close are not sent.
        case ServerStep::Close:
            ::shutdown(socket, SHUT_RDWR);
            return false;
        case ServerStep::Bytes: {
            // Example: a split step of 10 bytes takes 10 sends with 200 µs after each, about 2 ms.
            // Otherwise each send offers the whole rest of the step, and the loop goes on after a
            // short send.
            const size_t chunk = step.oneByteAtATime ? 1 : step.data.size();
            for (size_t sent = 0; sent < step.data.size();) {
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
                const ssize_t count = ::send(socket, step.data.data() + sent,
                                             std::min(chunk, step.data.size() - sent), MSG_NOSIGNAL);
                if (count <= 0)
                    return false;
                sent += static_cast<size_t>(count);
                if (step.oneByteAtATime)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            break;
        }
        }
    }
    return true;
}
