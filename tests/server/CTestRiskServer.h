#pragma once

#include "CHuxProtocol.h"
#include "KunoRiskRecords.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One step of what the server writes: bytes (a frame or junk, optionally one
// byte at a time), a pause, or closing the connection.
struct ServerStep
{
    enum Kind { Bytes, Delay, Close };
    Kind kind = Bytes;
    std::string data;
    bool oneByteAtATime = false;
    int delayMs = 0;
};
using ServerReply = std::vector<ServerStep>;

// One request as the server received it.
struct ReceivedRequest
{
    int Connection = 0;   // which connection it came on (1 for the first accepted)
    std::string TypeName; // empty when the type is not one the server knows
    kuno::risk::Header Header;
    std::string Body; // as on the wire: encrypted for the login family

    // Verifies the signature and decodes the body.
    template <class T>
    bool Decode(T& out) const
    {
        kuno::risk::CHuxProtocol protocol;
        return protocol.DecodeMessage(out, Header, Body);
    }
};

// A risk server on 127.0.0.1 with an ephemeral port for tests. It cuts and
// records every request and answers from the script the test gives per
// request type; requests without a script get no answer. It stops when it is
// destroyed, and by itself after two minutes at the latest (tests) or after
// the lifetime it is given (0: none, for the program tollen_test_server).
class CTestRiskServer final
{
public:
    using Script = std::function<ServerReply(const ReceivedRequest&)>;
    using Observer = std::function<void(const ReceivedRequest&)>;

    static constexpr std::chrono::milliseconds kTestLifetime = std::chrono::minutes(2);

    CTestRiskServer();
    // Listens on the given port, so a test can bring a stopped server back
    // where its clients expect it.
    explicit CTestRiskServer(unsigned short port, std::chrono::milliseconds lifetime = kTestLifetime);
    ~CTestRiskServer();

    CTestRiskServer(const CTestRiskServer&) = delete;
    CTestRiskServer& operator=(const CTestRiskServer&) = delete;

    unsigned short Port() const { return m_Port; }
    // "127.0.0.1:port", as a server list entry names it.
    std::string Address() const;

    // The script for one request-type name ("reqLoginKunoRiskServ", ...).
    void On(const std::string& requestTypeName, Script script);
    // Called with every request as it is recorded, before its script runs.
    void OnEveryRequest(Observer observer);
    // Writes to every connected client now.
    void Push(const ServerReply& reply);
    // Writes to one connection now; false when it is closed.
    bool PushTo(int connection, const ServerReply& reply);
    void CloseAll();
    // Drops every connection and stops listening, so clients find no server
    // until Resume listens again on the same port. Both return once done.
    void Suspend();
    void Resume();
    // False once the lifetime is over.
    bool Running() const { return !m_Stopped; }

    std::vector<ReceivedRequest> Requests() const;
    bool WaitForRequests(size_t count, int timeoutMs = 30000) const;
    bool WaitForConnections(size_t count, int timeoutMs = 30000) const;
    size_t Connections() const;
    // Frames whose header did not decode.
    size_t BadFrames() const;

    // Building blocks of replies.
    template <class T>
    static std::string EncodeFrame(const std::string& typeName, const T& body, int requestID,
                                   const std::string& session)
    {
        kuno::risk::CHuxProtocol protocol;
        kuno::risk::Header header;
        header.Session = session;
        header.RequestType = static_cast<int>(protocol.GetStringHashCode(typeName));
        header.RequestID = requestID;
        std::string frame;
        protocol.EncodeMessage(body, header, frame);
        return frame;
    }
    template <class T>
    static ServerStep Frame(const std::string& typeName, const T& body, int requestID, const std::string& session)
    {
        return Send(EncodeFrame(typeName, body, requestID, session));
    }
    static ServerStep Send(std::string bytes);
    static ServerStep Junk(std::string bytes);
    static ServerStep Split(ServerStep step);
    static ServerStep Delay(int ms);
    static ServerStep Close();

    // Ready-made scripts: answer the request with a record under the given
    // type name, its request id and its session; answer with an error entry;
    // stay silent.
    template <class T>
    static Script Answer(const std::string& typeName, T body)
    {
        return [typeName, body](const ReceivedRequest& request) {
            return ServerReply{Frame(typeName, body, request.Header.RequestID, request.Header.Session)};
        };
    }
    static Script Error(const kuno::risk::RspInfo& info, const std::string& typeName = "");
    static Script Silence();

private:
    struct Client;

    void Run();
    void Accept();
    bool Read(Client& client);
    void Handle(Client& client, const kuno::risk::PacketConnect& frame);
    bool Write(int socket, const ServerReply& reply);
    void Drop(Client& client);
    bool Listen(unsigned short port);
    // Applies a Suspend or Resume asked for (on the server's thread).
    void ApplyListening();
    void AskListening(bool listening);
    size_t OpenLocked() const;  // m_Mutex held

    int m_Listen = -1;
    unsigned short m_Port = 0;
    std::chrono::milliseconds m_Lifetime;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Stopped{false};
    bool m_WantListening = true;  // m_Mutex; done by the server's thread
    bool m_Listening = true;      // m_Mutex
    int m_LastConnection = 0;
    std::vector<std::unique_ptr<Client>> m_Clients;
    // Writes and closes hold m_WriteMutex (taken before m_Mutex), so a pause
    // in a reply never keeps the test from reading what was recorded.
    std::mutex m_WriteMutex;
    mutable std::mutex m_Mutex; // clients, scripts, requests
    mutable std::condition_variable m_Changed;
    std::map<unsigned int, std::pair<std::string, Script>> m_Scripts;
    Observer m_Observer;
    std::vector<ReceivedRequest> m_Requests;
    size_t m_BadFrames = 0;
    std::thread m_Thread;
};
