// Run against a secret store that takes every call and never answers
// (with-silent-secret-store.sh): the password pages open without waiting for
// it, and leave its entry alone.
#include "OPEmail.h"
#include "OPMarket.h"
#include "OptionsFixture.h"
#include "VSecretStore.h"
#include "WidgetTestEnv.h"

#include <QElapsedTimer>
#include <QLineEdit>

#include <memory>

namespace {

class OPEmailOPMarketSilentStore : public OptionsFixture
{
};

} // namespace

TEST_F(OPEmailOPMarketSilentStore, OpenWithoutWaitingForTheStore)
{
    // The common wait, far beyond what opening a page may take.
    VSecretStore::setTimeout(20000);
    struct Case
    {
        const char* group;
        std::function<std::unique_ptr<IOptionPanel>()> make;
    };
    const Case cases[] = {
        {"Email", [] { return std::make_unique<OPEmail>(); }},
        {"Market", [] { return std::make_unique<OPMarket>(); }},
    };
    for (const Case& c : cases) {
        auto page = c.make();
        QElapsedTimer opening;
        opening.start();
        ASSERT_TRUE(page->loadOption());
        EXPECT_LT(opening.elapsed(), 5000) << c.group;
        EXPECT_EQ(page->findChild<QLineEdit*>("edPassword")->text(), "") << c.group;
        // Untouched, the password is not written: the store keeps its entry.
        EXPECT_TRUE(page->saveOption()) << c.group;
        EXPECT_TRUE(m_boxes.texts.isEmpty()) << c.group;
        EXPECT_EQ(setting(c.group, "Password"), "") << c.group;
    }
}
