#pragma once

#include "MJson.h"
#include "TestCertificate.h"
#include "TestServerProcess.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <utility>

// One route of the test web server (tests/update/http_server.py).
struct HttpRoute
{
    // mode: "normal", "no-length", "short" (half the body, then closed),
    // "stall" (half the body, then nothing) or "endless" (the body over and
    // over, no length); the body is sent repeat times.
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

// The test web server (http_server.py): 127.0.0.1 on a port of its own, plain
// or TLS, every request recorded; it ends with this object.
class UpdateHttpServer final
{
public:
    // folder: where the routes, the port file and the request log go.
    // With a certificate, it speaks https.
    UpdateHttpServer(const QString& folder, const QList<HttpRoute>& routes,
                     const TestCertificate* certificate = nullptr)
        : m_sFolder(folder), m_bTls(certificate != nullptr)
    {
        QVariantMap table;
        for (const HttpRoute& route : routes)
            table.insert(route.path, QVariantMap{{"body", route.body}, {"status", route.status},
                                                 {"mode", route.mode}, {"repeat", route.repeat},
                                                 {"headers", route.headers}});
        QDir().mkpath(folder);
        QFile file(path("routes.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(MJson::serialize(table));
        file.close();
        QFile::remove(path("requests.log"));

        QStringList arguments{"--routes", path("routes.json"), "--port-file", path("port"), "--log",
                              path("requests.log")};
        if (certificate != nullptr)
            arguments << "--cert" << certificate->cert << "--key" << certificate->key;
        m_pProcess = std::make_unique<TestServerProcess>(TOLLEN_HTTP_SERVER, arguments, path("port"));
    }

    UpdateHttpServer(const UpdateHttpServer&) = delete;
    UpdateHttpServer& operator=(const UpdateHttpServer&) = delete;

    bool isListening() const { return m_pProcess->port() != 0; }
    QString url(const QString& routePath) const
    {
        return QString("%1://127.0.0.1:%2%3").arg(m_bTls ? "https" : "http").arg(m_pProcess->port()).arg(routePath);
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

private:
    QString path(const QString& name) const { return m_sFolder + "/" + name; }

    QString m_sFolder;
    bool m_bTls = false;
    std::unique_ptr<TestServerProcess> m_pProcess;
};
