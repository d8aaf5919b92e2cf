#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Another program holding a settings file: the sqlite3 shell inside a
// transaction with a write pending, as a writer does. `held` once the shell
// said so; rolled back at `release` or at the end, so the file stays byte for
// byte as it was.
class SqliteLockHolder final
{
public:
    enum class Hold
    {
        // The exclusive lock: neither reads nor writes get through.
        ReadsAndWrites,
        // The write lock of a write still in memory: reads get through.
        Writes,
    };
    // Each hold, named, with whether it keeps reads back too.
    struct Kind
    {
        const char* what;
        Hold hold;
        bool readsHeld;
    };
    static constexpr Kind kKinds[] = {
        {"reads and writes held", Hold::ReadsAndWrites, true},
        {"a pending write", Hold::Writes, false},
    };

    explicit SqliteLockHolder(const QString& path, Hold hold = Hold::ReadsAndWrites)
    {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (shell.isEmpty()) {
            m_sOutput = QStringLiteral("sqlite3 is not installed (scripts/deps.sh installs it)");
            return;
        }
        m_oProcess.setProcessChannelMode(QProcess::MergedChannels);
        // -bail: a BEGIN or write that fails ends the shell before it says "held".
        m_oProcess.start(shell, {QStringLiteral("-bail"), path});
        if (!m_oProcess.waitForStarted(60000)) {
            m_sOutput = m_oProcess.errorString();
            return;
        }
        m_oProcess.write(hold == Hold::Writes ? "BEGIN IMMEDIATE;\n" : "BEGIN EXCLUSIVE;\n");
        m_oProcess.write("update cfgsystem set paramvalue=paramvalue where rowid=1;\n"
                         "select 'lock-held';\n");
        const QDeadlineTimer deadline(60000);
        while (!m_bHeld && !deadline.hasExpired() && m_oProcess.state() == QProcess::Running) {
            m_oProcess.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            m_sOutput += QString::fromUtf8(m_oProcess.readAll());
            m_bHeld = m_sOutput.contains(QStringLiteral("lock-held"));
        }
    }

    ~SqliteLockHolder() { release(); }

    SqliteLockHolder(const SqliteLockHolder&) = delete;
    SqliteLockHolder& operator=(const SqliteLockHolder&) = delete;

    bool held() const { return m_bHeld; }
    // What the shell said, for a failed start.
    QString output() const { return m_sOutput; }

    void release()
    {
        if (m_oProcess.state() == QProcess::NotRunning)
            return;
        m_oProcess.write("ROLLBACK;\n.quit\n");
        m_oProcess.closeWriteChannel();
        if (!m_oProcess.waitForFinished(60000))
            m_oProcess.kill();
        m_oProcess.waitForFinished(60000);
        m_bHeld = false;
    }

private:
    QProcess m_oProcess;
    QString m_sOutput;
    bool m_bHeld = false;
};
