#pragma once

#include "MailItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>

// The alert mails of the process: producers on any thread queue them, one mail
// thread sends them oldest first, each with a fresh SMTP session, and drops a
// mail it could not send. One instance exists before main and is never deleted,
// so the queue outlives every thread that can reach it.
class VSendEmailList final : public QObject
{
    Q_OBJECT

public:
    class VSendEmailThread final : public QThread
    {
    public:
        // Reads group "Email" of the local settings and the mail password from
        // the secret store; true when all are usable.
        bool loadConfig();

    protected:
        void run() override;

    private:
        QString m_sHost;
        int m_nPort = 0;
        QString m_sSendUser;
        QString m_sPassword;
        QString m_sRecvUser;
    };

    // Starts the mail thread when the settings are complete; otherwise the
    // process runs without mail and later mails are dropped.
    static void start();
    // Lets the mail in hand finish within one wait time, then cuts it short
    // and joins the thread; mails still queued stay unsent.
    static void stop();
    static void addEmail(const MailItem& item);

    // The wait time of each SMTP step (3000 ms unless tests shorten it).
    static void setTimeout(int ms);
    // Mails waiting in the queue, and whether the mail thread runs.
    static int queued();
    static bool isRunning();

private:
    enum class Intake { Queue, Drop };

    VSendEmailList() = default;
    bool takeFirst(MailItem* item);

    // Made before main and never deleted; reads null once static objects go.
    static QPointer<VSendEmailList> s_pInstance;

    VSendEmailThread m_oThread;
    std::mutex m_oQueueMutex;
    QList<MailItem> m_oQueue;
    std::atomic<Intake> m_eIntake{Intake::Queue};
    std::atomic<bool> m_bStop{true};
    std::atomic<bool> m_bAbort{false};
    std::atomic<int> m_nTimeout{3000};
};
