#pragma once

#include "CMyTask.h"
#include "CReactorService.h"
#include "InitParams.h"
#include "KunoRiskRecords.h"
#include "SendType.h"

#include <ace/Task.h>
#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Keeps one link per server of the list, writes every outgoing frame on its
// one-thread send task (the current server with failover, or every server),
// and once a second reports link changes and reconnects the links that are down.
class CConnectManager final : public ACE_Task<ACE_MT_SYNCH>
{
public:
    using LinkList = std::vector<boost::shared_ptr<CReactorService>>;
    // Fills the error number and returns false when the machine is offline.
    using NetworkTest = boost::function<bool(int& error)>;

    CConnectManager();
    ~CConnectManager() override;

    CConnectManager(const CConnectManager&) = delete;
    CConnectManager& operator=(const CConnectManager&) = delete;

    // Checks every address, then starts the send task and the connect thread.
    // A second call stops what the first one started before it starts again.
    boost::shared_ptr<kuno::risk::RspInfo> SetServer(boost::shared_ptr<InitParams> params);
    // Queues the frame; the outcome of the writing is not reported back.
    kuno::risk::RspInfo Send(const std::string& frame, kuno::risk::SendType type);
    // The same, taking the frame over instead of copying it.
    kuno::risk::RspInfo Send(std::string&& frame, kuno::risk::SendType type);
    void ExitSendThreadAndCloseSocket();

    // Settings for tests, to be made before SetServer: the time between two
    // monitor cycles and the network test (by default the machine's, for
    // which loopback counts when every server is a loopback address).
    void SetMonitorPeriod(boost::posix_time::time_duration period) { m_MonitorPeriod = period; }
    void SetNetworkTest(NetworkTest test) { m_NetworkTest = std::move(test); }

    LinkList Links() const;
    unsigned CurrentIndex() const { return m_CurrentIndex; }

private:
    void ConnectThread(boost::shared_ptr<InitParams> params);
    void MonitorThread();
    void CheckConnect();
    void SendJob(boost::shared_ptr<std::string> frame, kuno::risk::SendType type);
    void SendToCurrent(const boost::shared_ptr<std::string>& frame);
    bool IsNetworkAlive(std::string& error);
    void CloseAllSocket();

    boost::shared_ptr<InitParams> m_InitParams;
    bool m_ConnectedReported = false;
    bool m_DisConnectedReported = false;
    LinkList m_Links;
    boost::thread m_ConnectThread;
    boost::thread m_MonitorThread;
    std::atomic<unsigned> m_CurrentIndex{0};
    boost::shared_ptr<CMyTask> m_PCTask;

    // Guards m_Links while the connect thread fills it and m_PCTask against a
    // Send racing the stop; readers copy the list and work on the copy.
    mutable std::mutex m_Mutex;
    boost::posix_time::time_duration m_MonitorPeriod = boost::posix_time::seconds(1);
    NetworkTest m_NetworkTest;
    // Every server of the list is a loopback address.
    std::atomic<bool> m_LoopbackServersOnly{false};
};
