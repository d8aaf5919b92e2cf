#pragma once

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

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

    // Lets Qt's certificate checks accept it in this process from now on.
    void trust() const
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(cert);
        QSslConfiguration::setDefaultConfiguration(config);
    }
};
