#pragma once

#include "CThostFtdcMdApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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
// raises OnFrontConnected, reads the front's answers and ticks and raises
// their callbacks, all on that thread. When the link falls it raises
// OnFrontDisconnected and connects again after the reconnect period, for as
// long as the object lives. Requests are written from the caller's thread and
// return -1 when nothing could be sent (no link, or an id too long for the
// protocol). Records handed to callbacks come from the front: their texts
// need not be terminated.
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
        // A front that stops reading must not hold a request up for longer.
        std::chrono::milliseconds writeTimeout{5000};
    };

    // Reasons OnFrontDisconnected gives.
    enum Reason : int {
        FrontClosed = 1, // the front ended the link
        ReadFailed = 2,
        WriteFailed = 3,
        BadFrame = 4,    // the front sent something that is not our protocol
    };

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
    // Reads and dispatches until the link falls or a stop; the reason.
    int serve(int socket);
    // False when the frame is not one a front sends.
    bool dispatch(CThostFtdcMdSpi& spi, const mdfront::Frame& frame);
    // Waits for a wake-up or the time; false when a stop was asked.
    bool pause(std::chrono::milliseconds time);
    void wake();
    void stopThread();
    int send(const std::string& bytes);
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

    // The socket of the link is set and closed by the link thread under this
    // mutex; requests write under it.
    std::mutex m_WriteMutex;
    int m_Socket = -1;
    bool m_WriteFailed = false;
};
