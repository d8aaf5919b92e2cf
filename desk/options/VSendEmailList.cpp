/*
 * Background mail sender. A process-wide instance holds a mutex-guarded queue. addEmail appends to
 * it from any thread, drops the oldest mails beyond m_nMaxQueued, and logs drops at most once per
 * kDropLineMs. start reads the mail settings and starts the worker thread. The worker takes one
 * mail at a time and tries it up to kMaxAttempts times, doubling the pause between tries. stop
 * sets m_bStop, waits for the thread, aborts a send that outlasts the timeout, and logs the mails
 * left unsent and dropped.
 */
#include "VSendEmailList.h"

#include "CrashThreadStack.h"
#include "MEmail.h"
#include "MLogMgr.h"
#include "VConfig.h"
#include "VSettingsSecret.h"

#include <chrono>
#include <utility>

// Created during static initialisation. The QPointer turns null if the object is deleted, and
// every static method checks for that.
QPointer<VSendEmailList> VSendEmailList::s_pInstance = new VSendEmailList;

namespace {
const QString kGroup = QStringLiteral("Email");
}

bool VSendEmailList::start()
{
    VSendEmailList* list = s_pInstance.data();
    // A running sender is left as is, and its settings are not reread.
    if (list == nullptr || list->m_oThread.isRunning())
        return true;
    bool read = false;
    // If the settings could not be read, start returns false and intake is unchanged, so mails
    // keep queueing for a later start. If they were read but are incomplete, start returns true
    // and later mails are discarded.
    if (!list->m_oThread.loadConfig(&read)) {
        // Nothing would ever send them.
        if (read)
            list->m_eIntake = Intake::Drop;
        return read;
    }
    // Flags are cleared before the thread starts, so an abort or stop left by a previous stop
    // cannot cut the first send short.
    list->m_eIntake = Intake::Queue;
    list->m_bAbort = false;
    list->m_bInHandLost = false;
    list->m_bFailingTold = false;
    list->m_bStop = false;
    list->m_oThread.start(QThread::InheritPriority);
    return true;
}

void VSendEmailList::stop()
{
    VSendEmailList* list = s_pInstance.data();
    if (list == nullptr)
        return;
    list->m_bStop = true;
    if (list->m_oThread.isRunning()) {
        // The first wait gives a send in progress its timeout. After that, the abort flag handed
        // to MEmail makes the send quit, and the second wait has no limit.
        if (!list->m_oThread.wait(static_cast<unsigned long>(list->m_nTimeout.load()))) {
            list->m_bAbort = true;
            list->m_oThread.wait();
        }
        // The queued mails plus the one in hand when the stop cut it off.
        const int unsent = queued() + (list->m_bInHandLost ? 1 : 0);
        if (unsent > 0)
            MLOG_ERROR(QStringLiteral("邮件系统退出,%1封邮件未发送").arg(unsent));
    }
    int dropped = 0;
    {
        std::lock_guard<std::mutex> lock(list->m_oQueueMutex);
        // Drop counters are reset, so the next run counts afresh.
        dropped = std::exchange(list->m_nDropped, 0);
        list->m_nDropsUntold = 0;
        list->m_oDropToldAt.reset();
    }
    if (dropped > 0)
        MLOG_ERROR(QStringLiteral("邮件系统退出,邮件队列满时共丢弃%1封邮件").arg(dropped));
}

void VSendEmailList::addEmail(const MailItem& item)
{
    VSendEmailList* list = s_pInstance.data();
    if (list == nullptr || list->m_eIntake == Intake::Drop)
        return;
    enum class Line { None, First, Count };
    Line line = Line::None;
    QString firstTitle;
    int held = 0;
    int count = 0;
    int total = 0;
    {
        std::lock_guard<std::mutex> lock(list->m_oQueueMutex);
        list->m_oQueue.append(item);
        int dropped = 0;
        // qMax(1, ...) keeps at least the newest mail, even with a limit of 0 or less. With a
        // limit of 3 and 3 mails queued, the append makes 4, and the oldest one is dropped.
        while (list->m_oQueue.size() > qMax(1, list->m_nMaxQueued.load())) {
            const MailItem lost = list->m_oQueue.takeFirst();
            if (dropped++ == 0)
                firstTitle = lost.title;
        }
        if (dropped == 0)
            return;
        held = list->m_oQueue.size();
        // A flood drops a mail per message: one line for each would bury the log.
        const bool quiet = list->m_nDropsUntold == 0;
        list->m_nDropped += dropped;
        list->m_nDropsUntold += dropped;
        const qint64 now = list->now();
        // For example: a first drop at 0 ms is logged at once and resets the untold count. Two
        // more drops inside kDropLineMs only add to it, making 2. The next drop after the window
        // logs a count of 3.
        if (!list->m_oDropToldAt || now - *list->m_oDropToldAt >= kDropLineMs) {
            line = quiet ? Line::First : Line::Count;
            count = list->m_nDropsUntold;
            total = list->m_nDropped;
            list->m_nDropsUntold = 0;
            list->m_oDropToldAt = now;
        }
    }
    // Logging happens after the lock is released, so other threads do not wait on the log.
    if (line == Line::First)
        MLOG_ERROR(QStringLiteral("邮件队列已满(%1封),丢弃最早的邮件,共已丢弃%2封;标题：%3")
                       .arg(held)
                       .arg(total)
                       .arg(firstTitle));
    else if (line == Line::Count)
        MLOG_ERROR(QStringLiteral("邮件队列已满(%1封),又丢弃%2封邮件,共已丢弃%3封").arg(held).arg(count).arg(total));
}

void VSendEmailList::setRetryDelay(int ms)
{
    if (VSendEmailList* list = s_pInstance.data())
        list->m_nRetryDelay = ms;
}

void VSendEmailList::setMaxQueued(int count)
{
    if (VSendEmailList* list = s_pInstance.data())
        list->m_nMaxQueued = count;
}

int VSendEmailList::dropped()
{
    VSendEmailList* list = s_pInstance.data();
    if (list == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(list->m_oQueueMutex);
    return list->m_nDropped;
}

void VSendEmailList::setClock(Clock now)
{
    VSendEmailList* list = s_pInstance.data();
    if (list == nullptr)
        return;
    std::lock_guard<std::mutex> lock(list->m_oQueueMutex);
    list->m_pClock = now;
    // A time of another clock says nothing.
    list->m_oDropToldAt.reset();
}

qint64 VSendEmailList::now() const
{
    // A clock given through setClock replaces the steady clock in milliseconds.
    if (const Clock clock = m_pClock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

VSendEmailList* VSendEmailList::instance()
{
    return s_pInstance.data();
}

bool VSendEmailList::pause(int ms) const
{
    // Sleeps in slices of up to 50 ms, checking m_bStop between them, so a stop does not wait out
    // a long delay. For 120 ms the slices are 50, 50 and 20.
    for (int slept = 0; slept < ms; slept += 50) {
        if (m_bStop)
            return false;
        QThread::msleep(static_cast<unsigned long>(qMin(50, ms - slept)));
    }
    return !m_bStop;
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

bool VSendEmailList::VSendEmailThread::loadConfig(bool* read)
{
    if (read != nullptr)
        *read = true;
    // Without a configuration, start receives false with read still true, so intake becomes Drop.
    if (g_pConfig.isNull())
        return false;
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    const QVariantList values = db.getValues(kGroup, {"Host", "Port", "SendUser", "RecvUser"}, read);
    m_sHost = values.value(0).toString();
    // Non-numeric text gives 0, which the check below treats as incomplete settings.
    m_nPort = values.value(1).toString().toInt();
    // Outside 1-65535 it would wrap to another port.
    if (m_nPort < 1 || m_nPort > 65535)
        m_nPort = 0;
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
    // An empty password counts as incomplete settings.
    return !m_sPassword.isEmpty();
}

void VSendEmailList::VSendEmailThread::run()
{
    CrashThreadStack::armThisThread();
    VSendEmailList* list = s_pInstance.data();
    // The loop polls every 100 ms, including right after handling a mail.
    while (list != nullptr && !list->m_bStop) {
        MailItem item;
        if (list->takeFirst(&item)) {
            bool sent = false;
            int attempt = 0;
            // With a retry delay of 1000 ms, the pauses before tries 2, 3 and 4 are 1000, 2000 and
            // 4000 ms.
            int delay = list->m_nRetryDelay;
            while (!sent && attempt < kMaxAttempts) {
                if (attempt > 0) {
                    if (!list->pause(delay))
                        break;
                    delay *= 2;
                }
                ++attempt;
                MEmail mail(m_sHost, m_nPort);
                mail.setTimeout(list->m_nTimeout);
                // The abort flag lets stop() cut off a send that is in progress.
                mail.setAbortFlag(&list->m_bAbort);
                mail.setUser(m_sSendUser);
                mail.setPassword(m_sPassword);
                mail.setRecipients(m_sRecvUser);
                mail.setSubject(item.title);
                mail.setContent(item.content);
                sent = mail.send();
                if (!sent)
                    MLOG_ERROR(QStringLiteral("邮件发送失败;标题：%1，内容：%2").arg(item.title, item.content));
                // A stop ends the tries after the current one.
                if (list->m_bStop)
                    break;
            }
            if (!sent && list->m_bStop) {
                // The unsent mail is counted by stop() and not reported as a failure.
                list->m_bInHandLost = true;
            } else if (!sent) {
                const QString text = QStringLiteral("邮件发送%1次均失败,已放弃;标题：%2").arg(attempt).arg(item.title);
                MLOG_ERROR(text);
                // The signal fires at most once per start, since start clears m_bFailingTold.
                if (!list->m_bFailingTold.exchange(true))
                    emit list->keepsFailing(QStringLiteral("风控消息邮件发送多次失败,邮件未能送出,请检查邮件设置"));
            }
        }
        msleep(100);
    }
}
