#include "VSendEmailList.h"

#include "CrashThreadStack.h"
#include "MEmail.h"
#include "MLogMgr.h"
#include "VConfig.h"
#include "VSettingsSecret.h"

QPointer<VSendEmailList> VSendEmailList::s_pInstance = new VSendEmailList;

namespace {
const QString kGroup = QStringLiteral("Email");
}

void VSendEmailList::start()
{
    VSendEmailList* list = s_pInstance.data();
    if (list == nullptr || list->m_oThread.isRunning())
        return;
    if (!list->m_oThread.loadConfig()) {
        // Nothing would ever send them.
        list->m_eIntake = Intake::Drop;
        return;
    }
    list->m_eIntake = Intake::Queue;
    list->m_bAbort = false;
    list->m_bStop = false;
    list->m_oThread.start(QThread::InheritPriority);
}

void VSendEmailList::stop()
{
    VSendEmailList* list = s_pInstance.data();
    if (list == nullptr)
        return;
    list->m_bStop = true;
    if (!list->m_oThread.isRunning())
        return;
    if (!list->m_oThread.wait(static_cast<unsigned long>(list->m_nTimeout.load()))) {
        list->m_bAbort = true;
        list->m_oThread.wait();
    }
}

void VSendEmailList::addEmail(const MailItem& item)
{
    VSendEmailList* list = s_pInstance.data();
    if (list == nullptr || list->m_eIntake == Intake::Drop)
        return;
    std::lock_guard<std::mutex> lock(list->m_oQueueMutex);
    list->m_oQueue.append(item);
}

void VSendEmailList::setTimeout(int ms)
{
    if (VSendEmailList* list = s_pInstance.data())
        list->m_nTimeout = ms;
}

int VSendEmailList::queued()
{
    VSendEmailList* list = s_pInstance.data();
    if (list == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(list->m_oQueueMutex);
    return list->m_oQueue.size();
}

bool VSendEmailList::isRunning()
{
    VSendEmailList* list = s_pInstance.data();
    return list != nullptr && list->m_oThread.isRunning();
}

bool VSendEmailList::takeFirst(MailItem* item)
{
    std::lock_guard<std::mutex> lock(m_oQueueMutex);
    if (m_oQueue.isEmpty())
        return false;
    *item = m_oQueue.takeFirst();
    return true;
}

bool VSendEmailList::VSendEmailThread::loadConfig()
{
    if (g_pConfig.isNull())
        return false;
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    const QVariantList values = db.getValues(kGroup, {"Host", "Port", "SendUser", "RecvUser"});
    m_sHost = values.value(0).toString();
    m_nPort = values.value(1).toString().toInt();
    m_sSendUser = values.value(2).toString();
    m_sRecvUser = values.value(3).toString();
    m_sPassword.clear();
    if (m_sHost.isEmpty() || m_nPort == 0 || m_sSendUser.isEmpty() || m_sRecvUser.isEmpty())
        return false;
    // Asked only once the rest is complete: without mail settings the store
    // is never waited for.
    if (!VSettingsSecret::read(db, kGroup, &m_sPassword)) {
        MLOG_ERROR(QStringLiteral("无法从密钥库读取邮件密码,邮件系统未启动"));
        return false;
    }
    return !m_sPassword.isEmpty();
}

void VSendEmailList::VSendEmailThread::run()
{
    CrashThreadStack::armThisThread();
    VSendEmailList* list = s_pInstance.data();
    while (list != nullptr && !list->m_bStop) {
        MailItem item;
        if (list->takeFirst(&item)) {
            MEmail mail(m_sHost, m_nPort);
            mail.setTimeout(list->m_nTimeout);
            mail.setAbortFlag(&list->m_bAbort);
            mail.setUser(m_sSendUser);
            mail.setPassword(m_sPassword);
            mail.setRecipients(m_sRecvUser);
            mail.setSubject(item.title);
            mail.setContent(item.content);
            if (!mail.send())
                MLOG_ERROR(QStringLiteral("邮件发送失败;标题：%1，内容：%2").arg(item.title, item.content));
        }
        msleep(100);
    }
}
