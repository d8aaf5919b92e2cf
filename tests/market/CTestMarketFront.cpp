/*
 * Runs a loopback TCP server that plays a market-data front for tests. A background thread (Run)
 * accepts connections, greets each one, sends heartbeats, reads framed requests, and answers
 * logins and (un)subscriptions as the test has configured. An optional stream thread builds depth
 * ticks at a fixed rate and writes them to logged-in connections. m_Mutex guards the client list,
 * the recorded logins, subscriptions and quotes, and the answer settings. m_WriteMutex serializes
 * every socket write, and wherever both are held it is taken before m_Mutex. m_StreamMutex guards
 * the stream settings and stop flag. Tests read Logins, Subscriptions or LastQuote through
 * WaitFor, which wakes on Changed.
 */
#include "CTestMarketFront.h"

#include "FieldText.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using mdfront::Frame;
using mdfront::FrameType;

namespace {

// Bounds how late Run notices a stop, an expired lifetime or a due heartbeat; Run polls for the
// smaller of this and the heartbeat period.
constexpr int kPollMs = 50;
// A quote marks a price absent with DBL_MAX or anything else at or past this.
constexpr double kPriceCeiling = 99999999999.0;

// Builds the error record sent in refused login and subscription replies, with the message copied
// in for display.
CThostFtdcRspInfoField rspInfo(int errorId, const std::string& message)
{
    CThostFtdcRspInfoField info{};
    info.ErrorID = errorId;
    kuno::risk::CopyToField(info.ErrorMsg, message, kuno::risk::FieldUse::Display);
    return info;
}

} // namespace

// Binding port 0 lets the system pick a free port, and getsockname reads back the real one for
// Address. The thread starts last so that Run only ever sees a listening socket.
CTestMarketFront::CTestMarketFront(unsigned short port, std::chrono::milliseconds lifetime) : m_Lifetime(lifetime)
{
    // These stand until SetLoginError or Refuse replace them.
    m_LoginError = rspInfo(3, "login refused");
    m_RefuseError = rspInfo(16, "subscription refused");
    m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The destructor writes to this eventfd so that Run's poll wakes at once instead of waiting
    // out its timeout.
    m_WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_Listen < 0 || m_WakeFd < 0)
        throw std::runtime_error("test market front: no socket");
    // Connections of a stopped front wait out their close on this port.
    const int reuse = 1;
    ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    // A constructor that throws gets no destructor, so both descriptors are closed here by hand.
    if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_Listen, 16) != 0
        || ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_Listen);
        ::close(m_WakeFd);
        throw std::runtime_error("test market front: cannot listen on 127.0.0.1");
    }
    m_Port = ntohs(address.sin_port);
    m_Thread = std::thread([this] { Run(); });
}

// The stream thread is joined first because it writes through this object. Setting m_Stop and then
// signalling the eventfd makes Run leave its loop. The eventfd is closed only after the join,
// because Run polls it.
CTestMarketFront::~CTestMarketFront()
{
    StopStream();
    m_Stop = true;
    const std::uint64_t one = 1;
    (void)!::write(m_WakeFd, &one, sizeof(one));
    m_Thread.join();
    ::close(m_WakeFd);
}

std::string CTestMarketFront::Address() const
{
    return "tcp://127.0.0.1:" + std::to_string(m_Port);
}

void CTestMarketFront::SetLoginAnswer(LoginAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LoginAnswer = answer;
}

void CTestMarketFront::SetLoginError(int errorId, const std::string& message)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LoginError = rspInfo(errorId, message);
}

// After this call, any login whose broker, user and password don't all match is answered with the
// login error, whatever SetLoginAnswer chose.
void CTestMarketFront::SetCredentials(const std::string& broker, const std::string& user,
                                      const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_CheckCredentials = true;
    m_Credentials.broker = broker;
    m_Credentials.user = user;
    m_Credentials.password = password;
}

// The id "*" silences every subscribe request (see AnswerSubscription); unsubscribe requests are
// still answered.
void CTestMarketFront::NeverConfirm(const std::vector<std::string>& ids)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_NeverConfirm.insert(ids.begin(), ids.end());
}

// All refused ids share one error record, so a later call also changes the message for ids refused
// earlier.
void CTestMarketFront::Refuse(const std::vector<std::string>& ids, int errorId, const std::string& message)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Refused.insert(ids.begin(), ids.end());
    m_RefuseError = rspInfo(errorId, message);
}

// priceTick must be positive because it divides. For example, last 3 and tick 0.2 give 3*1.1/0.2 =
// 16.5, floored to 16, so the upper limit is 3.2. The lower limit is 13.5 ceiled to 14, which is
// 2.8. Bid is 2.8 and ask is 3.2.
CThostFtdcDepthMarketDataField CTestMarketFront::MakeTick(const std::string& id, double lastPrice, double priceTick)
{
    CThostFtdcDepthMarketDataField tick{};
    kuno::risk::CopyToField(tick.InstrumentID, id, kuno::risk::FieldUse::Display);
    // The slack keeps a product that lands a hair off a whole tick on it.
    constexpr double kSlack = 1e-9;
    tick.LastPrice = lastPrice;
    tick.UpperLimitPrice = std::floor(lastPrice * 1.1 / priceTick + kSlack) * priceTick;
    tick.LowerLimitPrice = std::ceil(lastPrice * 0.9 / priceTick - kSlack) * priceTick;
    tick.BidPrice1 = lastPrice - priceTick;
    tick.AskPrice1 = lastPrice + priceTick;
    return tick;
}

// Absent fills DBL_MAX, which RememberQuote reads as no price; any other value fills zeros.
CThostFtdcDepthMarketDataField CTestMarketFront::MakeTickWithoutPrices(const std::string& id, NoPrices how)
{
    CThostFtdcDepthMarketDataField tick{};
    kuno::risk::CopyToField(tick.InstrumentID, id, kuno::risk::FieldUse::Display);
    const double none = how == NoPrices::Absent ? DBL_MAX : 0;
    tick.LastPrice = tick.UpperLimitPrice = tick.LowerLimitPrice = tick.BidPrice1 = tick.AskPrice1 = none;
    return tick;
}

// The quote is stored before sending, so LastQuote reflects it even when no connection is logged
// in to receive it.
void CTestMarketFront::SendTick(const CThostFtdcDepthMarketDataField& tick)
{
    RememberQuote(tick);
    Frame frame;
    frame.type = FrameType::RtnDepthMarketData;
    frame.body = mdfront::recordBytes(tick);
    WriteToLoggedIn(mdfront::encode(frame));
}

// Sends to every connection, logged in or not. Sockets are gathered under m_Mutex and written
// after releasing it. Holding m_WriteMutex throughout means Drop and DropLinks can't close or shut
// a socket in between.
void CTestMarketFront::SendBytes(const std::string& bytes)
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    std::vector<int> sockets;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& client : m_Clients)
            sockets.push_back(client->socket);
    }
    for (const int socket : sockets)
        Write(socket, bytes);
}

void CTestMarketFront::WriteToLoggedIn(const std::string& bytes)
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    std::vector<int> sockets;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& client : m_Clients)
            if (client->loggedIn)
                sockets.push_back(client->socket);
    }
    for (const int socket : sockets)
        Write(socket, bytes);
}

// shutdown rather than close keeps each descriptor valid. Run's poll then sees end-of-stream, and
// Read and Drop close it on the front's thread.
void CTestMarketFront::DropLinks()
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The front's thread sees each end and lets the connection go.
    for (const auto& client : m_Clients)
        ::shutdown(client->socket, SHUT_RDWR);
}

// While off, Run stops polling client sockets. Requests pile up unread and closed peers go
// unnoticed, but accepting and heartbeats go on.
void CTestMarketFront::SetReading(bool on)
{
    m_Reading = on;
}

// Clamped to at least 1 ms. The period also caps Run's poll timeout, so a short period still beats
// on time.
void CTestMarketFront::SetHeartbeatPeriod(std::chrono::milliseconds period)
{
    m_HeartbeatMs = std::max<std::chrono::milliseconds::rep>(1, period.count());
}

// Any stall other than None turns Write into a no-op that reports success. HeadThenSilent also
// sends each current connection the first kHeadSize bytes of a depth frame whose kMaxBody-byte
// body never follows. New connections get the same head in Greet.
void CTestMarketFront::SetStall(Stall stall)
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    m_Stall = stall;
    if (stall != Stall::HeadThenSilent)
        return;
    std::vector<int> sockets;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& client : m_Clients)
            sockets.push_back(client->socket);
    }
    for (const int socket : sockets)
        Greet(socket);
}

// The caller must hold m_WriteMutex. The stalled head goes through WriteAlways because Write would
// drop it.
void CTestMarketFront::Greet(int socket)
{
    Frame frame;
    if (m_Stall == Stall::HeadThenSilent) {
        frame.type = FrameType::RtnDepthMarketData;
        frame.body.assign(mdfront::kMaxBody, '\0');
        WriteAlways(socket, mdfront::encode(frame).substr(0, mdfront::kHeadSize));
        return;
    }
    frame.type = FrameType::Heartbeat;
    Write(socket, mdfront::encode(frame));
}

// For example, a bid of DBL_MAX becomes 0, a NaN bid fails both comparisons and becomes 0, and a
// bid of 100 is kept.
void CTestMarketFront::RememberQuote(const CThostFtdcDepthMarketDataField& tick)
{
    // As the desk reads a quote: zero, below it, NaN, infinity and anything at
    // or past the price ceiling (the quote's "no value") are no price.
    const auto price = [](double value) { return value > 0 && value < kPriceCeiling ? value : 0; };
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Quotes[kuno::risk::FieldString(tick.InstrumentID)] = {price(tick.BidPrice1), price(tick.AskPrice1)};
}

// An id never quoted yields a default Quote.
CTestMarketFront::Quote CTestMarketFront::LastQuote(const std::string& id) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto found = m_Quotes.find(id);
    return found == m_Quotes.end() ? Quote() : found->second;
}

std::vector<CTestMarketFront::Login> CTestMarketFront::Logins() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Logins;
}

std::vector<CTestMarketFront::Subscription> CTestMarketFront::Subscriptions() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Subscriptions;
}

std::size_t CTestMarketFront::Connections() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Clients.size();
}

// m_LastConnection only grows, so this counts every connection ever accepted, while Connections
// counts the open ones.
std::size_t CTestMarketFront::Accepted() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<std::size_t>(m_LastConnection);
}

// The condition runs without m_Mutex held, so it may call Logins or LastQuote, which take it. It
// runs at least once even with a zero timeout. The wait is capped at 50 ms, so changes that don't
// signal m_Change, such as the tick count, are still noticed.
bool CTestMarketFront::WaitFor(const std::function<bool()>& condition, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        std::unique_lock<std::mutex> lock(m_Mutex);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        m_Change.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                              std::chrono::milliseconds(50)));
    }
}

void CTestMarketFront::Changed()
{
    m_Change.notify_all();
}

// A lifetime of zero or less runs until destruction; a positive one ends the loop once it has
// passed.
void CTestMarketFront::Run()
{
    const auto start = std::chrono::steady_clock::now();
    auto lastBeat = start;
    Frame heartbeat;
    heartbeat.type = FrameType::Heartbeat;
    const std::string beat = mdfront::encode(heartbeat);
    while (!m_Stop) {
        const auto now = std::chrono::steady_clock::now();
        if (m_Lifetime.count() > 0 && now - start > m_Lifetime)
            break;
        if (now - lastBeat >= std::chrono::milliseconds(m_HeartbeatMs.load())) {
            lastBeat = now;
            SendBytes(beat);
        }
        // The listen socket sits at index 0 and the eventfd at 1. Client i is at i + 2, matching
        // clients[i]. The eventfd is never read, since its only signal comes with m_Stop set.
        std::vector<pollfd> watched{{m_Listen, POLLIN, 0}, {m_WakeFd, POLLIN, 0}};
        std::vector<Client*> clients;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (const auto& client : m_Clients) {
                // Turning reading off leaves out every client, not just later ones.
                if (!m_Reading)
                    break;
                watched.push_back({client->socket, POLLIN, 0});
                clients.push_back(client.get());
            }
        }
        const int pollMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(kPollMs, m_HeartbeatMs.load()));
        // A timeout or poll error just starts the next pass, so heartbeats and the stop check keep
        // running.
        if (::poll(watched.data(), watched.size(), pollMs) <= 0)
            continue;
        if (watched[0].revents & POLLIN)
            Accept();
        // Only this thread removes clients, and each Client lives behind its own unique_ptr.
        // Dropping one therefore leaves the other raw pointers in clients valid.
        for (std::size_t i = 0; i < clients.size(); ++i)
            if (watched[i + 2].revents & (POLLIN | POLLERR | POLLHUP))
                if (!Read(*clients[i]))
                    Drop(*clients[i]);
    }
    // Everything is closed under both locks so that no writer is mid-send on a closing socket.
    // Changed then wakes any WaitFor.
    m_Stopped = true;
    {
        std::lock_guard<std::mutex> writing(m_WriteMutex);
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& client : m_Clients)
            ::close(client->socket);
        m_Clients.clear();
        ::close(m_Listen);
        Changed();
    }
    // A front that ended by its lifetime ends its stream too.
    std::lock_guard<std::mutex> lock(m_StreamMutex);
    m_StreamStop = true;
    m_StreamWake.notify_all();
}

// SO_SNDTIMEO makes a send to a client that stops reading fail after 2 s. The greeting goes out
// before the client joins m_Clients, and m_WriteMutex is held, so no heartbeat or tick can precede
// it. Ids start at 1.
void CTestMarketFront::Accept()
{
    const int socket = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0)
        return;
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // A client that stops reading must not hold the front up.
    timeval timeout{2, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    auto client = std::make_unique<Client>();
    client->socket = socket;
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    Greet(socket);
    std::lock_guard<std::mutex> lock(m_Mutex);
    client->id = ++m_LastConnection;
    m_Clients.push_back(std::move(client));
    Changed();
}

// Returning false drops the connection. This happens on end-of-stream, on a receive error other
// than EINTR or EAGAIN, on a malformed frame, or when Handle refuses a frame. The loop handles
// every complete frame already buffered before reading again.
bool CTestMarketFront::Read(Client& client)
{
    char buffer[64 * 1024];
    const ssize_t n = ::recv(client.socket, buffer, sizeof(buffer), 0);
    if (n <= 0)
        return n < 0 && (errno == EINTR || errno == EAGAIN);
    client.cutter.append(buffer, static_cast<std::size_t>(n));
    Frame frame;
    for (;;) {
        const auto result = client.cutter.next(frame);
        if (result == mdfront::FrameCutter::Result::NeedMore)
            return true;
        if (result == mdfront::FrameCutter::Result::Bad || !Handle(client, frame))
            return false;
    }
}

// Any frame type other than these three requests drops the connection.
bool CTestMarketFront::Handle(Client& client, const Frame& frame)
{
    switch (frame.type) {
    case FrameType::ReqUserLogin:
        return AnswerLogin(client, frame);
    case FrameType::SubscribeMarketData:
    case FrameType::UnSubscribeMarketData:
        return AnswerSubscription(client, frame, frame.type == FrameType::SubscribeMarketData);
    default:
        return false;
    }
}

// An unreadable login record is ignored and the connection kept. Every parsed login is recorded,
// even one answered with silence. A failed re-login clears loggedIn, so that connection stops
// getting ticks.
bool CTestMarketFront::AnswerLogin(Client& client, const Frame& frame)
{
    CThostFtdcReqUserLoginField request{};
    if (!mdfront::readRecord(frame, request))
        return true;
    Login login{client.id, kuno::risk::FieldString(request.BrokerID), kuno::risk::FieldString(request.UserID),
                kuno::risk::FieldString(request.Password), frame.requestId};
    LoginAnswer answer;
    CThostFtdcRspInfoField error{};
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        answer = m_LoginAnswer;
        error = m_LoginError;
        if (m_CheckCredentials
            && (login.broker != m_Credentials.broker || login.user != m_Credentials.user
                || login.password != m_Credentials.password))
            answer = LoginAnswer::Error;
        m_Logins.push_back(login);
        // Ticks go to a connection once it has logged in.
        client.loggedIn = answer == LoginAnswer::Success;
        Changed();
    }
    if (answer == LoginAnswer::Silence)
        return true;
    CThostFtdcRspUserLoginField answered{};
    kuno::risk::CopyToField(answered.BrokerID, login.broker, kuno::risk::FieldUse::Display);
    kuno::risk::CopyToField(answered.UserID, login.user, kuno::risk::FieldUse::Display);
    const CThostFtdcRspInfoField success{};
    // Error replies carry the configured error. Other replies carry an empty error record, and
    // their final flag, which AnswerSubscription sets only on a batch's last reply, is true only
    // for Success.
    const Frame reply = answer == LoginAnswer::Error
        ? mdfront::answer(FrameType::RspUserLogin, &answered, &error, frame.requestId, true)
        : mdfront::answer(FrameType::RspUserLogin, &answered, &success, frame.requestId,
                          answer == LoginAnswer::Success);
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    return Write(client.socket, mdfront::encode(reply));
}

// An undecodable id list is ignored. For example, subscribing A, B and C with B never confirmed
// and C refused gives two replies: A with success, then C with the refusal error and the final
// flag. Both are sent in one write. If nothing is answered, nothing is written and the connection
// stays.
bool CTestMarketFront::AnswerSubscription(Client& client, const Frame& frame, bool subscribe)
{
    Subscription subscription{client.id, subscribe, {}};
    if (!mdfront::decodeIds(frame.body, subscription.ids))
        return true;
    std::vector<Frame> replies;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Subscriptions.push_back(subscription);
        Changed();
        const bool silent = subscribe && m_NeverConfirm.count("*") > 0;
        std::vector<std::pair<std::string, bool>> answered; // id, refused
        for (const std::string& id : subscription.ids) {
            if (silent || (subscribe && m_NeverConfirm.count(id) > 0))
                continue;
            answered.emplace_back(id, subscribe && m_Refused.count(id) > 0);
        }
        const CThostFtdcRspInfoField success{};
        const auto type = subscribe ? FrameType::RspSubMarketData : FrameType::RspUnSubMarketData;
        for (std::size_t i = 0; i < answered.size(); ++i) {
            CThostFtdcSpecificInstrumentField instrument{};
            kuno::risk::CopyToField(instrument.InstrumentID, answered[i].first, kuno::risk::FieldUse::Display);
            replies.push_back(mdfront::answer(type, &instrument, answered[i].second ? &m_RefuseError : &success,
                                              frame.requestId, i + 1 == answered.size()));
        }
    }
    std::string bytes;
    for (const Frame& reply : replies)
        bytes += mdfront::encode(reply);
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    return bytes.empty() || Write(client.socket, bytes);
}

// While stalled, output is discarded but reported as sent, so the connection isn't dropped.
bool CTestMarketFront::Write(int socket, const std::string& bytes)
{
    return m_Stall != Stall::None || WriteAlways(socket, bytes);
}

// Loops until every byte is out, retrying on EINTR. A send timeout or a closed peer returns false.
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
bool CTestMarketFront::WriteAlways(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Called only from Run, whose raw pointer must not outlive the erase. The socket is closed under
// both locks so that no writer still holds the descriptor.
void CTestMarketFront::Drop(Client& client)
{
    std::lock_guard<std::mutex> writing(m_WriteMutex);
    std::lock_guard<std::mutex> lock(m_Mutex);
    ::close(client.socket);
    m_Clients.erase(std::remove_if(m_Clients.begin(), m_Clients.end(),
                                   [&](const auto& held) { return held.get() == &client; }),
                    m_Clients.end());
    Changed();
}

// Any running stream is stopped and joined first. With no ids or a rate of zero or less, no stream
// is left running. Stream copies the walk, tick and no-price settings once as it starts, so later
// changes take effect only at the next StartStream.
void CTestMarketFront::StartStream(const std::vector<std::string>& ids, double perSecond, double basePrice,
                                   TickObserver observer)
{
    StopStream();
    if (ids.empty() || perSecond <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_StreamMutex);
    m_StreamStop = false;
    m_StreamThread = std::thread(&CTestMarketFront::Stream, this, ids, perSecond, basePrice, std::move(observer));
}

// A negative swing becomes 0, which is a steady climb.
void CTestMarketFront::SetPriceWalks(std::map<std::string, PriceWalk> walks, int swing)
{
    std::lock_guard<std::mutex> lock(m_StreamMutex);
    m_Walks = std::move(walks);
    m_Swing = std::max(swing, 0);
}

void CTestMarketFront::SetPriceTicks(std::map<std::string, double> ticks)
{
    std::lock_guard<std::mutex> lock(m_StreamMutex);
    m_Ticks = std::move(ticks);
}

void CTestMarketFront::SetNoPrices(std::map<std::string, NoPrices> ids)
{
    std::lock_guard<std::mutex> lock(m_StreamMutex);
    m_NoPrices = std::move(ids);
}

void CTestMarketFront::StopStream()
{
    std::thread stream;
    {
        std::lock_guard<std::mutex> lock(m_StreamMutex);
        m_StreamStop = true;
        m_StreamWake.notify_all();
        stream.swap(m_StreamThread);
    }
    if (stream.joinable())
        stream.join();
}

// For example, two ids at 10 per second give an interval of 0.05 s, so tick k is due at 0.05·k s.
// Each wake sends every tick that is due in one batch, catching up after a late wake. The batch
// goes only to logged-in connections. The observer runs on this thread with the wake time shared
// by the whole batch.
void CTestMarketFront::Stream(std::vector<std::string> ids, double perSecond, double basePrice,
                              TickObserver observer)
{
    using Clock = std::chrono::steady_clock;
    // Tick k goes to id k % n, at start + k / (n * perSecond) seconds.
    const double interval = 1.0 / (static_cast<double>(ids.size()) * perSecond);
    const auto start = Clock::now();
    std::uint64_t k = 0;
    std::unique_lock<std::mutex> lock(m_StreamMutex);
    const std::map<std::string, PriceWalk> walks = m_Walks;
    const std::uint64_t swing = static_cast<std::uint64_t>(m_Swing);
    const std::map<std::string, double> ticks = m_Ticks;
    const std::map<std::string, NoPrices> noPrices = m_NoPrices;
    // The n-th tick of an id: a climb, or with a swing a zigzag around the start.
    const auto priceOf = [&](const std::string& id, std::uint64_t n) {
        const auto walk = walks.find(id);
        const double base = walk == walks.end() ? basePrice : walk->second.base;
        const double step = walk == walks.end() ? 1.0 : walk->second.step;
        if (swing == 0)
            return base + step * static_cast<double>(n);
        // For example, with swing 4, base 100 and step 1, n = 0, 1, 2, 3, 4, 5, 6 give 100, 101,
        // 102, 101, 100, 99, 98. The price then turns back up, so it zigzags between base − 2 and
        // base + 2.
        const std::uint64_t phase = (n + swing / 2) % (2 * swing);
        const std::uint64_t height = phase <= swing ? phase : 2 * swing - phase;
        return base + step * (static_cast<double>(height) - static_cast<double>(swing / 2));
    };
    while (!m_StreamStop) {
        lock.unlock();
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        std::string bytes;
        for (; static_cast<double>(k) * interval <= elapsed; ++k) {
            const std::string& id = ids[k % ids.size()];
            const auto unpriced = noPrices.find(id);
            const auto tick = ticks.find(id);
            const CThostFtdcDepthMarketDataField record =
                unpriced != noPrices.end() ? MakeTickWithoutPrices(id, unpriced->second)
                                           : MakeTick(id, priceOf(id, k / ids.size()), tick == ticks.end() ? 1 : tick->second);
            RememberQuote(record);
            Frame frame;
            frame.type = FrameType::RtnDepthMarketData;
            frame.body = mdfront::recordBytes(record);
            bytes += mdfront::encode(frame);
            if (observer)
                observer(id, record.LastPrice, now);
            ++m_TicksSent;
        }
        if (!bytes.empty())
            WriteToLoggedIn(bytes);
        lock.lock();
        // StopStream's notify cuts this 10 ms wait short.
        m_StreamWake.wait_for(lock, std::chrono::milliseconds(10));
    }
}
