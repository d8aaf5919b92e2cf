#pragma once

#include "MailItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

// The alert mails of the process: producers on any thread queue them, one mail
// thread sends them oldest first, each with a fresh SMTP session, and tries a
// failed mail again after a growing pause before it gives it up. The queue is
// bounded: when full, the oldest mail is dropped. The first drop is logged
// with its title, later ones with a count at most once per kDropLineMs, and
// the stop logs how many were dropped in all. One instance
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
        // the secret store; true when all are usable. read: whether the
        // settings file could be read.
        bool loadConfig(bool* read = nullptr);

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
    // process runs without mail and later mails are dropped. False when the
    // settings file could not be read: mails are then kept, as the settings
    // may still turn out complete, until a start that could read it.
    static bool start();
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
    // Mails dropped from a full queue since the last stop.
    static int dropped();
    // A flood of drops writes at most one line per this many milliseconds.
    static constexpr qint64 kDropLineMs = 5000;
    // Milliseconds of a steady clock; null: the system's (tests set their own).
    using Clock = qint64 (*)();
    static void setClock(Clock now);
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
    qint64 now() const;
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
    std::atomic<Clock> m_pClock{nullptr};
    // Under the queue's mutex: drops since the last stop, those no line has
    // counted yet, and when the last line was written.
    int m_nDropped = 0;
    int m_nDropsUntold = 0;
    std::optional<qint64> m_oDropToldAt;
    // The mail in hand was cut short by stop.
    std::atomic<bool> m_bInHandLost{false};
    std::atomic<bool> m_bFailingTold{false};
};
