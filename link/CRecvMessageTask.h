#pragma once

#include "CDealMessage.h"
#include "CMyTask.h"
#include "KunoRiskRecords.h"
#include "ReqCallBankFunInfo.h"

#include <boost/shared_ptr.hpp>

// The receive side: four workers that dispatch the frames the server links
// cut, and the dispatcher they run.
class CRecvMessageTask final
{
public:
    CRecvMessageTask();
    ~CRecvMessageTask();

    CRecvMessageTask(const CRecvMessageTask&) = delete;
    CRecvMessageTask& operator=(const CRecvMessageTask&) = delete;

    // Starts the workers (again) and the dispatcher's time-out thread.
    void Open();
    void PushMessage(boost::shared_ptr<kuno::risk::PacketConnect> packet);
    void AddPending(boost::shared_ptr<ReqCallBankFunInfo> request);
    // Dispatches what is queued, then ends the workers and the time-out thread.
    void ExitThread();

    CDealMessage& DealMessage() { return m_DealMessage; }
    // Bytes of the frames waiting for or in dispatch; the queue holds at most
    // 2 MB of them (the reactor waits beyond that).
    std::size_t QueuedBytes() const { return m_Task ? m_Task->QueuedBytes() : 0; }

private:
    CDealMessage m_DealMessage;
    boost::shared_ptr<CMyTask> m_Task;
};

extern boost::shared_ptr<CRecvMessageTask> g_PCRecvMessageTask;
