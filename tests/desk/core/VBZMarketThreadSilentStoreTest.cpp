// The market thread when the secret store does not answer for the password
// of the user's own front.

#include "../DeskTestApp.h"
#include "MarketThreadFixture.h"
#include "VSecretStore.h"

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

TEST_F(MarketThreadFixture, AMarketPasswordTheStoreKeepsBackIsNeverSentEmpty)
{
    // A short store timeout, so that a store that gives no answer becomes a failed read quickly.
    VSecretStore::setTimeout(500);
    CTestMarketFront front;
    front.SetCredentials("9999", "md01", "md-secret");
    {
        // The group gets an address, broker and user but no password row, so the thread has to ask
        // the secret store for the password.
        VLocalDb db("../config");
        ASSERT_TRUE(db.open());
        db.setValue("Market", "Host", "127.0.0.1");
        db.setValue("Market", "Port", QString::number(front.Port()));
        db.setValue("Market", "Broker", "9999");
        db.setValue("Market", "User", "md01");
        db.close();
    }
    LogTail log;
    VBZMarketThread& thread = makeThread();
    thread.doBZTdInstrumentJsonData(instrumentAnswer(instrumentJson({"IF2506"})));
    thread.start();
    // Stops at the first login to reach the front, so a login sent with an empty password would be
    // caught below.
    ASSERT_TRUE(until([&] { return thread.isFinished() || !front.Logins().empty(); }));

    EXPECT_TRUE(front.Logins().empty()) << "logged in with password '" << front.Logins().front().password << "'";
    EXPECT_EQ(front.Accepted(), 0);
    // The last status must say the password could not be read from the store.
    EXPECT_EQ(texts().last(), "1 无法从密钥库读取行情密码");
    EXPECT_TRUE(log.texts().contains("无法从密钥库读取行情密码"));
}
