#pragma once

#include "TestCertificate.h"
#include "TestServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// The real SMTP server of the mail tests (smtp_server.py on aiosmtpd), started
// for one test and ended with it: its standard input closes, and it ends by
// itself after a minute at the latest.
struct SmtpServerOptions
{
    QString user = QStringLiteral("alerts@example.com");
    QString password = QStringLiteral("s3cret-Pw");
    QString certFile;   // STARTTLS with this certificate when set
    QString keyFile;
    QString refused;    // answered with 550
};

class SmtpTestServer final
{
public:
    using Options = SmtpServerOptions;

    struct Message
    {
        QStringList recipients;
        QByteArray bytes;
    };

    explicit SmtpTestServer(Options options = {})
        : m_oOptions(std::move(options))
    {
        QStringList args{"--port-file", m_dir.filePath("port"), "--maildir", m_dir.path(),
                         "--user", m_oOptions.user, "--password", m_oOptions.password, "--refuse", m_oOptions.refused};
        if (!m_oOptions.certFile.isEmpty())
            args << "--cert" << m_oOptions.certFile << "--key" << m_oOptions.keyFile;
        m_pProcess = std::make_unique<TestServerProcess>(TOLLEN_SMTP_SERVER, args, m_dir.filePath("port"));
    }

    int port() const { return m_pProcess->port(); }
    const Options& options() const { return m_oOptions; }

    // The messages delivered so far, oldest first.
    QList<Message> messages() const
    {
        QList<Message> list;
        for (int n = 1;; ++n) {
            QFile eml(m_dir.filePath(QStringLiteral("%1.eml").arg(n)));
            QFile rcpt(m_dir.filePath(QStringLiteral("%1.rcpt").arg(n)));
            if (!eml.open(QIODevice::ReadOnly) || !rcpt.open(QIODevice::ReadOnly))
                return list;
            list.append({QString::fromUtf8(rcpt.readAll()).split('\n', Qt::SkipEmptyParts), eml.readAll()});
        }
    }

    // Waits, bounded, until at least that many messages arrived.
    QList<Message> waitForMessages(int count, int ms = 15000) const
    {
        QElapsedTimer clock;
        clock.start();
        QList<Message> list = messages();
        while (list.size() < count && clock.elapsed() < ms) {
            QThread::msleep(20);
            list = messages();
        }
        return list;
    }

private:
    Options m_oOptions;
    QTemporaryDir m_dir;
    std::unique_ptr<TestServerProcess> m_pProcess;
};
