#pragma once

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

// A server of our own on 127.0.0.1 for what a real SMTP server won't do
// (silence, junk, cut connections). Each connection is played by the script
// on the server's thread, one after the other; every byte received is
// recorded per connection. Every wait is bounded and ends when the server goes.
class ScriptedSmtpServer final
{
public:
    class Peer
    {
    public:
        void send(const QByteArray& bytes)
        {
            ::send(m_iFd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
        }
        // One line with its CR LF; empty when none came in time or the client left.
        QByteArray readLine(int ms = 5000) { return readUntil("\n", ms); }
        // The data of a DATA command, up to and with its "\r\n.\r\n".
        QByteArray readData(int ms = 5000) { return readUntil("\r\n.\r\n", ms); }
        // Keeps reading (and recording) without answering.
        void stall(int ms)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (receive(end)) {
            }
        }
        bool stopping() const { return m_pServer->m_bStop; }

    private:
        friend class ScriptedSmtpServer;

        QByteArray readUntil(const QByteArray& end, int ms)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            for (;;) {
                const int at = m_oPending.indexOf(end);
                if (at >= 0) {
                    const QByteArray bytes = m_oPending.left(at + end.size());
                    m_oPending.remove(0, at + end.size());
                    return bytes;
                }
                if (!receive(deadline))
                    return {};
            }
        }

        Peer(ScriptedSmtpServer* server, int fd, int index) : m_pServer(server), m_iFd(fd), m_iIndex(index) {}

        bool receive(std::chrono::steady_clock::time_point end)
        {
            while (!m_pServer->m_bStop && std::chrono::steady_clock::now() < end) {
                pollfd entry{m_iFd, POLLIN, 0};
                if (::poll(&entry, 1, 20) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t got = ::recv(m_iFd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return false;
                m_oPending.append(buffer, static_cast<int>(got));
                m_pServer->record(m_iIndex, QByteArray(buffer, static_cast<int>(got)));
                return true;
            }
            return false;
        }

        ScriptedSmtpServer* m_pServer;
        int m_iFd;
        int m_iIndex;
        QByteArray m_oPending;
    };

    using Script = std::function<void(Peer&)>;

    explicit ScriptedSmtpServer(Script script) : m_oScript(std::move(script))
    {
        m_iListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_iListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_iListen, 16);
        socklen_t size = sizeof address;
        ::getsockname(m_iListen, reinterpret_cast<sockaddr*>(&address), &size);
        m_nPort = ntohs(address.sin_port);
        m_oThread = std::thread([this] { serve(); });
    }

    ~ScriptedSmtpServer()
    {
        m_bStop = true;
        m_oThread.join();
        ::close(m_iListen);
    }

    int port() const { return m_nPort; }
    int connections() const { return m_nConnections; }
    // Bytes received on each connection so far.
    QList<QByteArray> received() const
    {
        // Deep copies: nothing is shared with the server's thread.
        std::lock_guard<std::mutex> lock(m_oMutex);
        QList<QByteArray> copy;
        for (const QByteArray& bytes : m_oReceived)
            copy.append(QByteArray(bytes.constData(), bytes.size()));
        return copy;
    }
    QByteArray receivedAll() const
    {
        QByteArray all;
        for (const QByteArray& bytes : received())
            all += bytes;
        return all;
    }

private:
    void serve()
    {
        // Ends by itself after two minutes at most.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!m_bStop && std::chrono::steady_clock::now() < end) {
            pollfd entry{m_iListen, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_iListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            int index = 0;
            {
                std::lock_guard<std::mutex> lock(m_oMutex);
                index = m_oReceived.size();
                m_oReceived.append(QByteArray());
            }
            ++m_nConnections;
            Peer peer(this, fd, index);
            m_oScript(peer);
            ::close(fd);
        }
    }

    void record(int index, const QByteArray& bytes)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_oReceived[index] += bytes;
    }

    Script m_oScript;
    int m_iListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nConnections{0};
    mutable std::mutex m_oMutex;
    QList<QByteArray> m_oReceived;
    std::thread m_oThread;
};

// A well-behaved dialogue with one-line replies; `reply` may change the
// answer to a command line (return empty to keep the usual one); each answer
// can come after a delay.
inline void oneLineDialogue(ScriptedSmtpServer::Peer& peer,
                            const std::function<QByteArray(const QByteArray&)>& reply = {}, int delayMs = 0)
{
    peer.send("220 scripted ready\r\n");
    int loginStep = 0;   // 1 after AUTH LOGIN (user next), 2 after the user
    for (;;) {
        const QByteArray line = peer.readLine();
        if (line.isEmpty())
            return;
        const QByteArray word = line.left(4).toUpper();
        QByteArray answer;
        if (loginStep == 1) {
            answer = "334 UGFzc3dvcmQ6\r\n";
            loginStep = 2;
        } else if (loginStep == 2) {
            answer = "235 welcome\r\n";
            loginStep = 0;
        } else if (word == "AUTH") {
            answer = "334 VXNlcm5hbWU6\r\n";
            loginStep = 1;
        } else if (word == "EHLO" || word == "MAIL" || word == "RCPT") {
            answer = "250 ok\r\n";
        } else if (word == "DATA") {
            answer = "354 go ahead\r\n";
        } else if (word == "QUIT") {
            answer = "221 bye\r\n";
        } else {
            answer = "500 unknown\r\n";
        }
        if (reply) {
            const QByteArray other = reply(line);
            if (!other.isEmpty())
                answer = other;
        }
        if (delayMs > 0)
            peer.stall(delayMs);
        peer.send(answer);
        if (word == "DATA" && answer.startsWith("354")) {
            if (peer.readData().isEmpty())
                return;
            peer.send("250 queued\r\n");
        } else if (word == "QUIT") {
            return;
        }
    }
}
