#pragma once

#include "MailItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>

// The alert mails of the process: producers on any thread queue them, one mail
// thread sends them oldest first, each with a fresh SMTP session, and tries a
// failed mail again after a growing pause before it gives it up. The queue is
// bounded: when full, the oldest mail is dropped with a log line. One instance
// exists before main and is never deleted, so the queue outlives every thread
// that can reach it.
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
    // and joins the thread; mails still queued stay unsent, and their number
    // is logged.
    static void stop();
    static void addEmail(const MailItem& item);

    // The wait time of each SMTP step (3000 ms unless tests shorten it).
    static void setTimeout(int ms);
    // Mails waiting in the queue, and whether the mail thread runs.
    static int queued();
    static bool isRunning();

    // Sends of one mail before it is given up.
    static constexpr int kMaxAttempts = 3;
    // The pause before the first retry (2000 ms unless tests shorten it);
    // doubled before each later one.
    static void setRetryDelay(int ms);
    // Mails the queue holds at most (500 unless tests change it).
    static void setMaxQueued(int count);
    // Mails dropped from a full queue in this process.
    static int dropped();
    // Where keepsFailing comes from; null once static objects go.
    static VSendEmailList* instance();

signals:
    // Once per start of the mail thread, from that thread: the first mail
    // that could not be sent in all its attempts.
    void keepsFailing(const QString& text);

private:
    enum class Intake { Queue, Drop };

    VSendEmailList() = default;
    bool takeFirst(MailItem* item);
    // Sleeps in short slices; false when asked to stop meanwhile.
    bool pause(int ms) const;

    // Made before main and never deleted; reads null once static objects go.
    static QPointer<VSendEmailList> s_pInstance;

    VSendEmailThread m_oThread;
    std::mutex m_oQueueMutex;
    QList<MailItem> m_oQueue;
    std::atomic<Intake> m_eIntake{Intake::Queue};
    std::atomic<bool> m_bStop{true};
    std::atomic<bool> m_bAbort{false};
    std::atomic<int> m_nTimeout{3000};
    std::atomic<int> m_nRetryDelay{2000};
    std::atomic<int> m_nMaxQueued{500};
    std::atomic<int> m_nDropped{0};
    // The mail in hand was cut short by stop.
    std::atomic<bool> m_bInHandLost{false};
    std::atomic<bool> m_bFailingTold{false};
};
