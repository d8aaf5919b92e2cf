#pragma once

#include "CThostFtdcMdApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mdfront {
struct Frame;
}

// The market-data API over the network: it reaches a front that speaks our
// own framed protocol (CMdFrontProtocol.h) at the address given with
// RegisterFront("tcp://host:port"). Init starts a link thread that connects,
// raises OnFrontConnected once the front has greeted it, reads the front's
// answers and ticks and raises their callbacks, all on that thread. When the
// link falls, or the front sends no whole frame for the silence limit, it
// raises OnFrontDisconnected and connects again after the reconnect period,
// for as long as the object lives. Connections that fail again before a
// greeting are not reported again.
//
// A request is queued whole for the link thread, which does all the reading
// and writing, so a request made inside a callback never waits on the front.
// It returns 0 once queued, -1 when there is no link or an id is too long for
// the protocol, -2 when the queue already holds kMaxQueued bytes. Requests
// still queued when the link falls are dropped (a new link logs in again). A
// front that takes nothing of the queue for the write time-out loses the link.
// Records handed to callbacks come from the front: their texts need not be
// terminated.
//
// Objects still alive when the process ends have their link thread stopped
// then, so no callback runs while the process is being torn down.
class CNetMdApi final : public CThostFtdcMdApi
{
public:
    struct Options
    {
        std::chrono::milliseconds reconnectPeriod{3000};
        std::chrono::milliseconds connectTimeout{5000};
        // A front that takes nothing of a waiting request for this long is lost.
        std::chrono::milliseconds writeTimeout{5000};
        // A front that sends no whole frame for this long is lost.
        std::chrono::milliseconds silenceTimeout{10000};
    };

    // Reasons OnFrontDisconnected gives.
    enum Reason : int {
        FrontClosed = 1, // the front ended the link
        ReadFailed = 2,
        WriteFailed = 3,
        BadFrame = 4,    // the front sent something that is not our protocol
        SilentFront = 5, // no whole frame within the silence limit
    };

    static constexpr std::size_t kMaxQueued = 16u << 20;

    static CNetMdApi* create(Options options);
    static CNetMdApi* create() { return create(Options{}); }

    void Release() override;
    void Init() override;
    int Join() override;
    // Each call adds a front; the link tries them in turn. An address not of
    // the form tcp://host:port is ignored.
    void RegisterFront(char* pszFrontAddress) override;
    void RegisterSpi(CThostFtdcMdSpi* pSpi) override;
    int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) override;
    int SubscribeMarketData(char* ppInstrumentID[], int nCount) override;
    int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) override;

    // Called at process exit for objects still alive.
    void stopAtExit();
    // Threads waiting in Join.
    int joiners();

private:
    struct Front
    {
        std::string host;
        std::string port;
    };

    explicit CNetMdApi(Options options);
    ~CNetMdApi() override;

    void run();
    int connectTo(const Front& front);
    // Reads, dispatches and writes the queue until the link falls or a stop;
    // the reason. Announces the link at the front's first frame.
    int serve(int socket, bool& announced);
    // Writes what the socket takes; false when the link failed.
    bool writeSome(int socket, std::string& writing, std::size_t& written);
    // False when the frame is not one a front sends.
    bool dispatch(CThostFtdcMdSpi& spi, const mdfront::Frame& frame);
    // Waits for a wake-up or the time; false when a stop was asked.
    bool pause(std::chrono::milliseconds time);
    void wake();
    void stopThread();
    int queue(const std::string& bytes);
    int subscription(int type, char* ids[], int count);

    const Options m_Options;
    std::atomic<CThostFtdcMdSpi*> m_Spi{nullptr};
    std::atomic<bool> m_Stopping{false};
    int m_WakeFd = -1;

    std::mutex m_Mutex; // fronts, start, joiners, self-delete
    std::condition_variable m_Released;
    std::vector<Front> m_Fronts;
    bool m_Started = false;
    bool m_SelfDelete = false;
    int m_Joiners = 0;
    std::thread m_Thread;

    // Requests waiting for the link thread; empty and closed while there is
    // no link.
    std::mutex m_QueueMutex;
    bool m_Linked = false;
    std::string m_Queue;
};
