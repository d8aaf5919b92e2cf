// Shut-down with mails waiting, against a server that answers slowly. Also
// run under AddressSanitizer and ThreadSanitizer.
#include "../DeskTestApp.h"
#include "MailQueueFixture.h"

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {
using SendEmailListStop = MailQueueFixture;
}

TEST_F(SendEmailListStop, StopCutsTheMailInHandShortAndLeavesTheBacklogUnsent)
{
    // Each answer comes just within the wait time, so one mail would take
    // many wait times.
    const int wait = 1000;
    ScriptedSmtpServer server(
        [&](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer, {}, wait * 6 / 10); });
    setEmail(server.port());
    ASSERT_TRUE(VSettingsSecret::write("Email", "pw-123"));
    VSendEmailList::setTimeout(wait);
    for (const char* title : {"in hand", "backlog 1", "backlog 2"})
        VSendEmailList::addEmail({title, "x"});
    LogTail log;
    VSendEmailList::start();
    ASSERT_TRUE(eventually([&] { return server.connections() == 1; }));

    VSendEmailList::stop();
    EXPECT_FALSE(VSendEmailList::isRunning());
    EXPECT_EQ(VSendEmailList::queued(), 2);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(server.receivedAll().contains("DATA")) << "the mail in hand was not cut short";
    const QStringList errors = log.texts();
    ASSERT_FALSE(errors.isEmpty());
    ASSERT_GE(errors.size(), 2);
    // Cut short, the mail in hand is not tried again, and is counted with the backlog.
    EXPECT_EQ(errors[errors.size() - 2], "邮件发送失败;标题：in hand，内容：x");
    EXPECT_EQ(errors.last(), "邮件系统退出,3封邮件未发送");

    // The queue outlives the thread: a later mail still queues.
    VSendEmailList::addEmail({"after", "x"});
    EXPECT_EQ(VSendEmailList::queued(), 3);
}
