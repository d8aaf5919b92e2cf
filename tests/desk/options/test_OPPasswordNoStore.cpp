// Run with a session bus address that leads nowhere: no secret store answers.
#include "OPEmail.h"
#include "OPMarket.h"
#include "OptionsFixture.h"
#include "WidgetTestEnv.h"

#include <QLineEdit>

#include <memory>

namespace {

// Adds nothing to OptionsFixture; m_boxes, setting and databaseBytes come from there.
class OPEmailOPMarketNoStore : public OptionsFixture
{
};

} // namespace

TEST_F(OPEmailOPMarketNoStore, WarnAndKeepThePasswordOutOfTheTable)
{
    struct Case
    {
        const char* group;
        // Both pages are driven through IOptionPanel, so one loop covers both.
        std::function<std::unique_ptr<IOptionPanel>()> make;
    };
    const Case cases[] = {
        {"Email", [] { return std::make_unique<OPEmail>(); }},
        {"Market", [] { return std::make_unique<OPMarket>(); }},
    };
    for (const Case& c : cases) {
        m_boxes.texts.clear();
        auto page = c.make();
        ASSERT_TRUE(page->loadOption());
        auto* password = page->findChild<QLineEdit*>("edPassword");
        auto* host = page->findChild<QLineEdit*>("edHost");
        EXPECT_EQ(password->text(), "") << c.group;

        // Nothing typed: nothing to store, nothing to warn about.
        EXPECT_TRUE(page->saveOption()) << c.group;
        EXPECT_TRUE(m_boxes.texts.isEmpty()) << c.group;

        password->setText("typed-secret-4411");
        host->setText("host.example");
        EXPECT_TRUE(page->saveOption()) << c.group;
        // With no secret store answering, the save still succeeds but shows exactly one warning
        // box.
        EXPECT_EQ(m_boxes.texts, QStringList("系统密钥库不可用，密码未保存")) << c.group;
        EXPECT_EQ(setting(c.group, "Password"), "") << c.group;
        EXPECT_EQ(setting(c.group, "Host"), "host.example") << c.group << ": the other values are stored";
        // The typed password must not appear anywhere in the raw database file, not just under the
        // Password key.
        EXPECT_FALSE(databaseBytes().contains("typed-secret-4411")) << c.group;
    }
}
