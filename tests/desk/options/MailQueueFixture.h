/*
 * Test base for the mail queue VSendEmailList. It gives each test its own settings database and
 * puts the queue's process-wide settings back afterwards. Tests write the Email rows with
 * setEmail, setRows and deleteRow, then poll with eventually for the mail thread's effects.
 * subjects reads which mails a ScriptedSmtpServer received.
 */
#pragma once

#include "LogTail.h"
#include "ScriptedSmtpServer.h"
#include "SettingsFixture.h"
#include "VLocalDb.h"
#include "VSendEmailList.h"
#include "VSettingsSecret.h"

#include <QElapsedTimer>
#include <QThread>

// A program tree of its own with the "Email" settings of each test; the mail
// thread is stopped after every test.
class MailQueueFixture : public SettingsFixture
{
protected:
    void TearDown() override
    {
        // The thread is stopped before the static values are reset, because they are process-wide
        // and would otherwise carry into the next test.
        VSendEmailList::stop();
        VSendEmailList::setTimeout(3000);
        VSendEmailList::setRetryDelay(2000);
        VSendEmailList::setMaxQueued(500);
        VSendEmailList::setClock(nullptr);
        SettingsFixture::TearDown();
    }

    // The seeded settings again.
    void resetSettings()
    {
        const QString file = m_dir.filePath("config/localdb.db");
        // The old file is removed first because QFile::copy does not overwrite; the owner
        // read/write permissions leave the copy writable.
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/config/localdb.db", file));
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // Host 127.0.0.1 and the port; empty values leave a key as it is.
    void setEmail(int port, const QString& sendUser = "alerts@example.com",
                  const QString& recvUser = "ops@example.com")
    {
        setRows({{"Host", "127.0.0.1"}, {"Port", QString::number(port)}, {"SendUser", sendUser},
                 {"RecvUser", recvUser}});
    }

    void setRows(const QList<std::pair<QString, QString>>& rows)
    {
        // "../config" is resolved against the current folder set up by SettingsFixture.
        VLocalDb db("../config");
        ASSERT_TRUE(db.open());
        for (const auto& [key, value] : rows)
            db.setValue("Email", key, value);
        db.close();
    }

    void deleteRow(const QString& key)
    {
        VLocalDb db("../config");
        ASSERT_TRUE(db.open());
        db.execute("delete from cfgsystem where groupname='Email' and paramname=?", {key});
        db.close();
    }

    // Waits, bounded, until the condition holds.
    template <typename Condition>
    static bool eventually(Condition condition, int ms = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        // QThread::msleep runs no event loop, so only work on other threads, such as the mail
        // thread, can make the condition true.
        while (!condition()) {
            if (clock.elapsed() > ms)
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    static QStringList subjects(const ScriptedSmtpServer& server)
    {
        QStringList found;
        // Each received entry is split into lines, and every Subject line found is collected.
        for (const QByteArray& bytes : server.received()) {
            for (const QByteArray& line : bytes.split('\n')) {
                if (line.startsWith("Subject: "))
                    found << QString::fromUtf8(line.mid(9).trimmed());
            }
        }
        return found;
    }
};
