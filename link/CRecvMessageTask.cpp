#include "CRecvMessageTask.h"

#include <boost/make_shared.hpp>

namespace {
const int kReceiveWorkers = 4;
// Frame bytes the reactor may run ahead of the workers. A queued frame costs
// several times its bytes in memory, and the glibc arena of the reactor
// thread keeps whatever a burst took: a burst of a hundred thousand positions
// let through whole costs some 150 MB for good. The workers set the pace of
// a burst anyway.
const std::size_t kReceiveByteLimit = std::size_t(2) << 20;
} // namespace

boost::shared_ptr<CRecvMessageTask> g_PCRecvMessageTask = boost::make_shared<CRecvMessageTask>();

CRecvMessageTask::CRecvMessageTask()
{
    m_Task = boost::make_shared<CMyTask>(kReceiveWorkers);
    m_Task->SetByteLimit(kReceiveByteLimit);
}

CRecvMessageTask::~CRecvMessageTask()
{
    // The workers run the dispatcher: they end before it goes.
    m_Task.reset();
    m_DealMessage.StopTimeoutThread();
}

void CRecvMessageTask::Open()
{
    if (!m_Task) {
        m_Task = boost::make_shared<CMyTask>(kReceiveWorkers);
        m_Task->SetByteLimit(kReceiveByteLimit);
    }
    // Frames still queued belong to the API object that stopped; they must not
    // reach the next one.
    m_Task->Purge();
    m_Task->Restart();
    m_DealMessage.StartTimeoutThread();
}

void CRecvMessageTask::PushMessage(boost::shared_ptr<kuno::risk::PacketConnect> packet)
{
    if (!m_Task)
        return;
    const std::size_t bytes = packet ? packet->HeadStr.size() + packet->BodyStr.size() : 0;
    m_Task->Enqueue([this, packet] { m_DealMessage.DealMessage(packet); }, bytes);
}

void CRecvMessageTask::AddPending(boost::shared_ptr<ReqCallBankFunInfo> request)
{
    m_DealMessage.AddPending(request);
}

void CRecvMessageTask::ExitThread()
{
    if (m_Task) {
        m_Task->Stop();
        m_Task->Purge();
    }
    m_DealMessage.StopTimeoutThread();
    m_DealMessage.DropPending();
}
