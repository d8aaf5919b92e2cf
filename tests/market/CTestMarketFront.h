#pragma once

#include "CMdFrontProtocol.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A market front on 127.0.0.1 with an ephemeral port for tests, speaking the
// protocol of our network market-data API. It records every login and
// subscription, answers them as the test says, sends the ticks the test
// scripts (or a steady stream of them) to every connection that logged in,
// and drops its links on demand. It greets every connection with a heartbeat
// and sends one to each every heartbeat period, unless told to stall. It
// stops when it is destroyed, and by itself
// after two minutes at the latest (tests) or after the lifetime it is given
// (0: none, for the program tollen_test_market).
//
// Texts the front sends (error messages) are bytes as they go on the wire.
class CTestMarketFront final
{
public:
    static constexpr std::chrono::milliseconds kTestLifetime = std::chrono::minutes(2);

    enum class LoginAnswer {
        Success, // the last answer, no error
        Error,   // the last answer, with the error set by SetLoginError
        NotLast, // a success without the last-answer flag
        Silence, // no answer
    };

    enum class Stall {
        None,
        Silent,         // nothing more goes out: no greeting, heartbeat, answer or tick
        HeadThenSilent, // every connection gets a frame head announcing the largest body, then nothing
    };

    struct Login
    {
        int connection = 0; // 1 for the first accepted
        std::string broker;
        std::string user;
        std::string password;
        int requestId = 0;
    };

    struct Subscription
    {
        int connection = 0;
        bool subscribe = true; // false for an unsubscription
        std::vector<std::string> ids;
    };

    // Told of every streamed tick as it is sent.
    using TickObserver = std::function<void(const std::string& id, double price, std::chrono::steady_clock::time_point sent)>;

    explicit CTestMarketFront(unsigned short port = 0, std::chrono::milliseconds lifetime = kTestLifetime);
    ~CTestMarketFront();

    CTestMarketFront(const CTestMarketFront&) = delete;
    CTestMarketFront& operator=(const CTestMarketFront&) = delete;

    unsigned short Port() const { return m_Port; }
    // "tcp://127.0.0.1:port", as RegisterFront takes it.
    std::string Address() const;

    void SetLoginAnswer(LoginAnswer answer);
    void SetLoginError(int errorId, const std::string& message);
    // From now on only this login succeeds; any other gets the login error.
    void SetCredentials(const std::string& broker, const std::string& user, const std::string& password);
    // Subscriptions of these ids ("*": of every id) are never answered.
    void NeverConfirm(const std::vector<std::string>& ids);
    // Subscriptions of these ids are answered with an error.
    void Refuse(const std::vector<std::string>& ids, int errorId, const std::string& message);

    // Sends to every connection that logged in.
    void SendTick(const CThostFtdcDepthMarketDataField& tick);
    // Sends raw bytes to every open connection (junk, half frames).
    void SendBytes(const std::string& bytes);
    // Closes every connection; the front keeps listening.
    void DropLinks();
    // While off, the front reads nothing from its connections (a front that
    // hangs); on by default.
    void SetReading(bool on);
    // From now on, and for connections still to come, until set to None.
    void SetStall(Stall stall);
    void SetHeartbeatPeriod(std::chrono::milliseconds period);

    // Every id ticks `perSecond` times a second, the ids spread evenly over
    // the second; each tick of an id carries a price one above its last,
    // starting at basePrice. Replaces a running stream.
    void StartStream(const std::vector<std::string>& ids, double perSecond, double basePrice,
                     TickObserver observer = {});
    // A price of its own for some ids of the next stream: from `base` by
    // `step` a tick instead of from basePrice by 1. With a swing above 0
    // every id's price turns after that many steps, so it stays within half
    // a swing of its start however long a demo runs.
    struct PriceWalk
    {
        double base = 0;
        double step = 1;
    };
    void SetPriceWalks(std::map<std::string, PriceWalk> walks, int swing);
    // The price tick of some ids of the next stream (1 for the others): their
    // limits and quotes are prices they trade at.
    void SetPriceTicks(std::map<std::string, double> ticks);
    // How a tick without prices says so: its last, best and limit prices are
    // the quote's "no value" (DBL_MAX) or 0.
    enum class NoPrices { Absent, Zero };
    // Ids whose ticks in the next stream carry no price at all.
    void SetNoPrices(std::map<std::string, NoPrices> ids);
    void StopStream();
    std::uint64_t TicksSent() const { return m_TicksSent; }
    // The best prices of the last tick the front sent for an id, streamed or
    // not; 0 for a side it has no price on (no tick yet, or one whose price
    // there is 0 or below, NaN, infinite or at or past 99999999999).
    struct Quote
    {
        double bid = 0;
        double ask = 0;
    };
    Quote LastQuote(const std::string& id) const;

    std::vector<Login> Logins() const;
    std::vector<Subscription> Subscriptions() const;
    // Connections open now, and accepted since the start.
    std::size_t Connections() const;
    std::size_t Accepted() const;
    // Waits until the condition holds (checked at every change the front
    // sees, and every 50 ms).
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000) const;
    bool Running() const { return !m_Stopped; }

    // A tick of the given id and last price: limits 10% above and below it
    // (within the band, on the price tick), quotes a tick off it.
    static CThostFtdcDepthMarketDataField MakeTick(const std::string& id, double lastPrice, double priceTick = 1);
    static CThostFtdcDepthMarketDataField MakeTickWithoutPrices(const std::string& id, NoPrices how);

private:
    struct Client
    {
        int socket = -1;
        int id = 0;
        bool loggedIn = false;
        mdfront::FrameCutter cutter;
    };

    void Run();
    void Accept();
    bool Read(Client& client);
    bool Handle(Client& client, const mdfront::Frame& frame);
    // False when the answer could not be written: the client is then dropped
    // before the rest of what it sent is read and answered.
    bool AnswerLogin(Client& client, const mdfront::Frame& frame);
    bool AnswerSubscription(Client& client, const mdfront::Frame& frame, bool subscribe);
    // Writes to the sockets (nothing while stalled); false when a write
    // failed.
    bool Write(int socket, const std::string& bytes);
    bool WriteAlways(int socket, const std::string& bytes);
    // The greeting or, stalled, the head that stays without a body.
    void Greet(int socket);
    void WriteToLoggedIn(const std::string& bytes);
    void Drop(Client& client);
    void Changed();
    void Stream(std::vector<std::string> ids, double perSecond, double basePrice, TickObserver observer);
    void RememberQuote(const CThostFtdcDepthMarketDataField& tick);

    int m_Listen = -1;
    int m_WakeFd = -1;
    unsigned short m_Port = 0;
    std::chrono::milliseconds m_Lifetime;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Stopped{false};
    std::atomic<bool> m_Reading{true};
    std::atomic<Stall> m_Stall{Stall::None};
    std::atomic<std::chrono::milliseconds::rep> m_HeartbeatMs{mdfront::kHeartbeatPeriod.count()};
    std::atomic<std::uint64_t> m_TicksSent{0};

    // Writes hold m_WriteMutex (taken before m_Mutex).
    std::mutex m_WriteMutex;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Change;
    std::vector<std::unique_ptr<Client>> m_Clients;
    int m_LastConnection = 0;
    LoginAnswer m_LoginAnswer = LoginAnswer::Success;
    CThostFtdcRspInfoField m_LoginError{};
    bool m_CheckCredentials = false;
    Login m_Credentials;
    std::set<std::string> m_NeverConfirm;
    std::set<std::string> m_Refused;
    CThostFtdcRspInfoField m_RefuseError{};
    std::vector<Login> m_Logins;
    std::vector<Subscription> m_Subscriptions;
    std::map<std::string, Quote> m_Quotes;

    std::mutex m_StreamMutex;
    std::condition_variable m_StreamWake;
    bool m_StreamStop = false;
    std::map<std::string, PriceWalk> m_Walks;
    int m_Swing = 0;
    std::map<std::string, double> m_Ticks;
    std::map<std::string, NoPrices> m_NoPrices;
    std::thread m_StreamThread;
    std::thread m_Thread;
};
