#pragma once

#include "MJson.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <memory>
#include <utility>

// One route of the test web server (tests/update/http_server.py).
struct HttpRoute
{
    // mode: "normal", "no-length", "short" (half the body, then closed) or
    // "stall" (half the body, then nothing); the body is sent repeat times.
    HttpRoute(QString path, QString body, int status = 200, QString mode = "normal", int repeat = 1,
              QVariantMap headers = {})
        : path(std::move(path)), body(std::move(body)), status(status), mode(std::move(mode)), repeat(repeat),
          headers(std::move(headers))
    {
    }

    QString path;
    QString body;
    int status;
    QString mode;
    int repeat;
    QVariantMap headers;
};

// A certificate for 127.0.0.1 and its key, as files.
struct TlsFiles
{
    QString certificate;
    QString key;
};

// The test web server as a child process: 127.0.0.1 on a port of its own,
// plain or TLS, every request recorded. Ends with this object (its standard
// input closes), or by itself after a minute.
class UpdateHttpServer final
{
public:
    // folder: where the routes, the port file and the request log go.
    // With TLS files, it speaks https.
    UpdateHttpServer(const QString& folder, const QList<HttpRoute>& routes, const TlsFiles& tls = {})
        : m_sFolder(folder), m_bTls(!tls.certificate.isEmpty())
    {
        QVariantMap table;
        for (const HttpRoute& route : routes)
            table.insert(route.path, QVariantMap{{"body", route.body}, {"status", route.status},
                                                 {"mode", route.mode}, {"repeat", route.repeat},
                                                 {"headers", route.headers}});
        QDir().mkpath(folder);
        writeFile(path("routes.json"), MJson::serialize(table));
        QFile::remove(path("port"));
        QFile::remove(path("requests.log"));

        QStringList arguments{TOLLEN_HTTP_SERVER, "--routes", path("routes.json"), "--port-file", path("port"),
                              "--log", path("requests.log")};
        if (m_bTls)
            arguments << "--cert" << tls.certificate << "--key" << tls.key;
        m_pProcess = std::make_unique<QProcess>();
        m_pProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_pProcess->start(TOLLEN_PYTHON3, arguments);
        m_pProcess->waitForStarted(5000);

        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(path("port")) && clock.elapsed() < 10000
               && m_pProcess->state() == QProcess::Running)
            QThread::msleep(10);
        QFile port(path("port"));
        if (port.open(QIODevice::ReadOnly))
            m_nPort = port.readAll().trimmed().toUShort();
    }

    ~UpdateHttpServer()
    {
        m_pProcess->closeWriteChannel();
        if (!m_pProcess->waitForFinished(5000))
            m_pProcess->kill();
        m_pProcess->waitForFinished(1000);
    }

    UpdateHttpServer(const UpdateHttpServer&) = delete;
    UpdateHttpServer& operator=(const UpdateHttpServer&) = delete;

    bool isListening() const { return m_nPort != 0; }
    quint16 port() const { return m_nPort; }
    QString url(const QString& routePath) const
    {
        return QString("%1://127.0.0.1:%2%3").arg(m_bTls ? "https" : "http").arg(m_nPort).arg(routePath);
    }

    // Every request so far: "method", "path", "headers" (a map).
    QList<QVariantMap> requests() const
    {
        QList<QVariantMap> seen;
        QFile log(m_sFolder + "/requests.log");
        if (!log.open(QIODevice::ReadOnly))
            return seen;
        for (const QByteArray& line : log.readAll().split('\n')) {
            QVariant request;
            if (!line.isEmpty() && MJson::parse(line, request))
                seen.append(request.toMap());
        }
        return seen;
    }

    // A throw-away certificate for 127.0.0.1 made by openssl in the folder;
    // empty paths when openssl failed.
    static TlsFiles makeCertificate(const QString& folder, const QString& name)
    {
        const TlsFiles files{folder + "/" + name + ".pem", folder + "/" + name + "-key.pem"};
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", files.key,
                                  "-out", files.certificate});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0 || !QFile::exists(files.certificate))
            return {};
        return files;
    }

    // Lets Qt's certificate checks accept the certificate from now on.
    static void trustCertificate(const QString& certificate)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(certificate));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

private:
    QString path(const QString& name) const { return m_sFolder + "/" + name; }

    static void writeFile(const QString& name, const QByteArray& data)
    {
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
    }

    QString m_sFolder;
    bool m_bTls = false;
    std::unique_ptr<QProcess> m_pProcess;
    quint16 m_nPort = 0;
};
