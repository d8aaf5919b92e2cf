#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

// A test server run as a child process (a Python script of the tests): it
// writes the port it listens on into a file, and ends when its standard input
// closes (when this object goes) or by itself after a minute at the latest.
class TestServerProcess final
{
public:
    TestServerProcess(const QString& script, QStringList arguments, const QString& portFile)
    {
        QFile::remove(portFile);
        m_oProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_oProcess.start(TOLLEN_PYTHON3, QStringList{script} + arguments);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && m_oProcess.state() != QProcess::NotRunning) {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly)) {
                m_nPort = file.readAll().trimmed().toInt();
                if (m_nPort != 0)
                    break;
            }
            QThread::msleep(20);
        }
    }

    ~TestServerProcess()
    {
        m_oProcess.closeWriteChannel();
        if (!m_oProcess.waitForFinished(5000)) {
            m_oProcess.kill();
            m_oProcess.waitForFinished(5000);
        }
    }

    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    // 0 when the server did not come up.
    int port() const { return m_nPort; }

private:
    QProcess m_oProcess;
    int m_nPort = 0;
};
