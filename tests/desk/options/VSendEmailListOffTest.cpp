// Without usable mail settings, or without a secret store to hold the mail
// password, the mail system never starts. Runs without a secret store.
#include "../DeskTestApp.h"
#include "MailQueueFixture.h"

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {
using SendEmailListOff = MailQueueFixture;
}

TEST_F(SendEmailListOff, IncompleteSettingsStartNoThreadAndOpenNoConnection)
{
    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
    // Stopping before any start leaves nothing running.
    VSendEmailList::stop();
    EXPECT_FALSE(VSendEmailList::isRunning());

    struct Case
    {
        const char* name;
        std::function<void()> change;
        QStringList errors;
    } cases[] = {
        {"Host missing", [this] { deleteRow("Host"); }, {}},
        {"Port missing", [this] { deleteRow("Port"); }, {}},
        {"SendUser missing", [this] { deleteRow("SendUser"); }, {}},
        {"RecvUser missing", [this] { deleteRow("RecvUser"); }, {}},
        {"Host empty", [this] { setRows({{"Host", ""}}); }, {}},
        {"Port 0", [this] { setRows({{"Port", "0"}}); }, {}},
        {"Port abc", [this] { setRows({{"Port", "abc"}}); }, {}},
        // Everything else is there: only the store is missing.
        {"no secret store", [] {}, {"无法从密钥库读取邮件密码,邮件系统未启动"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setEmail(server.port());
        c.change();
        VSendEmailList::VSendEmailThread thread;
        LogTail log;
        EXPECT_FALSE(thread.loadConfig());
        EXPECT_EQ(log.texts(), c.errors);
        VSendEmailList::start();
        EXPECT_FALSE(VSendEmailList::isRunning());
        // Nothing would ever send it: dropped.
        VSendEmailList::addEmail({"t", "c"});
        EXPECT_EQ(VSendEmailList::queued(), 0);
        VSendEmailList::stop();
        resetSettings();
    }
    QThread::msleep(300);
    EXPECT_EQ(server.connections(), 0);
}
