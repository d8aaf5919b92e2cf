#include "CReactorService.h"

#include "CRecvMessageTask.h"
#include "IBaseFuns.h"
#include "IErrors.h"
#include "MyZeptSpi.h"

#include <ace/Guard_T.h>
#include <ace/Lock.h>
#include <ace/Reactor.h>
#include <ace/SOCK_Connector.h>
#include <boost/make_shared.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace {
using ReactorGuard = ACE_Guard<ACE_Lock>;

// Writes every byte before the deadline, or fails. The socket is used in
// non-blocking calls, so no single call waits past the deadline.
bool WriteWithin(int handle, const std::string& bytes, int timeOutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeOutMs, 0));
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a peer that has gone must fail the write, not end the process.
        const ssize_t count = ::send(handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd watched{handle, POLLOUT, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return true;
}
} // namespace

CReactorService::CReactorService()
{
    reactor(ACE_Reactor::instance());
}

CReactorService::~CReactorService()
{
    // The reactor must never call a handler that is gone. A link that is not
    // registered any more cannot become so again here, so the reactor (which
    // may already have been closed at the library's release) is only touched
    // while it still knows the link.
    if (m_Registered) {
        WithBothLocks([this] { CloseSocketLocked(); });
    } else {
        // After the reactor's own close of it, which holds m_Mutex.
        std::lock_guard<std::mutex> lock(m_Mutex);
        ReleaseSocketLocked();
    }
}

CReactorService::OwnedSocket::~OwnedSocket()
{
    ::close(handle);
}

template <class Action>
auto CReactorService::WithBothLocks(Action action) -> decltype(action())
{
    ReactorGuard reactorLock(reactor()->lock());
    std::lock_guard<std::mutex> lock(m_Mutex);
    return action();
}

ACE_HANDLE CReactorService::get_handle() const
{
    return peer.get_handle();
}

int CReactorService::handle_input(ACE_HANDLE)
{
    // The reactor holds its lock here, so the socket is not replaced meanwhile.
    const ssize_t count = peer.recv(m_RecvBuf, sizeof(m_RecvBuf));
    if (count < 0)
        return errno == EINTR || errno == EWOULDBLOCK ? 0 : -1;
    if (count == 0)
        return -1;
    DealRecvBitStr(m_RecvBuf, static_cast<size_t>(count));
    return 0;
}

int CReactorService::handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask)
{
    if (mask == ACE_Event_Handler::WRITE_MASK)
        return 0;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A call for a socket this link has already given up changes nothing.
    if (handle == ACE_INVALID_HANDLE || handle != peer.get_handle())
        return 0;
    CloseSocketLocked();
    MarkDownLocked("handle_close");
    return 0;
}

void CReactorService::Reconnect(std::string serverAddr)
{
    const std::string address = WithBothLocks([&] {
        if (!serverAddr.empty())
            m_ServerAddr = serverAddr;
        // A link taken down by the network test may still hold its socket.
        CloseSocketLocked();
        return m_ServerAddr;
    });
    ACE_INET_Addr addr;
    // A text that does not parse leaves an address that cannot be connected.
    addr.set(address.c_str());
    Connect(addr);
}

bool CReactorService::Connect(const ACE_INET_Addr& addr)
{
    // The connect may take its whole time-out; it runs on a socket of its own,
    // so neither the reactor nor a writer waits for it.
    ACE_SOCK_Stream stream;
    ACE_SOCK_Connector connector;
    ACE_Time_Value timeOut(kConnectTimeOutSeconds);
    const bool connected = connector.connect(stream, addr, &timeOut) != -1;

    return WithBothLocks([&] {
        CloseSocketLocked();
        if (connected) {
            peer.set_handle(stream.get_handle());
            stream.set_handle(ACE_INVALID_HANDLE);
            m_Socket = std::make_shared<OwnedSocket>(peer.get_handle());
            if (reactor()->register_handler(this, ACE_Event_Handler::READ_MASK) == 0) {
                m_Registered = true;
                ++m_Generation;
                // Bytes of a frame the last connection left unfinished would
                // swallow the start of the first frame on this one.
                m_Packet = kuno::risk::CPacket();
                m_PacketConnect.reset();
                m_PeerName = m_ServerAddr;
                SetLinkUp();
                return true;
            }
        }
        stream.close();
        ReleaseSocketLocked();
        MarkDownLocked("Open Error");
        return false;
    });
}

bool CReactorService::Send(const std::string& frame)
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    std::uint64_t generation = 0;
    int timeOutMs = kDefaultWriteTimeOutMs;
    std::shared_ptr<OwnedSocket> socket;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_IsConnected)
            return false;
        if (frame.empty())
            return true;
        generation = m_Generation;
        if (m_InitParams)
            timeOutMs = m_InitParams->WriteTimeOutMs;
        // The share keeps the descriptor open for this write even when the
        // link closes meanwhile; the close ends the write through shutdown.
        socket = m_Socket;
    }
    const bool written = socket && WriteWithin(socket->handle, frame, timeOutMs);
    socket.reset();
    if (written)
        return true;
    // Meanwhile the reactor may have closed the socket or a reconnect
    // replaced it; those are left alone.
    WithBothLocks([&] {
        if (generation == m_Generation && peer.get_handle() != ACE_INVALID_HANDLE) {
            CloseSocketLocked();
            MarkDownLocked("peer.send_n Error");
        }
    });
    return false;
}

void CReactorService::SetLinkDown(const std::string& reason)
{
    WithBothLocks([&] {
        CloseSocketLocked();
        MarkDownLocked(reason);
    });
}

void CReactorService::Shutdown()
{
    if (!m_Registered) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (peer.get_handle() == ACE_INVALID_HANDLE)
            return;
    }
    WithBothLocks([this] {
        if (peer.get_handle() != ACE_INVALID_HANDLE)
            peer.close_writer();
        CloseSocketLocked();
    });
}

CReactorService::Snapshot CReactorService::NotifyLinkState()
{
    Snapshot state;
    boost::shared_ptr<InitParams> params;
    std::string reason;
    bool reportUp = false;
    bool reportDown = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        params = m_InitParams;
        state.connected = m_IsConnected;
        state.localAddr = m_LocalAddr;
        state.serverAddr = m_ServerAddr;
        if (params && params->spi) {
            reportUp = state.connected && !m_UpNotified;
            reportDown = !state.connected && !m_DownNotified;
            if (reportDown)
                reason.swap(m_Reason);
        }
    }
    if (reportUp) {
        kuno::risk::ConnectedField field;
        field.LinkInfo = g_PIBaseFuns->FormatString("Local:%s,Server%s", state.localAddr.c_str(),
                                                    state.serverAddr.c_str());
        const auto info = g_PIErrors->GetSuccess(field.LinkInfo);
        params->spi->OnMyConnected(field, *info);
        m_UpNotified = true;
        m_DownNotified = false;
    } else if (reportDown) {
        kuno::risk::DisConnectedField field;
        field.LinkInfo = g_PIBaseFuns->FormatString("Local:%s,Server:%s,Reason:%s", state.localAddr.c_str(),
                                                    state.serverAddr.c_str(), reason.c_str());
        const auto info = g_PIErrors->GetError("ConnectFail", field.LinkInfo);
        params->spi->OnMyDisConnected(field, *info);
        m_DownNotified = true;
        m_UpNotified = false;
    }
    return state;
}

std::string CReactorService::GetServerAddr() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ServerAddr;
}

std::string CReactorService::GetLocalAddr() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LocalAddr;
}

std::string CReactorService::GetReason() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Reason;
}

void CReactorService::SetInitParams(boost::shared_ptr<InitParams> params)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_InitParams = std::move(params);
}

void CReactorService::SetLinkUp()
{
    m_LocalAddr = ReadLocalAddr();
    m_IsConnected = true;
}

std::string CReactorService::ReadLocalAddr() const
{
    ACE_INET_Addr local;
    if (peer.get_local_addr(local) != 0)
        return std::string();
    char host[INET6_ADDRSTRLEN] = {};
    if (!local.get_host_addr(host, sizeof(host)))
        return std::string();
    return std::string(host) + ":" + std::to_string(local.get_port_number());
}

void CReactorService::DealRecvBitStr(const char* bytes, std::size_t size)
{
    if (!m_PacketConnect)
        m_PacketConnect = boost::make_shared<kuno::risk::PacketConnect>();
    m_Packet.AddRecvBitStr(bytes, size);
    while (m_Packet.RecvBitStrToPacketConnect(*m_PacketConnect, m_PeerName)) {
        g_PCRecvMessageTask->PushMessage(m_PacketConnect);
        m_PacketConnect = boost::make_shared<kuno::risk::PacketConnect>();
    }
}

void CReactorService::CloseSocketLocked()
{
    if (m_Registered) {
        reactor()->remove_handler(peer.get_handle(),
                                  ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
        m_Registered = false;
    }
    // Wakes a write still waiting on this socket.
    if (peer.get_handle() != ACE_INVALID_HANDLE)
        ::shutdown(peer.get_handle(), SHUT_RDWR);
    ReleaseSocketLocked();
}

void CReactorService::ReleaseSocketLocked()
{
    peer.set_handle(ACE_INVALID_HANDLE);
    m_Socket.reset();
}

void CReactorService::MarkDownLocked(const std::string& reason)
{
    m_IsConnected = false;
    m_Reason = reason;
}
