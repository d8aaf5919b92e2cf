/*
 * Keeps one CReactorService per configured server and routes frames to them. SetServer checks the
 * addresses, creates the send task and starts ConnectThread. That thread builds the links, picks a
 * random current one and then starts MonitorThread, which wakes each period, reports state changes
 * to the spi and reconnects the links that are down. Send only queues a job, which the task's
 * worker runs as SendJob. m_Mutex guards m_PCTask and m_Links, and Links hands out a copy.
 */
#include "CConnectManager.h"

#include "CNetState.h"
#include "CrashThreadStack.h"
#include "IBaseFuns.h"
#include "IErrors.h"
#include "MyZeptSpi.h"

#include <ace/INET_Addr.h>
#include <boost/make_shared.hpp>
#include <boost/thread/thread_time.hpp>

#include <cstdlib>
#include <ctime>

CConnectManager::CConnectManager()
    : m_InitParams(boost::make_shared<InitParams>())
{
}

CConnectManager::~CConnectManager()
{
    // The threads use this object: none may outlive it, even when the owner
    // never stopped them. After a proper stop nothing is left to do, and the
    // reactor may already be gone.
    if (m_PCTask || m_ConnectThread.joinable() || m_MonitorThread.joinable())
        ExitSendThreadAndCloseSocket();
}

boost::shared_ptr<kuno::risk::RspInfo> CConnectManager::SetServer(boost::shared_ptr<InitParams> params)
{
    // A running manager is stopped first, so the earlier connect and monitor threads end before
    // the links are rebuilt.
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        running = m_PCTask != nullptr;
    }
    if (running)
        ExitSendThreadAndCloseSocket();

    // Stored even when it is rejected below, in which case nothing is started.
    m_InitParams = params;
    if (!params || params->servers.empty())
        return g_PIErrors->GetError("Client_UnSetServer", "");
    bool loopbackOnly = true;
    for (const ServerEntry& entry : params->servers) {
        ACE_INET_Addr addr;
        // The first address that does not parse ends the call with its text in the error, and
        // nothing is started.
        if (addr.set(entry.Address.c_str()) == -1)
            return g_PIErrors->GetError("Client_SetServerIPError", entry.Address);
        loopbackOnly = loopbackOnly && addr.is_loopback();
    }
    // True only when every address is loopback; the default network check gets it as its second
    // argument.
    m_LoopbackServersOnly = loopbackOnly;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_PCTask)
            m_PCTask = boost::make_shared<CMyTask>(1);
    }
    m_ConnectThread = boost::thread(&CConnectManager::ConnectThread, this, params);
    return g_PIErrors->GetSuccess("");
}

kuno::risk::RspInfo CConnectManager::Send(const std::string& frame, kuno::risk::SendType type)
{
    return Send(std::string(frame), type);
}

kuno::risk::RspInfo CConnectManager::Send(std::string&& frame, kuno::risk::SendType type)
{
    boost::shared_ptr<CMyTask> task;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        task = m_PCTask;
    }
    // Before SetServer or after a stop, the frame is dropped and SendFail returned.
    if (!task)
        return *g_PIErrors->GetError("SendFail", "Reason : nullptr == m_PCTask.get()");
    // Queued outside the lock: a full queue waits for the send worker, which
    // needs the lock to read the links.
    auto shared = boost::make_shared<std::string>(std::move(frame));
    task->Enqueue([this, shared, type] { SendJob(shared, type); }, shared->size());
    return *g_PIErrors->GetSuccess("");
}

void CConnectManager::ExitSendThreadAndCloseSocket()
{
    // The connect thread is joined first because it starts the monitor thread at its end; joining
    // the monitor earlier could miss one started afterwards.
    m_ConnectThread.interrupt();
    if (m_ConnectThread.joinable())
        m_ConnectThread.join();
    boost::shared_ptr<CMyTask> task;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Swapped out under the lock, so Send refuses new frames from here on.
        task.swap(m_PCTask);
    }
    // Frames queued before the stop are still written.
    if (task)
        task->Stop();
    task.reset();
    m_MonitorThread.interrupt();
    if (m_MonitorThread.joinable())
        m_MonitorThread.join();
    // Links are shut last, when no thread can send on them any more.
    CloseAllSocket();
}

CConnectManager::LinkList CConnectManager::Links() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A copy, so callers iterate and send without holding the mutex.
    return m_Links;
}

void CConnectManager::ConnectThread(boost::shared_ptr<InitParams> params)
{
    CrashThreadStack::armThisThread();
    if (!params)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Links.clear();
    }
    for (const ServerEntry& entry : params->servers) {
        auto link = boost::make_shared<CReactorService>();
        link->SetInitParams(params);
        link->Reconnect(entry.Address);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Links.push_back(link);
    }
    const LinkList links = Links();
    if (!links.empty()) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        // With three servers, the first current link is rand() % 3, one of 0, 1 or 2.
        m_CurrentIndex = static_cast<unsigned>(std::rand()) % links.size();
    }
    m_MonitorThread = boost::thread(&CConnectManager::MonitorThread, this);
}

void CConnectManager::MonitorThread()
{
    CrashThreadStack::armThisThread();
    try {
        for (;;) {
            // The sleep is an interruption point; interrupt ends the loop through the exception
            // caught below.
            boost::this_thread::sleep(m_MonitorPeriod);
            CheckConnect();
        }
    } catch (const boost::thread_interrupted&) {
    }
}

void CConnectManager::CheckConnect()
{
    const LinkList links = Links();
    std::string error;
    if (!IsNetworkAlive(error)) {
        for (const auto& link : links)
            link->SetLinkDown("LocalError : " + error);
    }
    // Each link's report and its list item come from one reading of its state.
    std::string liveList;
    std::string failedList;
    LinkList down;
    for (const auto& link : links) {
        const CReactorService::Snapshot state = link->NotifyLinkState();
        const std::string item = g_PIBaseFuns->FormatString("Local:%s,Server:%s;", state.localAddr.c_str(),
                                                            state.serverAddr.c_str());
        if (state.connected) {
            liveList += item;
        } else {
            failedList += item;
            down.push_back(link);
        }
    }

    MyZeptSpi* spi = m_InitParams ? m_InitParams->spi : nullptr;
    if (!links.empty()) {
        // Only changes are reported. With two links, one dropping leaves liveList non-empty and
        // reports nothing, while both dropping reports one onDisConnected. The flags flip even
        // when no spi is set.
        if (!liveList.empty() && !m_ConnectedReported) {
            if (spi) {
                kuno::risk::ConnectedField field;
                field.LinkInfo = liveList;
                spi->onConnected(field, *g_PIErrors->GetSuccess(liveList));
            }
            m_ConnectedReported = true;
            m_DisConnectedReported = false;
        } else if (liveList.empty() && !m_DisConnectedReported) {
            if (spi) {
                kuno::risk::DisConnectedField field;
                field.LinkInfo = failedList;
                spi->onDisConnected(field, *g_PIErrors->GetError("ConnectFail", failedList));
            }
            m_DisConnectedReported = true;
            m_ConnectedReported = false;
        }
    }

    // Links found down are reconnected after the report, each with an empty address.
    for (const auto& link : down)
        link->Reconnect(std::string());
}

void CConnectManager::SendJob(boost::shared_ptr<std::string> frame, kuno::risk::SendType type)
{
    if (!frame)
        return;
    if (type == kuno::risk::SendToCurrent) {
        SendToCurrent(frame);  // takes its own copy of the links
        return;
    }
    if (type != kuno::risk::SendToAll && type != kuno::risk::SendToAllButCurrent)
        return;
    const LinkList links = Links();
    for (size_t i = 0; i < links.size(); ++i)
        if (type == kuno::risk::SendToAll || i != m_CurrentIndex)
            links[i]->Send(*frame);
}

void CConnectManager::SendToCurrent(const boost::shared_ptr<std::string>& frame)
{
    const LinkList links = Links();
    const size_t count = links.size();
    // Each link is tried at most once, starting from the current one, which moves on at each
    // failure. With three links and current 1 failing, 2 is tried and stays current when it sends;
    // if all fail, the frame is dropped and current is back at 1.
    for (size_t attempt = 0; attempt < count; ++attempt) {
        const unsigned index = m_CurrentIndex % count;
        if (links[index]->Send(*frame))
            return;
        m_CurrentIndex = static_cast<unsigned>((index + 1) % count);
    }
}

bool CConnectManager::IsNetworkAlive(std::string& error)
{
    int code = 0;
    // A test set in m_NetworkTest replaces the system check, and its code becomes the error text.
    const bool alive = m_NetworkTest ? m_NetworkTest(code)
                                     : kuno::risk::CNetState::InternetGetConnectedState(code, m_LoopbackServersOnly);
    if (alive)
        return true;
    error = std::to_string(code);
    return false;
}

void CConnectManager::CloseAllSocket()
{
    for (const auto& link : Links())
        link->Shutdown();
}
