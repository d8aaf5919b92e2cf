/*
 * Runs the network market-data link. create registers the object in a process-wide set, and Init
 * starts run on its own thread. run cycles through the registered fronts, connecting with
 * connectTo and handing each socket to serve, which polls the socket together with an eventfd used
 * for wake-ups. Requests from any thread are encoded into m_Queue under m_QueueMutex and picked up
 * by serve. Release, Join and stopAtExit coordinate through m_Mutex, m_Released and the atomic
 * m_Stopping. When Release is called from a callback, the link thread deletes the object itself.
 */
#include "CNetMdApi.h"

#include "CMdFrontProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using mdfront::Frame;
using mdfront::FrameType;

namespace {

// Objects alive at process exit get their link thread stopped then.
class LiveApis final
{
public:
    // A function-local static, so it is destroyed at exit after first use, and its destructor
    // stops every object not yet released.
    static LiveApis& instance()
    {
        static LiveApis live;
        return live;
    }

    void add(CNetMdApi* api)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Apis.insert(api);
    }

    void remove(CNetMdApi* api)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Apis.erase(api);
    }

    // The set is swapped out under the lock and walked without it, so the registry's mutex is not
    // held while stopAtExit joins a link thread.
    ~LiveApis()
    {
        std::set<CNetMdApi*> apis;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            apis.swap(m_Apis);
        }
        for (CNetMdApi* api : apis)
            api->stopAtExit();
    }

private:
    std::mutex m_Mutex;
    std::set<CNetMdApi*> m_Apis;
};

// Restarts poll with the full timeout when a signal interrupts it. Returns the ready count, 0 on
// time-out, or -1 on any other error.
int pollOnce(pollfd* fds, nfds_t count, int timeoutMs)
{
    int ready;
    do {
        ready = ::poll(fds, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

// Clamps a negative duration to 0, because poll would treat a negative timeout as waiting forever.
int millis(std::chrono::milliseconds time)
{
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, time.count()));
}

} // namespace

CNetMdApi* CNetMdApi::create(Options options)
{
    auto* api = new CNetMdApi(options);
    LiveApis::instance().add(api);
    return api;
}

// The eventfd is non-blocking, so draining a wake-up never stalls. If eventfd fails, m_WakeFd
// stays negative and wake does nothing.
CNetMdApi::CNetMdApi(Options options)
    : m_Options(options), m_WakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CNetMdApi::~CNetMdApi()
{
    if (m_WakeFd >= 0)
        ::close(m_WakeFd);
}

// Leaves the exit registry first, so stopAtExit is never called on a deleted object. It then
// raises m_Stopping and waits for every Join caller to leave before the object can go away.
void CNetMdApi::Release()
{
    LiveApis::instance().remove(this);
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_Released.notify_all();
        m_Released.wait(lock, [this] { return m_Joiners == 0; });
        if (m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id()) {
            // Released from inside a callback: the link thread deletes the
            // object once that callback has returned.
            m_Thread.detach();
            // run reads this flag after its loop ends and deletes the object. A thread cannot join
            // itself, hence the detach.
            m_SelfDelete = true;
            wake();
            return;
        }
    }
    // Joins outside m_Mutex, since run takes that lock to pick a front and again at its end.
    stopThread();
    delete this;
}

// Stops without deleting the object. Called on the link thread itself, it only raises the flag and
// returns, because a thread cannot join itself.
void CNetMdApi::stopAtExit()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_Released.notify_all();
        if (m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id())
            return;
    }
    stopThread();
}

void CNetMdApi::stopThread()
{
    // The flag is raised before the wake-up, so the link thread sees the stop once poll returns.
    m_Stopping = true;
    wake();
    if (m_Thread.joinable())
        m_Thread.join();
}

void CNetMdApi::Init()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Starts the link thread at most once, and never after a stop.
    if (m_Started || m_Stopping)
        return;
    m_Started = true;
    m_Thread = std::thread(&CNetMdApi::run, this);
}

// Blocks until Release or stopAtExit raises m_Stopping, and always returns 0. The notify after
// leaving lets a Release waiting for m_Joiners to reach 0 go on.
int CNetMdApi::Join()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    ++m_Joiners;
    m_Released.wait(lock, [this] { return m_Stopping.load(); });
    --m_Joiners;
    m_Released.notify_all();
    return 0;
}

int CNetMdApi::joiners()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Joiners;
}

void CNetMdApi::RegisterFront(char* pszFrontAddress)
{
    static const std::string scheme = "tcp://";
    const std::string address = pszFrontAddress ? pszFrontAddress : "";
    if (address.compare(0, scheme.size(), scheme) != 0)
        return;
    const std::string rest = address.substr(scheme.size());
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size())
        return;
    Front front{rest.substr(0, colon), rest.substr(colon + 1)};
    // "[::1]:port" names an IPv6 host.
    if (front.host.size() > 2 && front.host.front() == '[' && front.host.back() == ']')
        front.host = front.host.substr(1, front.host.size() - 2);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Fronts.push_back(std::move(front));
}

void CNetMdApi::RegisterSpi(CThostFtdcMdSpi* pSpi)
{
    // Stored atomically. The link thread loads it before each callback, so a change applies from
    // the next frame on.
    m_Spi = pSpi;
}

int CNetMdApi::ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID)
{
    if (pReqUserLoginField == nullptr)
        return -1;
    Frame frame;
    frame.type = FrameType::ReqUserLogin;
    frame.requestId = nRequestID;
    // Sends the record's raw bytes. The result is -1 when there is no link.
    frame.body = mdfront::recordBytes(*pReqUserLoginField);
    return queue(mdfront::encode(frame));
}

int CNetMdApi::SubscribeMarketData(char* ppInstrumentID[], int nCount)
{
    return subscription(static_cast<int>(FrameType::SubscribeMarketData), ppInstrumentID, nCount);
}

int CNetMdApi::UnSubscribeMarketData(char* ppInstrumentID[], int nCount)
{
    return subscription(static_cast<int>(FrameType::UnSubscribeMarketData), ppInstrumentID, nCount);
}

int CNetMdApi::subscription(int type, char* ids[], int count)
{
    if (count < 0 || (count > 0 && ids == nullptr))
        return -1;
    // Every frame is built before the first is sent: a list with an id the
    // protocol cannot carry sends nothing.
    std::string bytes;
    const auto perFrame = static_cast<int>(mdfront::kIdsPerFrame);
    int first = 0;
    // A do-while, so an empty list still sends one frame with a zero count. 5000 ids give frames
    // of 2048, 2048 and 904 ids.
    do {
        std::vector<std::string> chunk;
        for (int i = first; i < count && i < first + perFrame; ++i)
            chunk.emplace_back(ids[i] ? ids[i] : "");
        Frame frame;
        frame.type = static_cast<FrameType>(type);
        if (!mdfront::encodeIds(chunk, frame.body))
            return -1;
        bytes += mdfront::encode(frame);
        first += perFrame;
    } while (first < count);
    return queue(bytes);
}

int CNetMdApi::queue(const std::string& bytes)
{
    {
        // The size check covers the whole request, so a multi-frame subscription is queued
        // entirely or not at all. The wake-up is sent after the lock is released.
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (!m_Linked)
            return -1;
        if (m_Queue.size() + bytes.size() > kMaxQueued)
            return -2;
        m_Queue += bytes;
    }
    wake();
    return 0;
}

// Adds one to the eventfd counter, making it readable so a poll in pause, connectTo or serve
// returns early. The write's result is ignored.
void CNetMdApi::wake()
{
    const std::uint64_t one = 1;
    if (m_WakeFd >= 0)
        (void)!::write(m_WakeFd, &one, sizeof(one));
}

bool CNetMdApi::pause(std::chrono::milliseconds time)
{
    // Skips the wait when a stop is already asked; a wake-up ends the wait early.
    pollfd fd{m_WakeFd, POLLIN, 0};
    if (!m_Stopping)
        pollOnce(&fd, 1, millis(time));
    return !m_Stopping;
}

void CNetMdApi::run()
{
    // Named so that it can be told apart in ps, top and crash dumps.
    ::pthread_setname_np(::pthread_self(), "ctp-md-link");
    // A steadily rising index, so the fronts are tried round-robin even when more are registered
    // in the meantime.
    std::size_t next = 0;
    // A front that keeps failing before it greets is reported once.
    bool downReported = false;
    while (!m_Stopping) {
        Front front;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Fronts.empty())
                front = m_Fronts[next++ % m_Fronts.size()];
        }
        // With no front registered yet, the thread only waits the reconnect period and looks
        // again.
        const int socket = front.host.empty() ? -1 : connectTo(front);
        if (socket < 0) {
            if (!pause(m_Options.reconnectPeriod))
                break;
            continue;
        }
        bool announced = false;
        const int reason = serve(socket, announced);
        {
            // Closing the queue makes later requests fail with -1 instead of waiting for a future
            // link, and it drops whatever this link did not send.
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            m_Linked = false;
            m_Queue.clear();
        }
        ::close(socket);
        if (m_Stopping)
            break;
        // Example: a greeted link falls and is reported. Two later connections then close before
        // any frame, so announced stays false and downReported is true, and neither is reported.
        // The next greeted link resets the flag.
        if (announced)
            downReported = false;
        if (!downReported)
            if (CThostFtdcMdSpi* spi = m_Spi)
                spi->OnFrontDisconnected(reason);
        downReported = true;
        if (!pause(m_Options.reconnectPeriod))
            break;
    }
    bool selfDelete;
    {
        // Read under m_Mutex because Release sets it under that lock. After the delete, nothing of
        // the object is touched.
        std::lock_guard<std::mutex> lock(m_Mutex);
        selfDelete = m_SelfDelete;
    }
    if (selfDelete)
        delete this;
}

// Tries each resolved address until one connects or a stop is asked. connect runs non-blocking, so
// the wait is bounded by connectTimeout and cut short by a wake-up.
int CNetMdApi::connectTo(const Front& front)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(front.host.c_str(), front.port.c_str(), &hints, &found) != 0 || found == nullptr)
        return -1;
    int result = -1;
    for (addrinfo* at = found; at != nullptr && result < 0 && !m_Stopping; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
        if (fd < 0)
            continue;
        bool connected = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {m_WakeFd, POLLIN, 0}};
            if (pollOnce(fds, 2, millis(m_Options.connectTimeout)) > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
                // A writable socket can also mean a failed connect; SO_ERROR tells which.
                int error = 0;
                socklen_t size = sizeof(error);
                connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
        }
        if (!connected) {
            ::close(fd);
            continue;
        }
        // Non-blocking from here on too: the link thread reads and writes
        // only what poll says the socket takes.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
        result = fd;
    }
    ::freeaddrinfo(found);
    return result;
}

// Takes the whole request queue once the previous batch is fully sent, then polls until the nearer
// of the silence and write deadlines. The +1 ms keeps a deadline under 1 ms, such as 0.4 ms, from
// becoming a zero-timeout busy poll.
int CNetMdApi::serve(int socket, bool& announced)
{
    using Clock = std::chrono::steady_clock;
    mdfront::FrameCutter cutter;
    std::vector<char> buffer(64 * 1024);
    Frame frame;
    std::string writing;
    std::size_t written = 0;
    Clock::time_point lastProgress = Clock::now();
    Clock::time_point lastFrame = Clock::now();
    for (;;) {
        const auto quiet = m_Options.silenceTimeout - (Clock::now() - lastFrame);
        if (quiet <= Clock::duration::zero())
            return SilentFront;
        if (written == writing.size()) {
            writing.clear();
            written = 0;
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            writing.swap(m_Queue);
            // The write clock restarts with each new batch and on every accepted byte, so
            // writeTimeout measures a stretch with no progress.
            lastProgress = Clock::now();
        }
        const bool pending = !writing.empty();
        int timeoutMs = millis(std::chrono::duration_cast<std::chrono::milliseconds>(quiet)) + 1;
        if (pending) {
            const auto left = m_Options.writeTimeout - (Clock::now() - lastProgress);
            if (left <= Clock::duration::zero())
                return WriteFailed;
            timeoutMs = std::min(timeoutMs, millis(std::chrono::duration_cast<std::chrono::milliseconds>(left)) + 1);
        }
        pollfd fds[2] = {{socket, static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0}, {m_WakeFd, POLLIN, 0}};
        if (pollOnce(fds, 2, timeoutMs) < 0)
            return ReadFailed;
        if (m_Stopping)
            return FrontClosed;
        // Reading the eventfd resets its counter, so the next poll blocks again.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(m_WakeFd, &count, sizeof(count));
        }
        if (pending && (fds[0].revents & POLLOUT)) {
            const std::size_t before = written;
            if (!writeSome(socket, writing, written))
                return WriteFailed;
            if (written != before)
                lastProgress = Clock::now();
        }
        // POLLERR and POLLHUP also lead to recv, which reports the error or end of stream.
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        ssize_t n;
        do {
            n = ::recv(socket, buffer.data(), buffer.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n == 0)
            return FrontClosed;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return ReadFailed;
        }
        // Every whole frame in the buffer is dispatched before polling again. A partial frame
        // waits in the cutter and does not move lastFrame.
        cutter.append(buffer.data(), static_cast<std::size_t>(n));
        for (;;) {
            const auto result = cutter.next(frame);
            if (result == mdfront::FrameCutter::Result::NeedMore)
                break;
            if (result == mdfront::FrameCutter::Result::Bad)
                return BadFrame;
            lastFrame = Clock::now();
            if (!announced) {
                // Requests are taken from here on: a login made inside
                // OnFrontConnected goes out on this link.
                {
                    std::lock_guard<std::mutex> lock(m_QueueMutex);
                    m_Linked = true;
                }
                announced = true;
                if (CThostFtdcMdSpi* spi = m_Spi)
                    spi->OnFrontConnected();
                // Checked after every callback, since a callback may call Release. The loop then
                // returns without touching further frames.
                if (m_Stopping)
                    return FrontClosed;
            }
            // Frames that arrive while no spi is registered are dropped without being checked.
            CThostFtdcMdSpi* spi = m_Spi;
            if (spi && !dispatch(*spi, frame))
                return BadFrame;
            if (m_Stopping)
                return FrontClosed;
        }
    }
}

bool CNetMdApi::writeSome(int socket, std::string& writing, std::size_t& written)
{
    // Sends until the socket is full or the batch is done. EAGAIN is not a failure, and the rest
    // waits for the next POLLOUT. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    while (written < writing.size()) {
        const ssize_t n = ::send(socket, writing.data() + written, writing.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool CNetMdApi::dispatch(CThostFtdcMdSpi& spi, const Frame& frame)
{
    // Each record is copied into a zeroed local and passed by pointer, so it lives only for the
    // callback. A flag without its bytes, or extra bytes, makes the frame bad.
    const bool isLast = (frame.flags & mdfront::IsLast) != 0;
    bool hasRecord = false;
    bool hasInfo = false;
    CThostFtdcRspInfoField info{};
    switch (frame.type) {
    case FrameType::RspUserLogin: {
        CThostFtdcRspUserLoginField login{};
        if (!mdfront::readAnswer(frame, login, hasRecord, info, hasInfo))
            return false;
        spi.OnRspUserLogin(hasRecord ? &login : nullptr, hasInfo ? &info : nullptr, frame.requestId, isLast);
        return true;
    }
    case FrameType::RspError: {
        // readAnswer needs some record type. Since a set HasRecord rejects the frame, the login
        // type's size never matters here.
        CThostFtdcRspUserLoginField none{};
        if (!mdfront::readAnswer(frame, none, hasRecord, info, hasInfo) || hasRecord)
            return false;
        spi.OnRspError(hasInfo ? &info : nullptr, frame.requestId, isLast);
        return true;
    }
    case FrameType::RspSubMarketData:
    case FrameType::RspUnSubMarketData: {
        CThostFtdcSpecificInstrumentField instrument{};
        if (!mdfront::readAnswer(frame, instrument, hasRecord, info, hasInfo))
            return false;
        auto* record = hasRecord ? &instrument : nullptr;
        if (frame.type == FrameType::RspSubMarketData)
            spi.OnRspSubMarketData(record, hasInfo ? &info : nullptr, frame.requestId, isLast);
        else
            spi.OnRspUnSubMarketData(record, hasInfo ? &info : nullptr, frame.requestId, isLast);
        return true;
    }
    case FrameType::RtnDepthMarketData: {
        CThostFtdcDepthMarketDataField tick{};
        if (!mdfront::readRecord(frame, tick))
            return false;
        spi.OnRtnDepthMarketData(&tick);
        return true;
    }
    // A heartbeat only refreshes lastFrame in serve; one with a body is bad.
    case FrameType::Heartbeat:
        return frame.body.empty();
    // Request types and unknown numbers are never something a front sends.
    default:
        return false;
    }
}
