#pragma once

#include <QSslSocket>
#include <QString>
#include <QStringList>

#include <atomic>
#include <initializer_list>

// One HTML alert mail, sent over SMTP with AUTH LOGIN on the thread that calls
// send. Every step blocks on the object's own socket for at most the wait
// time. Failures go to the error log and end in send returning false.
// Where the server offers STARTTLS the dialogue is encrypted (certificate and
// host name checked) before the password is sent.
class MEmail final
{
public:
    // Used when the host is empty.
    static constexpr const char* kDefaultHost = "localhost";

    MEmail(QString host, int port);
    ~MEmail();
    MEmail(const MEmail&) = delete;
    MEmail& operator=(const MEmail&) = delete;

    void setUser(const QString& user);
    QString user() const;
    void setPassword(const QString& password);
    QString password() const;
    void setSubject(const QString& subject);
    QString subject() const;
    void setContent(const QString& content);
    void setHost(const QString& host);
    QString host() const;
    void setPort(int port);
    int port() const;
    void setTimeout(int ms);
    int timeout() const;
    // Addresses separated by ";"; empty parts skipped, blanks kept.
    void setRecipients(const QString& recipients);
    QStringList recipients() const;
    // Every wait ends early, as a time-out, once the flag is set.
    void setAbortFlag(const std::atomic<bool>* flag);

    QString htmlBody() const;
    static QString toBase64(const QString& text);

    bool send();
    bool connectToHost(const QString& host, int port);
    bool login(const QString& user, const QString& password);
    bool sendEmail();

private:
    struct Reply
    {
        int code = 0;
        QString last;     // the final line
        QStringList lines;
    };

    // Writes the command with CR LF and reads its whole reply; throws a
    // failure code when the socket fails, no reply comes or it is malformed.
    Reply exchange(const QString& command);
    // As exchange, and throws code 2 unless the reply has one of the codes.
    Reply request(const QString& command, std::initializer_list<int> accepted);
    Reply readReply();
    bool accepts(const Reply& reply, std::initializer_list<int> accepted) const;
    void startTls();
    bool aborted() const;
    // The next wait: a short slice, less at the end of the wait time.
    int slice(qint64 elapsed) const;

    QString m_sUser;
    QString m_sPassword;
    QStringList m_oRecipients;
    QString m_sSubject;
    QString m_sContent;
    QSslSocket m_oSocket;
    QString m_sHost;
    int m_nPort = 25;
    int m_nTimeout = 3000;
    const std::atomic<bool>* m_pAbort = nullptr;
};
