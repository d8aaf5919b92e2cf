// Risk messages of the servers as alert mails: the exact subject and HTML
// content through the real mail queue to an SMTP server of the test's own.

#include "../DeskTestApp.h"
#include "FieldCopy.h"
#include "MailQueueFixture.h"
#include "VBZRiskRsp.h"

#include <thread>

using namespace kuno::risk;

// Registers the shared test environment once for the whole binary; the pointer is kept only so the
// registration runs during static initialization.
static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

class RiskMail : public MailQueueFixture
{
protected:
    void SetUp() override
    {
        MailQueueFixture::SetUp();
        // Runs after the fixture's own setup, so the mail settings exist before the secret is
        // stored; a failed write ends the test before any mail is tried.
        ASSERT_TRUE(VSettingsSecret::write("Email", "pw-123"));
    }
};

TEST_F(RiskMail, EachServerRiskMessageIsMailedWithItsTextsEscaped)
{
    ScriptedSmtpServer server([](ScriptedSmtpServer::Peer& peer) { oneLineDialogue(peer); });
    setEmail(server.port());
    VBZRiskRsp rsp;
    // Only the account is set here, so the record keeps the ID it was built with; the count of one
    // queued mail below expects it to send nothing.
    RiskInfo silent;
    silent.AccountID = "8001";
    RiskInfo risk;
    risk.ID = 7;
    risk.Level = 2;
    risk.AccountID = "8001";
    risk.Item = gbkBytes("风险度 <b>");
    risk.Details = gbkBytes("保证金 %1 & 100%");
    // Both callbacks run on a worker thread, as the link library calls them, and the join makes
    // the queue count reflect both before it is checked.
    std::thread([&] {
        rsp.onSubscribeRiskInfo(silent, {0, "ok"}, 0);
        rsp.onSubscribeRiskInfo(risk, {0, "ok"}, 0);
    }).join();
    EXPECT_EQ(VSendEmailList::queued(), 1) << "a message with ID 0 is not mailed";

    // Nothing goes out until start(), so the queued count above is read while the mail still sits
    // in the queue.
    VSendEmailList::start();
    ASSERT_TRUE(eventually([&] { return subjects(server).size() == 1; }));
    EXPECT_EQ(subjects(server), QStringList{"收到账号（8001）的风控消息"});
    const QString mail = QString::fromUtf8(server.receivedAll());
    // The item and details show < > and & as entities while %1 and % pass through unchanged, so
    // the texts are escaped but never used as a format.
    EXPECT_TRUE(mail.contains("<p>风控编号：7 <br/> 等级：2 <br/> 条目：风险度 &lt;b&gt; <br/> "
                              "详细信息：保证金 %1 &amp; 100%</p>"))
        << mail.toStdString();
}

} // namespace
