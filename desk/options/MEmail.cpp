#include "MEmail.h"

#include "MFunctions.h"
#include "MLogMgr.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QTimer>

namespace {

// Blocking waits run in slices so that an abort is seen soon.
constexpr int kSliceMs = 50;
// A reply line longer than this (CR LF included) is no SMTP reply.
constexpr int kMaxLine = 1024;
constexpr int kMaxReply = 64 * 1024;

// Carries a failure code from a step to the sequence that catches it:
// 1 the socket failed, 2 the reply was not the expected one, 3 no reply in time.
struct MailFailure
{
    int code;
};

QString failureText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("邮件服务器socket异常");
    case 2:
        return QStringLiteral("邮件格式异常");
    default:
        return QStringLiteral("请求超时");
    }
}

void logReturnData(const QString& line)
{
    MLOG_ERROR(QStringLiteral("email return data = %1").arg(line));
}

// A line break inside a header value or an address would start a new header
// or a new command.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// CR LF line ends, and a dot doubled at the start of a line, so that no text
// of the mail can end the data early.
QString dataLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.startsWith(QLatin1Char('.')))
            line.prepend(QLatin1Char('.'));
    }
    return lines.join(QStringLiteral("\r\n"));
}

// The three digits a reply line starts with, or 0.
int replyCode(const QString& line)
{
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (line.at(i) < QLatin1Char('0') || line.at(i) > QLatin1Char('9'))
            return 0;
    }
    return line.left(3).toInt();
}

bool offersStartTls(const QStringList& ehloLines)
{
    for (const QString& line : ehloLines) {
        if (line.mid(4).trimmed().compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

MEmail::MEmail(QString host, int port)
{
    setHost(host);
    setPort(port);
}

MEmail::~MEmail()
{
    m_oSocket.abort();
}

void MEmail::setUser(const QString& user) { m_sUser = user; }
QString MEmail::user() const { return m_sUser; }
void MEmail::setPassword(const QString& password) { m_sPassword = password; }
QString MEmail::password() const { return m_sPassword; }
void MEmail::setSubject(const QString& subject) { m_sSubject = subject; }
QString MEmail::subject() const { return m_sSubject; }
void MEmail::setContent(const QString& content) { m_sContent = content; }
void MEmail::setTimeout(int ms) { m_nTimeout = ms; }
int MEmail::timeout() const { return m_nTimeout; }
QStringList MEmail::recipients() const { return m_oRecipients; }
QString MEmail::host() const { return m_sHost; }
int MEmail::port() const { return m_nPort; }
void MEmail::setAbortFlag(const std::atomic<bool>* flag) { m_pAbort = flag; }

void MEmail::setHost(const QString& host)
{
    m_sHost = host.isEmpty() ? QString::fromLatin1(kDefaultHost) : host;
}

void MEmail::setPort(int port)
{
    m_nPort = port <= 0 ? 25 : port;
}

void MEmail::setRecipients(const QString& recipients)
{
    m_oRecipients = recipients.split(QLatin1Char(';'), Qt::SkipEmptyParts, Qt::CaseSensitive);
}

QString MEmail::htmlBody() const
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">"
                          "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\"></style></head>"
                          "<body style=\" font-family:'SimSun'; font-size:9pt; font-weight:400; font-style:normal;\"><p>")
        + m_sContent + QStringLiteral("</p></body></html>");
}

QString MEmail::toBase64(const QString& text)
{
    return QString::fromLatin1(toGbk(text).toBase64());
}

bool MEmail::send()
{
    if (!connectToHost(m_sHost, m_nPort)) {
        MLOG_ERROR(QStringLiteral("连接到邮件服务器出错"));
        return false;
    }
    if (!login(m_sUser, m_sPassword)) {
        MLOG_ERROR(QStringLiteral("用户登录到邮件服务器出错"));
        return false;
    }
    if (!sendEmail()) {
        MLOG_ERROR(QStringLiteral("发送邮件内容出错"));
        return false;
    }
    return true;
}

bool MEmail::aborted() const
{
    return m_pAbort != nullptr && m_pAbort->load();
}

int MEmail::slice(qint64 elapsed) const
{
    return static_cast<int>(qBound<qint64>(0, m_nTimeout - elapsed, kSliceMs));
}

bool MEmail::connectToHost(const QString& host, int port)
{
    m_oSocket.connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite);
    // Not waitForConnected in slices: a slice that runs out drops the attempt.
    if (m_oSocket.state() != QAbstractSocket::ConnectedState && m_oSocket.state() != QAbstractSocket::UnconnectedState) {
        QEventLoop loop;
        QTimer tick;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&m_oSocket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&m_oSocket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (aborted() || clock.elapsed() >= m_nTimeout)
                loop.quit();
        });
        tick.start(kSliceMs);
        loop.exec();
    }
    if (m_oSocket.state() != QAbstractSocket::ConnectedState) {
        MLOG_ERROR(QStringLiteral("连接邮件服务器超时"));
        return false;
    }
    try {
        const Reply greeting = readReply();
        return accepts(greeting, {220});
    } catch (const MailFailure&) {
        // No greeting in time: the caller's line says it all.
        return false;
    }
}

bool MEmail::login(const QString& user, const QString& password)
{
    try {
        const Reply hello = request(QStringLiteral("ehlo localhost"), {250});
        if (offersStartTls(hello.lines)) {
            request(QStringLiteral("STARTTLS"), {220});
            startTls();
            request(QStringLiteral("ehlo localhost"), {250});
        }
        request(QStringLiteral("AUTH LOGIN"), {334});
        request(toBase64(user), {334});
        request(toBase64(password), {235});
        return true;
    } catch (const MailFailure& failure) {
        MLOG_ERROR(failureText(failure.code));
        return false;
    }
}

bool MEmail::sendEmail()
{
    try {
        request(QStringLiteral("MAIL FROM: <%1>").arg(oneLine(m_sUser)), {250});
        int accepted = 0;
        for (const QString& recipient : m_oRecipients) {
            // A refused recipient is skipped; the others still get the mail.
            if (accepts(exchange(QStringLiteral("RCPT TO: <%1>").arg(oneLine(recipient))), {250, 251}))
                ++accepted;
        }
        if (accepted == 0)
            throw MailFailure{2};
        request(QStringLiteral("DATA"), {354});
        const QString message = QStringLiteral("From: %1\r\nTo: %2\r\nSubject: %3\r\n"
                                               "Content-Type: text/html; charset=utf-8\r\n\r\n")
                                    .arg(oneLine(m_sUser), oneLine(m_oRecipients.join(QLatin1Char(';'))),
                                         oneLine(m_sSubject))
            + dataLines(htmlBody()) + QStringLiteral("\r\n.");
        request(message, {250});
        try {
            // The mail is accepted; the farewell is read but not judged.
            exchange(QStringLiteral("quit"));
        } catch (const MailFailure&) {
        }
        return true;
    } catch (const MailFailure& failure) {
        MLOG_ERROR(QStringLiteral("catch in sendEmail.errno = %1").arg(failure.code));
        return false;
    }
}

MEmail::Reply MEmail::exchange(const QString& command)
{
    QByteArray bytes = (command + QStringLiteral("\r\n")).toUtf8();
    // NUL bytes are no SMTP text.
    bytes.replace('\0', QByteArray());
    if (m_oSocket.write(bytes) == -1)
        throw MailFailure{1};
    return readReply();
}

MEmail::Reply MEmail::request(const QString& command, std::initializer_list<int> accepted)
{
    Reply reply = exchange(command);
    if (!accepts(reply, accepted))
        throw MailFailure{2};
    return reply;
}

bool MEmail::accepts(const Reply& reply, std::initializer_list<int> accepted) const
{
    for (int code : accepted) {
        if (reply.code == code)
            return true;
    }
    logReturnData(reply.last);
    return false;
}

// The whole reply: "NNN-" lines up to the final "NNN " line, within the wait
// time and the size bounds.
MEmail::Reply MEmail::readReply()
{
    Reply reply;
    qint64 total = 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        while (m_oSocket.canReadLine()) {
            QByteArray bytes = m_oSocket.readLine(kMaxLine + 1);
            total += bytes.size();
            if (!bytes.endsWith('\n') || total > kMaxReply) {
                logReturnData(fromGbk(bytes));
                throw MailFailure{2};
            }
            while (bytes.endsWith('\n') || bytes.endsWith('\r'))
                bytes.chop(1);
            const QString line = fromGbk(bytes);
            reply.lines << line;
            if (line.size() < 4 || line.at(3) != QLatin1Char('-')) {
                reply.code = replyCode(line);
                reply.last = line;
                return reply;
            }
        }
        if (m_oSocket.bytesAvailable() >= kMaxLine) {
            logReturnData(fromGbk(m_oSocket.read(kMaxLine)));
            throw MailFailure{2};
        }
        if (m_oSocket.state() != QAbstractSocket::ConnectedState)
            throw MailFailure{1};
        if (aborted() || slice(clock.elapsed()) <= 0)
            throw MailFailure{3};
        m_oSocket.waitForReadyRead(slice(clock.elapsed()));
    }
}

void MEmail::startTls()
{
    // Checked against the system's authorities and the host name; never
    // continued past an error, and never back to plain text.
    QSslConfiguration config = m_oSocket.sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_oSocket.setSslConfiguration(config);
    m_oSocket.setPeerVerifyName(m_sHost);
    m_oSocket.startClientEncryption();
    QElapsedTimer clock;
    clock.start();
    while (!m_oSocket.isEncrypted() && m_oSocket.state() == QAbstractSocket::ConnectedState && !aborted()
           && slice(clock.elapsed()) > 0)
        m_oSocket.waitForEncrypted(slice(clock.elapsed()));
    if (m_oSocket.isEncrypted())
        return;
    const QList<QSslError> errors = m_oSocket.sslHandshakeErrors();
    QString reason = failureText(3);
    if (!errors.isEmpty())
        reason = errors.first().errorString();
    else if (m_oSocket.error() != QAbstractSocket::UnknownSocketError)
        reason = m_oSocket.errorString();
    MLOG_ERROR(QStringLiteral("邮件服务器TLS握手失败:%1").arg(reason));
    m_oSocket.abort();
    throw MailFailure{1};
}
