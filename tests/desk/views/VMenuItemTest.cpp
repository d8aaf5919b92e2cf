#include "WidgetTestEnv.h"

#include "SettingsFixture.h"
#include "VConfig.h"
#include "VLocalDb.h"
#include "VMenuItem.h"

#include <QCheckBox>
#include <QSignalSpy>

#include <functional>

namespace {

class MenuItem : public SettingsFixture
{
protected:
    static QString stored(const QString& key)
    {
        return g_pConfig->m_pLocalDb->getValues("UserMenu", {key}).value(0).toString();
    }
};

} // namespace

TEST_F(MenuItem, EachChangeOfTheBoxSignalsAndStoresTheHiddenFlag)
{
    struct Case
    {
        const char* what;
        bool startHidden;                     // the flag the item is set up with
        std::function<void(VMenuItem&)> act;  // then this
        QVariantList signalled;               // choiceChang's arguments
        const char* value;                    // stored under the key
    };
    const auto hide = [](VMenuItem& item) { item.setChecked(true); };
    const auto show = [](VMenuItem& item) { item.setChecked(false); };
    const auto click = [](VMenuItem& item) { item.findChild<QCheckBox*>("cb_choice")->click(); };
    const Case cases[] = {
        {"shown again", false, show, {}, "seed"},
        {"hidden", false, hide, {true}, "1"},
        {"hidden again", true, hide, {}, "seed"},
        {"shown", true, show, {false}, "0"},
        {"clicked off", false, click, {true}, "1"},
        {"clicked on", true, click, {false}, "0"},
    };
    for (const Case& c : cases) {
        VMenuItem item;
        item.setKey("ShowSett");
        item.setText("结算单");
        item.setChecked(c.startHidden);
        {
            VLocalDb& db = *g_pConfig->m_pLocalDb;
            const auto use = db.session();
            ASSERT_TRUE(db.storeValue("UserMenu", "ShowSett", "seed"));
        }
        QSignalSpy spy(&item, &VMenuItem::choiceChang);
        c.act(item);
        QVariantList signalled;
        for (const QList<QVariant>& call : spy)
            signalled << call.at(0);
        EXPECT_EQ(signalled, c.signalled) << c.what;
        EXPECT_EQ(stored("ShowSett"), c.value) << c.what;
        EXPECT_EQ(item.text(), "结算单");
    }
    // Only the item's own key is written.
    EXPECT_EQ(stored("ShowAccount"), "0");
}
