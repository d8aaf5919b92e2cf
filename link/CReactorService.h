#pragma once

#include "CPacket.h"
#include "InitParams.h"
#include "KunoRiskRecords.h"

#include <ace/Event_Handler.h>
#include <ace/INET_Addr.h>
#include <ace/SOCK_Stream.h>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The TCP link to one risk server. Its input is read on the thread that runs
// the process-wide reactor's event loop; whole frames go to the receive task.
//
// The socket changes (connect, close) only while this thread holds both the
// reactor's lock and m_Mutex, always taken in that order (WithBothLocks). So
// the reactor thread, which holds its lock while it calls a handler, may read
// the socket without m_Mutex. A handler is always taken out of the reactor
// before its socket is closed: the select reactor would otherwise go on
// watching the descriptor number, which the next connect may reuse.
//
// A frame is written without any of those locks, within a deadline
// (InitParams::WriteTimeOutMs): a server that stops reading holds up neither
// the reactor, the link monitor nor a shut-down. The writer shares the
// ownership of the descriptor, so a close meanwhile only shuts the socket
// down, which ends the write at once, and the descriptor is closed (and its
// number free for reuse) when the write has let go of it.
class CReactorService final : public ACE_Event_Handler
{
public:
    CReactorService();
    ~CReactorService() override;

    CReactorService(const CReactorService&) = delete;
    CReactorService& operator=(const CReactorService&) = delete;

    ACE_HANDLE get_handle() const override;
    int handle_input(ACE_HANDLE handle) override;
    int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;

    // Connects to the address (empty: the stored one), always from a closed
    // socket; waits up to the connect time-out.
    void Reconnect(std::string serverAddr);
    bool Connect(const ACE_INET_Addr& addr);
    // Writes the whole frame; false when the link is down or the write failed.
    bool Send(const std::string& frame);
    // One reading of the link's state and addresses, taken under one lock.
    struct Snapshot
    {
        bool connected = false;
        std::string localAddr;
        std::string serverAddr;
    };
    // Reports the link's rise or fall once to the callback object; returns
    // the state the report (if any) was made from.
    Snapshot NotifyLinkState();
    // Takes the link down, removing it from the reactor and closing the socket;
    // reason tells the next fall report why.
    void SetLinkDown(const std::string& reason);
    // Shuts down the sending side and closes the socket after taking the link
    // out of the reactor; the state and its reports stay as they are.
    void Shutdown();

    bool IsConnected() const { return m_IsConnected; }
    std::string GetServerAddr() const;
    std::string GetLocalAddr() const;
    // The cause of the last fall, until it is reported.
    std::string GetReason() const;
    void SetInitParams(boost::shared_ptr<InitParams> params);

    static const int kConnectTimeOutSeconds = 5;
    // Used while the link has no start-up parameters.
    static const int kDefaultWriteTimeOutMs = 5000;

private:
    void SetLinkUp();
    std::string ReadLocalAddr() const;
    void DealRecvBitStr(const char* bytes, std::size_t size);
    // Runs action holding the reactor's lock, then m_Mutex.
    template <class Action>
    auto WithBothLocks(Action action) -> decltype(action());
    // Both need the reactor's lock and m_Mutex held.
    void CloseSocketLocked();
    // Gives up this link's share of the descriptor.
    void ReleaseSocketLocked();
    void MarkDownLocked(const std::string& reason);

    ACE_SOCK_Stream peer;
    // Closes the descriptor when its last holder (the link, a write) goes.
    struct OwnedSocket
    {
        explicit OwnedSocket(ACE_HANDLE handle) : handle(handle) {}
        ~OwnedSocket();
        OwnedSocket(const OwnedSocket&) = delete;
        OwnedSocket& operator=(const OwnedSocket&) = delete;
        const ACE_HANDLE handle;
    };
    // peer's descriptor; guarded like it.
    std::shared_ptr<OwnedSocket> m_Socket;
    std::atomic<bool> m_IsConnected{false};
    std::string m_Reason;
    char m_RecvBuf[32768] = {};
    std::string m_ServerAddr;
    std::string m_LocalAddr;
    kuno::risk::CPacket m_Packet;
    boost::shared_ptr<kuno::risk::PacketConnect> m_PacketConnect;
    boost::shared_ptr<InitParams> m_InitParams;
    std::atomic<bool> m_UpNotified{false};
    std::atomic<bool> m_DownNotified{true};

    // The server address on the reactor thread, for the compression map; set
    // under both locks by a connect.
    std::string m_PeerName;

    // Guards the texts, m_InitParams and the socket handle.
    mutable std::mutex m_Mutex;
    // One frame at a time on the wire; never held by anything but a writer.
    std::mutex m_WriteMutex;
    std::atomic<bool> m_Registered{false};
    // Counts connects, so a failed write closes only the socket it failed on.
    std::uint64_t m_Generation = 0;
};
