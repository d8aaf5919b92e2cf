#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

// A server that stops reading: the kernel completes its connections, nobody
// accepts or reads them, so once the socket buffers are full every write to
// it waits. Closing it resets the connections it holds.
class SilentListener
{
public:
    SilentListener()
    {
        m_Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(m_Socket, 4) == 0
            && ::getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_Port = ntohs(address.sin_port);
    }
    ~SilentListener() { Close(); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(m_Port); }
    void Close()
    {
        if (m_Socket >= 0)
            ::close(m_Socket);
        m_Socket = -1;
    }

private:
    int m_Socket = -1;
    unsigned short m_Port = 0;
};
