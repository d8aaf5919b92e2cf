/*
 * Turns each request into a frame and hands it to the connection manager. Each request builder
 * except SendBitStr calls the header's SendRequest, which stamps the session, the hash of the
 * method's name and the request id, encodes the body and passes the result to QueueFrame.
 * QueueFrame alone decides on pending entries in the global receive task: it registers one before
 * the send and withdraws it when nothing went out. The session lives in that task's dispatcher,
 * not here. StartReactorEventLoop runs the ACE reactor on its own thread, and Release takes the
 * receive task, the connection manager and that loop down, in that order.
 */
#include "BaseZeptApi.h"

#include "CrashThreadStack.h"
#include "CRecvMessageTask.h"
#include "IBLogger.h"
#include "IErrors.h"
#include "ReqCallBankFunInfo.h"

#include <ace/Reactor.h>
#include <ace/Thread.h>
#include <boost/make_shared.hpp>

#include <future>
#include <memory>

using kuno::risk::SendToAll;
using kuno::risk::SendToCurrent;

BaseZeptApi::BaseZeptApi() : m_InitParams(boost::make_shared<InitParams>()) {}

BaseZeptApi::~BaseZeptApi() = default;

std::string BaseZeptApi::GetSession()
{
    // Read for every header, so a session set here is stamped on each later request.
    return g_PCRecvMessageTask->DealMessage().GetSession();
}

void BaseZeptApi::SetSession(std::string session)
{
    g_PCRecvMessageTask->DealMessage().SetSession(session);
}

int BaseZeptApi::QueueFrame(std::string frame, kuno::risk::SendType type, unsigned int requestType,
                            int requestID, bool pending)
{
    CDealMessage& dispatcher = g_PCRecvMessageTask->DealMessage();
    if (frame.empty()) {
        // Nothing would go out, so nothing may wait for an answer either.
        dispatcher.RemovePending(requestID);
        g_PIBLogger->Error("Request not encoded : RequestID=%d", requestID);
        // The caller gets the id of the SendFail error, the same kind Send reports when no send
        // task is running.
        return g_PIErrors->GetError("SendFail", "Reason : encoding failed")->ID;
    }
    if (pending) {
        // Registered before the frame is queued, so an immediate answer finds it.
        auto request = boost::make_shared<ReqCallBankFunInfo>();
        request->RequestType = requestType;
        request->RequestID = requestID;
        g_PCRecvMessageTask->AddPending(request);
    }
    // Send only queues the frame. A nonzero id (no send task, say) means the frame never went out,
    // so the entry registered above is withdrawn and no answer is awaited.
    const kuno::risk::RspInfo result = m_ConnectManager.Send(std::move(frame), type);
    if (result.ID != 0)
        dispatcher.RemovePending(requestID);
    return result.ID;
}

int BaseZeptApi::SendBitStr(std::string& frame, kuno::risk::SendType type)
{
    // Sends a frame the caller built itself, with no encoding check and no pending entry; an empty
    // frame is queued as it is.
    return m_ConnectManager.Send(frame, type).ID;
}

int BaseZeptApi::MyReqExit(const kuno::risk::Exit& body, int requestID)
{
    return SendRequest("MyReqExit", body, requestID, SendToCurrent);
}

int BaseZeptApi::MySendReturnValue(const kuno::risk::ReturnValue& body, int requestID)
{
    return SendRequest("MySendReturnValue", body, requestID, SendToCurrent);
}

int BaseZeptApi::ReqShareUserState(const kuno::risk::ShareUserState& body, int requestID)
{
    // The only builder here that goes to every link instead of the current one.
    return SendRequest("ReqShareUserState", body, requestID, SendToAll);
}

int BaseZeptApi::registerServers(const std::vector<ServerEntry>& servers)
{
    // Only stores the list in the shared parameters; nothing connects here, and the result is
    // always 0.
    m_InitParams->servers = servers;
    return 0;
}

int BaseZeptApi::reqLoginKunoRiskServ(const kuno::risk::Login& login, int requestID)
{
    // The only builder here that passes pending, so QueueFrame registers it with the receive task
    // before sending.
    return SendRequest("reqLoginKunoRiskServ", login, requestID, SendToCurrent, true);
}

int BaseZeptApi::reqSubscribeChildAcct(int requestID)
{
    kuno::risk::SubscribeChildAcct body;
    body.acct_id = 10;
    return reqSubscribeChildAcct(body, requestID);
}

int BaseZeptApi::reqSubscribeChildAcct(const kuno::risk::SubscribeChildAcct& body, int requestID)
{
    return SendRequest("reqSubscribeChildAcct", body, requestID, SendToCurrent);
}

int BaseZeptApi::reqSubscribeInvestorPosition(const kuno::risk::InvestorPosition& position, int requestID)
{
    return SendRequest("reqSubscribeInvestorPosition", position, requestID, SendToCurrent);
}

int BaseZeptApi::reqSubscribeRiskInfo(int requestID)
{
    return reqSubscribeRiskInfo(kuno::risk::SubscribeRiskInfo(), requestID);
}

int BaseZeptApi::reqSubscribeRiskInfo(const kuno::risk::SubscribeRiskInfo& body, int requestID)
{
    return SendRequest("reqSubscribeRiskInfo", body, requestID, SendToCurrent);
}

int BaseZeptApi::reqInputOrder(const kuno::risk::InputOrder& order, int requestID)
{
    return SendRequest("reqInputOrder", order, requestID, SendToCurrent);
}

int BaseZeptApi::reqInputOrderBanOpen(const kuno::risk::InputOrder& order, int requestID)
{
    return SendRequest("reqInputOrderBanOpen", order, requestID, SendToCurrent);
}

int BaseZeptApi::reqQryBanOpen(const kuno::risk::RiskAcctInfo& account, int requestID)
{
    return SendRequest("reqQryBanOpen", account, requestID, SendToCurrent);
}

int BaseZeptApi::reqRemoveBanOpen(const kuno::risk::RiskAcctInfo& account, int requestID)
{
    return SendRequest("reqRemoveBanOpen", account, requestID, SendToCurrent);
}

int BaseZeptApi::reqSettlementData(const kuno::risk::Settlement_Data& settlement, int requestID)
{
    return SendRequest("reqSettlementData", settlement, requestID, SendToCurrent);
}

int BaseZeptApi::reqBZData(const kuno::risk::ReqBZDataInfo& query, int requestID)
{
    return SendRequest("reqBZData", query, requestID, SendToCurrent);
}

int BaseZeptApi::reqQryTradingAccount(const kuno::risk::RiskAcctInfo& account, int requestID)
{
    return SendRequest("reqQryTradingAccount", account, requestID, SendToCurrent);
}

int BaseZeptApi::reqQryMdLogin(int requestID)
{
    return reqQryMdLogin(kuno::risk::RiskMdLoginData(), requestID);
}

int BaseZeptApi::reqQryMdLogin(const kuno::risk::RiskMdLoginData& body, int requestID)
{
    return SendRequest("reqQryMdLogin", body, requestID, SendToCurrent);
}

int BaseZeptApi::reqQryMdInstruments(int requestID)
{
    return reqQryMdInstruments(kuno::risk::RiskInstruments(), requestID);
}

int BaseZeptApi::reqQryMdInstruments(const kuno::risk::RiskInstruments& body, int requestID)
{
    return SendRequest("reqQryMdInstruments", body, requestID, SendToCurrent);
}

void BaseZeptApi::StartReactorEventLoop()
{
    // The loop may be ended only once this thread owns the reactor and has
    // reset its end mark; the start waits for that.
    auto owning = std::make_shared<std::promise<void>>();
    std::future<void> owned = owning->get_future();
    // Without the wait, a Release right after the start could set the end mark before this thread
    // resets it. The reset would then clear the mark, the loop would keep running, and the join in
    // Release would not return.
    m_StartReactorEventLoopThread = boost::thread([owning] {
        CrashThreadStack::armThisThread();
        ACE_Reactor* reactor = ACE_Reactor::instance();
        reactor->owner(ACE_Thread::self());
        reactor->reset_reactor_event_loop();
        owning->set_value();
        while (!reactor->reactor_event_loop_done()) {
            // handle_events returns -1 on failure, and the loop then ends without an end mark.
            if (reactor->handle_events() == -1)
                break;
        }
        g_PIBLogger->Error("End StartReactorEventLoop()");
    });
    owned.wait();
}

void BaseZeptApi::Release()
{
    // The receive task stops first, so no answer is dispatched while the rest comes down.
    g_PCRecvMessageTask->ExitThread();
    g_PIBLogger->Error("g_PCRecvMessageTask->ExitThread()----OK");
    // The dispatcher keeps no pointer into this object once it is gone.
    g_PCRecvMessageTask->DealMessage().SetInitParams(boost::make_shared<InitParams>());

    // Stops the connect thread, drains the send queue, joins the link monitor and shuts every
    // link.
    m_ConnectManager.ExitSendThreadAndCloseSocket();
    g_PIBLogger->Error("m_ConnectManager.ExitSendThreadAndCloseSocket()----OK");
    // Cleared once the link monitor that reads it has ended; until then the
    // relays forward nothing, as the program's object is already forgotten.
    m_InitParams->spi = nullptr;

    // The library's ACE tasks joined their workers as they stopped; threads
    // other modules of the process run are none of this object's business.
    if (m_StartReactorEventLoopThread.joinable()) {
        ACE_Reactor* reactor = ACE_Reactor::instance();
        reactor->owner(ACE_Thread::self());
        // The loop thread is joined before the reactor is closed and the singleton destroyed, so
        // handle_events never runs on a closed reactor.
        reactor->end_reactor_event_loop();
        m_StartReactorEventLoopThread.join();
        reactor->close();
        ACE_Reactor::close_singleton();
        g_PIBLogger->Error("m_StartReactorEventLoopThread.join()----OK");
    }

    // The session is cleared, so a later request carries an empty one.
    SetSession("");
    GetSession();
}

void BaseZeptApi::release()
{
    // Stops this object's threads before the base class's release runs.
    Release();
    KUNORiskApi::release();
}
