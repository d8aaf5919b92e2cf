#include "../DeskTestApp.h"
#include "HeldSettings.h"
#include "MailQueueFixture.h"
#include "MEmail.h"
#include "SmtpTestServer.h"
#include "VSettingsReread.h"

#include <QElapsedTimer>

#include <algorithm>
#include <thread>
#include <vector>

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

class SendEmailList : public MailQueueFixture
{
protected:
    void SetUp() override
    {
        MailQueueFixture::SetUp();
        ASSERT_TRUE(VSettingsSecret::write("Email", "pw-123"));
    }
};

} // namespace

TEST_F(SendEmailList, CompleteSettingsAreLoaded)
{
    setEmail(2525);
    VSendEmailList::VSendEmailThread thread;
    EXPECT_TRUE(thread.loadConfig());
    // Only a port of 1-65535: others would wrap to another port.
    struct Case { const char* port; bool usable; };
    const Case cases[] = {{"1", true},    {"65535", true},  {"0", false},  {"-5", false},
                          {"65536", false}, {"70025", false}, {"abc", false}};
    for (const Case& c : cases) {
        setRows({{"Port", c.port}});
        EXPECT_EQ(thread.loadConfig(), c.usable) << c.port;
    }
}

TEST_F(SendEmailList, MailsQueuedBeforeStartGoOutInOrderEachOnItsOwnConnection)
{
    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
    setEmail(server.port());
    for (const char* title : {"first", "second", "third"})
        VSendEmailList::addEmail({title, QStringLiteral("content of %1").arg(title)});
    EXPECT_EQ(VSendEmailList::queued(), 3);
    LogTail log;
    VSendEmailList::start();
    ASSERT_TRUE(VSendEmailList::isRunning());
    // The server has a mail's subject before the mail thread reads its
    // answer and says quit: the wait is for the third quit.
    const auto allQuit = [&] {
        const QList<QByteArray> received = server.received();
        return received.size() == 3
               && std::all_of(received.begin(), received.end(), [](const QByteArray& b) { return b.endsWith("quit\r\n"); });
    };
    ASSERT_TRUE(eventually(allQuit)) << subjects(server).join(",").toStdString();
    EXPECT_EQ(subjects(server), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(server.connections(), 3);
    for (const QByteArray& bytes : server.received()) {
        EXPECT_TRUE(bytes.startsWith("ehlo localhost\r\n"));
        EXPECT_TRUE(bytes.endsWith("quit\r\n"));
    }
    EXPECT_EQ(VSendEmailList::queued(), 0);
    EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join(" | ").toStdString();
}

// Another program holds the settings file when the desk starts its mail: the
// alerts of the hold wait for the settings instead of being dropped, and go
// out once the desk has read them.
TEST_F(SendEmailList, AlertsOfAHoldAtTheStartGoOutOnceTheSettingsAreRead)
{
    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
    setEmail(server.port());
    HeldSettings hold;
    ASSERT_TRUE(hold.held()) << hold.output().toStdString();
    // As the desk starts it after the login.
    VSettingsReread::readNow(VSendEmailList::instance(), [] { return VSendEmailList::start(); });
    EXPECT_FALSE(VSendEmailList::isRunning());
    for (const char* title : {"first", "second", "third"})
        VSendEmailList::addEmail({title, QStringLiteral("content of %1").arg(title)});
    EXPECT_EQ(VSendEmailList::queued(), 3);

    ASSERT_TRUE(hold.release()) << "the end of the hold was not seen";
    EXPECT_TRUE(VSendEmailList::isRunning());
    ASSERT_TRUE(eventually([&] { return subjects(server).size() == 3; })) << subjects(server).join(",").toStdString();
    EXPECT_EQ(subjects(server), (QStringList{"first", "second", "third"}));
}

TEST_F(SendEmailList, AFailedSendIsTriedAgainAfterAPause)
{
    // The first connection is refused a greeting; the next ones are served.
    std::atomic<int> sessions{0};
    ScriptedSmtpServer server([&](ScriptedSmtpServer::Peer& peer) {
        if (sessions++ == 0)
            peer.send("554 busy\r\n");
        else
            oneLineDialogue(peer);
    });
    setEmail(server.port());
    VSendEmailList::setRetryDelay(300);
    LogTail log;
    VSendEmailList::start();
    QElapsedTimer clock;
    clock.start();
    VSendEmailList::addEmail({"retried", "风控编号：1 <br/> 等级：2"});
    VSendEmailList::addEmail({"next", "风控编号：2"});
    ASSERT_TRUE(eventually([&] { return subjects(server).size() == 2; })) << log.texts().join(" | ").toStdString();
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(subjects(server), (QStringList{"retried", "next"}));
    EXPECT_EQ(server.connections(), 3);
    EXPECT_EQ(log.texts(), (QStringList{"email return data = 554 busy", "连接到邮件服务器出错",
                                        "邮件发送失败;标题：retried，内容：风控编号：1 <br/> 等级：2"}));
}

// A server that never takes a mail: each mail is tried a bounded number of
// times, given up with a line, and the view is told once.
TEST_F(SendEmailList, AMailThatKeepsFailingIsGivenUpAndToldOnce)
{
    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { peer.send("554 busy\r\n"); });
    setEmail(server.port());
    VSendEmailList::setRetryDelay(50);
    std::atomic<int> told{0};
    QString text;
    const QMetaObject::Connection connection = QObject::connect(
        VSendEmailList::instance(), &VSendEmailList::keepsFailing, VSendEmailList::instance(),
        [&](const QString& said) {
            text = said;
            ++told;
        },
        Qt::DirectConnection);
    LogTail log;
    VSendEmailList::start();
    VSendEmailList::addEmail({"first", "x"});
    VSendEmailList::addEmail({"second", "y"});
    const auto givenUp = [&] { return log.texts().filter("已放弃").size(); };
    ASSERT_TRUE(eventually([&] { return givenUp() == 2; })) << log.texts().join(" | ").toStdString();
    VSendEmailList::stop();
    QObject::disconnect(connection);
    EXPECT_EQ(server.connections(), 2 * VSendEmailList::kMaxAttempts);
    EXPECT_EQ(log.texts().filter("邮件发送失败;标题：first").size(), VSendEmailList::kMaxAttempts);
    EXPECT_EQ(log.texts().filter("已放弃"),
              (QStringList{"邮件发送3次均失败,已放弃;标题：first", "邮件发送3次均失败,已放弃;标题：second"}));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(text, "风控消息邮件发送多次失败,邮件未能送出,请检查邮件设置");
    EXPECT_TRUE(log.texts().filter("未发送").isEmpty()) << "nothing was left at the stop";
}

// A burst the server cannot take: the queue keeps the newest mails, the first
// drop is logged, and the stop says how many stay unsent and how many went.
TEST_F(SendEmailList, AFullQueueDropsTheOldestWithACount)
{
    VSendEmailList::setMaxQueued(3);
    LogTail log;
    for (int n = 1; n <= 5; ++n)
        VSendEmailList::addEmail({QStringLiteral("m%1").arg(n), "x"});
    EXPECT_EQ(VSendEmailList::queued(), 3);
    EXPECT_EQ(VSendEmailList::dropped(), 2);
    EXPECT_EQ(log.texts(), (QStringList{"邮件队列已满(3封),丢弃最早的邮件,共已丢弃1封;标题：m1"}))
        << log.texts().join(" | ").toStdString();

    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
    setEmail(server.port());
    VSendEmailList::start();
    ASSERT_TRUE(eventually([&] { return subjects(server).size() == 3; }));
    EXPECT_EQ(subjects(server), (QStringList{"m3", "m4", "m5"}));
    VSendEmailList::stop();
    EXPECT_EQ(log.texts().last(), "邮件系统退出,邮件队列满时共丢弃2封邮件");
    EXPECT_EQ(VSendEmailList::dropped(), 0);
}

namespace {
std::atomic<qint64> g_now{0};
qint64 testClock()
{
    return g_now;
}
} // namespace

// A risk message every 2 ms for a minute against a full queue: the first drop
// with its title, then one line with the count per interval, then the total.
TEST_F(SendEmailList, AFullQueueUnderAFloodLogsTheFirstDropThenACountPerInterval)
{
    g_now = 1'000'000;
    VSendEmailList::setClock(testClock);
    VSendEmailList::setMaxQueued(3);
    for (int n = 0; n < 3; ++n)
        VSendEmailList::addEmail({QStringLiteral("held %1").arg(n), "x"});
    LogTail log;
    const int flood = 30000;
    const int perLine = static_cast<int>(VSendEmailList::kDropLineMs / 2);
    for (int n = 0; n < flood; ++n) {
        VSendEmailList::addEmail({QStringLiteral("m%1").arg(n), "x"});
        g_now += 2;
    }
    QStringList expected{"邮件队列已满(3封),丢弃最早的邮件,共已丢弃1封;标题：held 0"};
    for (int line = 1; line * perLine < flood; ++line)
        expected << QStringLiteral("邮件队列已满(3封),又丢弃%1封邮件,共已丢弃%2封").arg(perLine).arg(line * perLine + 1);
    const auto shown = [](const QStringList& lines) { return lines.mid(0, 4).join(" | ").toStdString(); };
    ASSERT_EQ(log.texts().size(), expected.size()) << shown(log.texts());
    EXPECT_EQ(log.texts(), expected) << shown(log.texts());
    EXPECT_EQ(VSendEmailList::dropped(), flood);

    VSendEmailList::stop();
    expected << QStringLiteral("邮件系统退出,邮件队列满时共丢弃%1封邮件").arg(flood);
    EXPECT_EQ(log.texts(), expected) << log.texts().join(" | ").toStdString();

    // The newest mails still go out, and leave no queue to the next test.
    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
    setEmail(server.port());
    VSendEmailList::start();
    ASSERT_TRUE(eventually([&] { return subjects(server).size() == 3; }));
    EXPECT_EQ(subjects(server), (QStringList{QStringLiteral("m%1").arg(flood - 3), QStringLiteral("m%1").arg(flood - 2),
                                             QStringLiteral("m%1").arg(flood - 1)}));
}

TEST_F(SendEmailList, MailsFromSeveralThreadsAllGoOutOnce)
{
    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
    setEmail(server.port());
    VSendEmailList::start();
    std::vector<std::thread> producers;
    QStringList expected;
    for (int t = 0; t < 4; ++t) {
        for (int n = 0; n < 3; ++n)
            expected << QStringLiteral("t%1-%2").arg(t).arg(n);
        producers.emplace_back([t] {
            for (int n = 0; n < 3; ++n)
                VSendEmailList::addEmail({QStringLiteral("t%1-%2").arg(t).arg(n), "x"});
        });
    }
    for (std::thread& producer : producers)
        producer.join();
    ASSERT_TRUE(eventually([&] { return subjects(server).size() == 12; }));
    QStringList got = subjects(server);
    got.sort();
    EXPECT_EQ(got, expected);
}

// The whole way from the settings to a real server, with every log switch on.
TEST_F(SendEmailList, PasswordNeverReachesTheLog)
{
    SmtpServerOptions options;
    options.password = "Pw-9f3a7c!q";
    SmtpTestServer server(options);
    ASSERT_NE(server.port(), 0);
    setEmail(server.port(), options.user, "ops@example.com;risk@example.com");
    ASSERT_TRUE(VSettingsSecret::write("Email", options.password));
    MLogMgr::instance()->setDebug(true);
    LogTail log;
    VSendEmailList::start();
    VSendEmailList::addEmail({"收到账号（8001）的风控消息", "风控编号：3"});
    ASSERT_EQ(server.waitForMessages(1).size(), 1) << log.texts().join(" | ").toStdString();
    // A failing login too: its reply lines are logged.
    VSendEmailList::stop();
    ASSERT_TRUE(VSettingsSecret::write("Email", options.password + "x"));
    VSendEmailList::start();
    VSendEmailList::addEmail({"second", "x"});
    ASSERT_TRUE(eventually([&] { return log.texts().size() >= 4; })) << log.texts().join(" | ").toStdString();
    VSendEmailList::stop();
    MLogMgr::instance()->setDebug(false);

    const QByteArray written = log.bytes();
    for (const QString& secret : {options.password, options.password + "x"}) {
        for (const QByteArray& form : {secret.toUtf8(), toGbk(secret), MEmail::toBase64(secret).toLatin1(),
                                       secret.toUtf8().toBase64()})
            EXPECT_FALSE(written.contains(form)) << form.toStdString();
    }
    EXPECT_TRUE(log.texts().contains("用户登录到邮件服务器出错"));
}
