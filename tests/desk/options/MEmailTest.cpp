/*
 * Tests MEmail, an SMTP client, at three levels. The first level is plain checks of its defaults,
 * recipient splitting, HTML wrapping and Base64. The second is byte-exact dialogues with
 * ScriptedSmtpServer, whose scripts play a compliant or a broken server while LogTail collects the
 * error lines each failure writes. The third is deliveries to SmtpTestServer, both plain and over
 * STARTTLS, with a trusted or an untrusted certificate. makeMail gives every mail the same sender,
 * password, subject and content, so transcripts can be written out in full. parse splits a
 * delivered message into headers and body for the checks against the real server.
 */
#include "MEmail.h"

#include "../DeskTestApp.h"
#include "LogTail.h"
#include "ScriptedSmtpServer.h"
#include "SmtpTestServer.h"


// Registers DeskTestApp once with gtest so it is set up before any test runs; the static pointer
// only keeps the registration.
static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

const QString kUser = QStringLiteral("alerts@example.com");
// Subject and content are non-ASCII and the content holds "<br/>", so the transcripts check both
// the raw UTF-8 bytes and markup passed through as given.
const QString kSubject = QStringLiteral("收到账号（8001）的风控消息");
const QString kContent = QStringLiteral("风控编号：7 <br/> 等级：2 <br/> 条目：保证金 <br/> 详细信息：风控用户强平");

// Error lines compared one by one; an expected line ending in "*" matches any
// line that starts with the rest.
void expectLines(const QStringList& actual, const QStringList& expected)
{
    // The sizes are asserted first so the loop never indexes past actual; on a mismatch the
    // message shows every logged line joined with " | ".
    ASSERT_EQ(actual.size(), expected.size()) << actual.join(" | ").toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        if (expected[i].endsWith('*')) {
            // chopped(1) drops the star, so "email return data = 535*" accepts "email return data
            // = 535 5.7.8 bad credentials".
            EXPECT_TRUE(actual[i].startsWith(expected[i].chopped(1))) << actual[i].toStdString();
        } else {
            EXPECT_EQ(actual[i], expected[i]);
        }
    }
}

// The default password "pw-123" is the one the scripted transcripts expect as "cHctMTIz"; the
// real-server tests pass the server's own password instead.
std::unique_ptr<MEmail> makeMail(int port, const QString& recipients, const QString& password = "pw-123")
{
    auto mail = std::make_unique<MEmail>("127.0.0.1", port);
    mail->setUser(kUser);
    mail->setPassword(password);
    mail->setRecipients(recipients);
    mail->setSubject(kSubject);
    mail->setContent(kContent);
    return mail;
}

// A port nothing listens on.
int closedPort()
{
    // The script does nothing, and the server is destroyed when the function returns, so the port
    // it had bound refuses the later connect.
    ScriptedSmtpServer probe([](ScriptedSmtpServer::Peer&) {});
    return probe.port();
}

// Headers and body of a delivered message, line ends as CR LF.
struct Parsed
{
    QMap<QString, QString> headers;
    QByteArray body;
};

Parsed parse(const QByteArray& message)
{
    Parsed parsed;
    // Offset of the blank line that ends the headers.
    const int split = message.indexOf("\r\n\r\n");
    // Lines split on LF keep their CR; trimming the value removes it and the space after the
    // colon, and a repeated header name overwrites the earlier one in the map.
    for (const QByteArray& line : message.left(split).split('\n')) {
        const int colon = line.indexOf(':');
        parsed.headers.insert(QString::fromUtf8(line.left(colon)),
                              QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    // Adding 4 skips the CR LF CR LF, so the body starts at its first byte and keeps whatever line
    // end the server stored after it.
    parsed.body = message.mid(split + 4);
    return parsed;
}

} // namespace

// The cases show only an empty host becoming "localhost" ("   " is kept), ports 0 and -5 becoming
// 25 while 1 is kept, and a 3000 ms wait whatever the arguments.
TEST(MEmailTest, HostPortAndWaitDefaults)
{
    struct Case
    {
        QString host;
        int port;
        QString wantHost;
        int wantPort;
    } cases[] = {
        {"", 0, "localhost", 25},     {"   ", -5, "   ", 25},
        {"smtp.example.com", 465, "smtp.example.com", 465}, {"10.0.0.1", 1, "10.0.0.1", 1},
    };
    for (const Case& c : cases) {
        MEmail mail(c.host, c.port);
        EXPECT_EQ(mail.host(), c.wantHost);
        EXPECT_EQ(mail.port(), c.wantPort);
        EXPECT_EQ(mail.timeout(), 3000);
        EXPECT_TRUE(mail.user().isEmpty() && mail.password().isEmpty() && mail.subject().isEmpty());
        // The setters keep the same rules.
        mail.setHost("");
        mail.setPort(0);
        EXPECT_EQ(mail.host(), "localhost");
        EXPECT_EQ(mail.port(), 25);
    }
}

TEST(MEmailTest, RecipientsSplitOnSemicolonsKeepingBlanks)
{
    const std::pair<QString, QStringList> cases[] = {
        {"a@x.cn", {"a@x.cn"}},
        {"a@x.cn;;b@x.cn", {"a@x.cn", "b@x.cn"}},
        {"a@x.cn; b@x.cn", {"a@x.cn", " b@x.cn"}},
        {";a@x.cn;", {"a@x.cn"}},
        {"", {}},
        {";;", {}},
    };
    for (const auto& [text, want] : cases) {
        MEmail mail("", 0);
        mail.setRecipients(text);
        EXPECT_EQ(mail.recipients(), want) << text.toStdString();
    }
}

TEST(MEmailTest, HtmlBodyAndBase64)
{
    MEmail mail("", 0);
    mail.setContent("a <b>x</b> & 风控");
    // The content is placed verbatim inside one <p> of a fixed HTML page; neither the tags nor "&"
    // are escaped.
    EXPECT_EQ(mail.htmlBody(),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">"
              "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\"></style></head>"
              "<body style=\" font-family:'SimSun'; font-size:9pt; font-weight:400; font-style:normal;\">"
              "<p>a <b>x</b> & 风控</p></body></html>");
    EXPECT_EQ(MEmail::toBase64("alerts@example.com"), "YWxlcnRzQGV4YW1wbGUuY29t");
    EXPECT_EQ(MEmail::toBase64("pw-123"), "cHctMTIz");
    // Only the non-ASCII case can tell the 8-bit form from UTF-8, because the ASCII inputs give
    // the same bytes in both.
    EXPECT_EQ(MEmail::toBase64("风控"), "t+e/2A==") << "the 8-bit form is GBK";
    EXPECT_EQ(MEmail::toBase64(""), "");
}

TEST(MEmailTest, TranscriptIsTheDialogueByteForByte)
{
    // oneLineDialogue makes the peer answer each command as a compliant server would.
    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
    auto mail = makeMail(server.port(), "ops@example.com;risk@example.com");
    LogTail log;
    ASSERT_TRUE(mail->send());
    // The client is destroyed before the server's bytes are read, so its side of the dialogue is
    // finished when the transcript is compared.
    mail.reset();

    // Expected order: ehlo, AUTH LOGIN, then user and password each in Base64, one RCPT per
    // recipient in input order, and headers whose To holds the raw recipients text and whose
    // Subject is raw UTF-8. After them come a blank line and the HTML body, then "." and quit.
    const QByteArray expected =
        "ehlo localhost\r\n"
        "AUTH LOGIN\r\n"
        "YWxlcnRzQGV4YW1wbGUuY29t\r\n"
        "cHctMTIz\r\n"
        "MAIL FROM: <alerts@example.com>\r\n"
        "RCPT TO: <ops@example.com>\r\n"
        "RCPT TO: <risk@example.com>\r\n"
        "DATA\r\n"
        "From: alerts@example.com\r\n"
        "To: ops@example.com;risk@example.com\r\n"
        "Subject: " + kSubject.toUtf8() + "\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "\r\n"
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\"></style></head>"
        "<body style=\" font-family:'SimSun'; font-size:9pt; font-weight:400; font-style:normal;\"><p>"
        + kContent.toUtf8() + "</p></body></html>\r\n"
        ".\r\n"
        "quit\r\n";
    EXPECT_EQ(server.receivedAll(), expected);
    // A single connection means the client neither reconnected nor retried.
    EXPECT_EQ(server.connections(), 1);
    // A successful send writes no log line.
    EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join(" | ").toStdString();
}

TEST(MEmailTest, RecipientTextsOnTheWire)
{
    struct Case
    {
        QString recipients;
        bool sent;
        QByteArray rcptLines;   // every RCPT command, in order
        QByteArray toHeader;
    } cases[] = {
        {"a@x.cn;;b@x.cn", true, "RCPT TO: <a@x.cn>\r\nRCPT TO: <b@x.cn>\r\n", "To: a@x.cn;b@x.cn\r\n"},
        {"a@x.cn; b@x.cn", true, "RCPT TO: <a@x.cn>\r\nRCPT TO: < b@x.cn>\r\n", "To: a@x.cn; b@x.cn\r\n"},
        // Nobody to send to: the mail fails before DATA.
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
        auto mail = makeMail(server.port(), c.recipients);
        // Only the empty recipients text makes send return false here.
        EXPECT_EQ(mail->send(), c.sent) << c.recipients.toStdString();
        mail.reset();
        const QByteArray bytes = server.receivedAll();
        QByteArray rcpts;
        // Only RCPT lines are kept, and the LF removed by split is added back, so the CR LF
        // endings are compared intact.
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.startsWith("RCPT"))
                rcpts += line + '\n';
        }
        EXPECT_EQ(rcpts, c.rcptLines);
        // MAIL FROM goes out in every case, so with no recipients the failure falls between MAIL
        // FROM and DATA.
        EXPECT_TRUE(bytes.contains("MAIL FROM: <alerts@example.com>\r\n"));
        EXPECT_EQ(bytes.contains("DATA\r\n"), c.sent);
        // An empty toHeader means the case has no header to check.
        if (!c.toHeader.isEmpty()) {
            EXPECT_TRUE(bytes.contains(c.toHeader)) << bytes.toStdString();
        }
    }
}

// What a real server won't do, each with the error lines of its step.
TEST(MEmailTest, MisbehavingServersFailWithTheLinesOfTheirStep)
{
    using Peer = ScriptedSmtpServer::Peer;
    // The built script answers each line starting with word with the given answer and hands
    // oneLineDialogue an empty reply for every other line.
    const auto refuseAt = [](const QByteArray& word, const QByteArray& answer) {
        return [word, answer](Peer& peer) {
            oneLineDialogue(peer, [&](const QByteArray& line) { return line.startsWith(word) ? answer : QByteArray(); });
        };
    };
    struct Case
    {
        const char* name;
        ScriptedSmtpServer::Script script;
        QStringList lines;
        // The command that must never reach the server once the case's step has failed; nullptr
        // skips that check.
        const char* neverSent = nullptr;
    } cases[] = {
        {"no greeting", [](Peer& peer) { peer.stall(1500); }, {"连接到邮件服务器出错"}, "ehlo"},
        {"554 greeting", [](Peer& peer) { peer.send("554 no service here\r\n"); peer.stall(1500); },
         {"email return data = 554 no service here", "连接到邮件服务器出错"}, "ehlo"},
        {"silence after the greeting", [](Peer& peer) { peer.send("220 hi\r\n"); peer.stall(1500); },
         {"请求超时", "用户登录到邮件服务器出错"}, "AUTH"},
        {"multi-line EHLO, then the password refused",
         refuseAt("cHct", "535 5.7.8 bad credentials\r\n"),
         {"email return data = 535 5.7.8 bad credentials", "邮件格式异常", "用户登录到邮件服务器出错"}, "MAIL"},
        {"235 where 334 is due", refuseAt("AUTH", "235 already\r\n"),
         {"email return data = 235 already", "邮件格式异常", "用户登录到邮件服务器出错"}, "YWxl"},
        {"closed mid-dialogue",
         [](Peer& peer) {
             peer.send("220 hi\r\n");
             // Each readLine takes one client command before its reply goes out, pairing EHLO with
             // 250, AUTH LOGIN and the user with 334, and the password with 235.
             for (const char* reply : {"250 ok\r\n", "334 user\r\n", "334 password\r\n", "235 ok\r\n"}) {
                 peer.readLine();
                 peer.send(reply);
             }
             peer.readLine();   // MAIL FROM, then the server is gone
         },
         {"catch in sendEmail.errno = 1", "发送邮件内容出错"}, "RCPT"},
        {"over-long reply line", refuseAt("ehlo", "250 " + QByteArray(3000, 'x') + "\r\n"),
         {"email return data = 250 xxxxxxxx*", "邮件格式异常", "用户登录到邮件服务器出错"}, "AUTH"},
        {"every recipient refused", refuseAt("RCPT", "550 no such user\r\n"),
         {"email return data = 550 no such user", "catch in sendEmail.errno = 2", "发送邮件内容出错"}, "DATA"},
        {"DATA refused", refuseAt("DATA", "554 no thanks\r\n"),
         {"email return data = 554 no thanks", "catch in sendEmail.errno = 2", "发送邮件内容出错"}, "From:"},
        {"junk after STARTTLS",
         [](Peer& peer) {
             peer.send("220 hi\r\n");
             peer.readLine();
             // The three-line EHLO reply ends with "250 " and advertises STARTTLS, so the client
             // asks to start TLS next.
             peer.send("250-localhost\r\n250-AUTH LOGIN\r\n250 STARTTLS\r\n");
             peer.readLine();
             // After "220 go ahead", plain text and raw bytes arrive where the handshake is
             // expected. The case expects the handshake-failure line first, and AUTH must never be
             // sent.
             peer.send("220 go ahead\r\nthis is no TLS at all\r\n\r\n\x15\x03\x03\x00\x02\x02\x28");
             peer.stall(1500);
         },
         {"邮件服务器TLS握手失败:*", "邮件服务器socket异常", "用户登录到邮件服务器出错"}, "AUTH"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpServer server(c.script);
        auto mail = makeMail(server.port(), "ops@example.com");
        // The 700 ms wait is below each script's 1500 ms stall, so a silent server makes the step
        // time out instead of holding the test.
        mail->setTimeout(700);
        LogTail log;
        EXPECT_FALSE(mail->send());
        mail.reset();
        // LogTail holds only the lines written since it was created in this case.
        expectLines(log.texts(), c.lines);
        if (c.neverSent != nullptr) {
            // For example, "every recipient refused" must never send DATA, and "DATA refused" must
            // never send the headers.
            EXPECT_FALSE(server.receivedAll().contains(c.neverSent)) << server.receivedAll().toStdString();
        }
    }
}

TEST(MEmailTest, RefusedConnectionLogsTheConnectLines)
{
    // closedPort gives a port that refuses the connection, and the expected lines are the two
    // connect lines.
    auto mail = makeMail(closedPort(), "ops@example.com");
    LogTail log;
    EXPECT_FALSE(mail->send());
    expectLines(log.texts(), {"连接邮件服务器超时", "连接到邮件服务器出错"});
}

// A connection that takes longer than one wait slice: the listener's queue is
// full, so the first try is dropped and the kernel tries again after a second.
TEST(MEmailTest, SlowConnectStillConnects)
{
    // Raw sockets are used here because the test needs to set the listen backlog itself.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // sin_port is left at 0, so bind picks a free port, which getsockname then reads back into
    // address.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    // The filler connection fills the backlog-0 queue, so the client's first attempt is dropped.
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), size), 0);
    std::thread server([listener] {
        // The thread waits 300 ms before accepting the filler, then polls up to 5 s for the
        // client's retried connection and greets it with 554.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(::accept(listener, nullptr, nullptr));   // the filler
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 5000) == 1) {
            const int fd = ::accept(listener, nullptr, nullptr);
            ::send(fd, "554 closed\r\n", 12, MSG_NOSIGNAL);
            ::close(fd);
        }
    });
    // sin_port is in network order; ntohs turns it into the port number makeMail needs.
    auto mail = makeMail(ntohs(address.sin_port), "ops@example.com");
    LogTail log;
    EXPECT_FALSE(mail->send());
    server.join();
    ::close(filler);
    ::close(listener);
    // The 554 line appears before the connect-error line, showing the slow connect completed and
    // the greeting was read.
    expectLines(log.texts(), {"email return data = 554 closed", "连接到邮件服务器出错"});
}

// Against a real SMTP server (aiosmtpd).
class MEmailRealServer : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Both certificates are made the same way, but only s_trusted is trusted, so s_untrusted
        // gives the handshake-failure case.
        s_trusted = new TestCertificate;
        s_untrusted = new TestCertificate;
        ASSERT_TRUE(s_trusted->make() && s_untrusted->make());
        s_trusted->trust();
    }
    static void TearDownTestSuite()
    {
        delete s_trusted;
        delete s_untrusted;
    }

    // Only the certificate and key are set; a server built from default Options has neither and
    // runs plain.
    static SmtpTestServer::Options tls(const TestCertificate& certificate)
    {
        SmtpTestServer::Options options;
        options.certFile = certificate.cert;
        options.keyFile = certificate.key;
        return options;
    }

    std::unique_ptr<MEmail> mailTo(const SmtpTestServer& server, const QString& recipients)
    {
        // The server's own user and password replace makeMail's defaults so the login is accepted.
        auto mail = makeMail(server.port(), recipients, server.options().password);
        mail->setUser(server.options().user);
        return mail;
    }

    static TestCertificate* s_trusted;
    static TestCertificate* s_untrusted;
};

TestCertificate* MEmailRealServer::s_trusted = nullptr;
TestCertificate* MEmailRealServer::s_untrusted = nullptr;

TEST_F(MEmailRealServer, DeliversPlainAndOverStartTls)
{
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "STARTTLS" : "plain");
        SmtpTestServer server(encrypted ? tls(*s_trusted) : SmtpTestServer::Options{});
        // A port of 0 stops the case before any client tries to connect.
        ASSERT_NE(server.port(), 0);
        auto mail = mailTo(server, "ops@example.com;risk@example.com");
        LogTail log;
        ASSERT_TRUE(mail->send()) << log.texts().join(" | ").toStdString();
        const QList<SmtpTestServer::Message> messages = server.waitForMessages(1);
        ASSERT_EQ(messages.size(), 1);
        // The envelope recipients come from the RCPT commands, one per part of the ';'-separated
        // text.
        EXPECT_EQ(messages[0].recipients, (QStringList{"ops@example.com", "risk@example.com"}));
        const Parsed parsed = parse(messages[0].bytes);
        EXPECT_EQ(parsed.headers.value("Subject"), kSubject);
        EXPECT_EQ(parsed.headers.value("From"), "alerts@example.com");
        EXPECT_EQ(parsed.headers.value("To"), "ops@example.com;risk@example.com");
        EXPECT_EQ(parsed.headers.value("Content-Type"), "text/html; charset=utf-8");
        // Trimming drops the line end sent before the closing "." so the body compares with
        // htmlBody.
        EXPECT_EQ(QString::fromUtf8(parsed.body).trimmed(), mail->htmlBody());
        EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join(" | ").toStdString();
    }
}

TEST_F(MEmailRealServer, WrongPasswordIsAFailure)
{
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "STARTTLS" : "plain");
        SmtpTestServer server(encrypted ? tls(*s_trusted) : SmtpTestServer::Options{});
        auto mail = mailTo(server, "ops@example.com");
        mail->setPassword("wrong");
        LogTail log;
        EXPECT_FALSE(mail->send());
        // A real server refusing the login gives the same three lines as the scripted 535 case,
        // with any text after the 535.
        expectLines(log.texts(), {"email return data = 535*", "邮件格式异常", "用户登录到邮件服务器出错"});
        mail.reset();
        // Waiting 300 ms for one message and getting none shows nothing was delivered.
        EXPECT_TRUE(server.waitForMessages(1, 300).isEmpty());
    }
}

TEST_F(MEmailRealServer, RefusedRecipientIsSkippedAndTheOtherGetsTheMail)
{
    SmtpTestServer::Options options;
    options.refused = "gone@example.com";
    SmtpTestServer server(options);
    auto mail = mailTo(server, "gone@example.com;ops@example.com");
    LogTail log;
    // One refused recipient out of two does not fail the send; only its 550 line is logged,
    // without the errno line seen when every recipient is refused.
    EXPECT_TRUE(mail->send());
    const QList<SmtpTestServer::Message> messages = server.waitForMessages(1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].recipients, QStringList{"ops@example.com"});
    expectLines(log.texts(), {"email return data = 550 5.1.1 mailbox unavailable"});
}

TEST_F(MEmailRealServer, UntrustedCertificateFailsWithoutFallingBackToPlain)
{
    SmtpTestServer server(tls(*s_untrusted));
    auto mail = mailTo(server, "ops@example.com");
    LogTail log;
    EXPECT_FALSE(mail->send());
    // A failed handshake ends the send with these lines, and the empty wait below shows no
    // plain-text delivery followed.
    expectLines(log.texts(), {"邮件服务器TLS握手失败:*", "邮件服务器socket异常", "用户登录到邮件服务器出错"});
    mail.reset();
    EXPECT_TRUE(server.waitForMessages(1, 300).isEmpty());
}

// Server texts inside the mail stay text: no line ends the data early, no
// line break in a header starts another header.
TEST_F(MEmailRealServer, MailTextCannotEndTheDataOrAddHeaders)
{
    SmtpTestServer server;
    auto mail = mailTo(server, "ops@example.com");
    // Holds a lone "." line that would end DATA, lines starting with one or two dots, a bare LF
    // and a bare CR.
    const QString details = "first\r\n.x starts with a dot\r\n.\r\nQUIT\r\nRSET\nlone\rcr\r\n..two dots";
    mail->setContent(details);
    mail->setSubject("alert\r\nBcc: evil@example.com");
    EXPECT_TRUE(mail->send());
    const QList<SmtpTestServer::Message> messages = server.waitForMessages(1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].recipients, QStringList{"ops@example.com"});
    const Parsed parsed = parse(messages[0].bytes);
    // The CR and the LF each became a space, giving two spaces, so "Bcc" stays inside the Subject
    // value.
    EXPECT_EQ(parsed.headers.value("Subject"), "alert  Bcc: evil@example.com");
    EXPECT_FALSE(parsed.headers.contains("Bcc"));
    QString body = mail->htmlBody();
    // CR LF becomes LF first so it is not doubled, then lone CRs become LF, then every LF becomes
    // CR LF, which is the form the server stores.
    body.replace("\r\n", "\n").replace('\r', '\n').replace('\n', "\r\n");
    // chopped(2) removes the CR LF that ends the data before the ".", and the leading dots must
    // come back just as they were given.
    EXPECT_EQ(QString::fromUtf8(parsed.body).chopped(2), body) << parsed.body.toStdString();
}
