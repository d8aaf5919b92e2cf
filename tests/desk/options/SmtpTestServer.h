#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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
        QStringList args{TOLLEN_SMTP_SERVER, "--port-file", m_dir.filePath("port"), "--maildir", m_dir.path(),
                         "--user", m_oOptions.user, "--password", m_oOptions.password, "--refuse", m_oOptions.refused};
        if (!m_oOptions.certFile.isEmpty())
            args << "--cert" << m_oOptions.certFile << "--key" << m_oOptions.keyFile;
        m_oProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_oProcess.start(TOLLEN_PYTHON3, args);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && m_oProcess.state() != QProcess::NotRunning) {
            QFile file(m_dir.filePath("port"));
            if (file.open(QIODevice::ReadOnly)) {
                m_nPort = file.readAll().trimmed().toInt();
                break;
            }
            QThread::msleep(20);
        }
    }

    ~SmtpTestServer()
    {
        m_oProcess.closeWriteChannel();
        if (!m_oProcess.waitForFinished(5000)) {
            m_oProcess.kill();
            m_oProcess.waitForFinished(5000);
        }
    }

    int port() const { return m_nPort; }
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
    QProcess m_oProcess;
    int m_nPort = 0;
};

// A throw-away certificate for 127.0.0.1, made with the openssl command.
struct TestCertificate
{
    QTemporaryDir dir;
    QString cert = dir.filePath("cert.pem");
    QString key = dir.filePath("key.pem");

    bool make()
    {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                                  "-out", cert});
        return openssl.waitForFinished(60000) && openssl.exitCode() == 0 && QFile::exists(cert);
    }
};
