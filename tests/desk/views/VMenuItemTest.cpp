#include "WidgetTestEnv.h"

#include "LongestStall.h"
#include "SettingsFixture.h"
#include "SqliteLockHolder.h"
#include "VConfig.h"
#include "VLocalDb.h"
#include "VMenuItem.h"

#include <QCheckBox>
#include <QSignalSpy>

#include <functional>
#include <iostream>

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

// A choice the user makes while another program holds the settings file
// takes effect at once and is stored once writes get through again; what the
// program sets the box to meanwhile (it stands for the file's value) is not.
TEST_F(MenuItem, TheUsersChoiceDuringAHoldIsStoredOnceTheFileIsFree)
{
    struct Case
    {
        const char* what;
        const char* before;                   // stored, and what the item shows
        std::function<void(VMenuItem&)> act;  // during the hold
        bool panelHidden;                     // choiceChang's argument
        const char* after;                    // stored once the hold ended
    };
    const auto click = [](VMenuItem& item) { item.findChild<QCheckBox*>("cb_choice")->click(); };
    const auto show = [](VMenuItem& item) { item.setChecked(false); };
    const Case cases[] = {
        {"the user hides the panel", "0", click, true, "1"},
        {"the user shows the panel", "1", click, false, "0"},
        {"the program shows it", "1", show, false, "1"},
    };
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const auto use = db.session();
            ASSERT_TRUE(db.storeValue("UserMenu", "ShowMsg", c.before));
        }
        VMenuItem item;
        item.setKey("ShowMsg");
        item.setChecked(QString(c.before) == "1");
        QSignalSpy writesEnded(&db, &VSQLConfig::writesBusyEnded);
        QSignalSpy chosen(&item, &VMenuItem::choiceChang);
        SqliteLockHolder holder("../config/localdb.db");
        ASSERT_TRUE(holder.held()) << holder.output().toStdString();
        // As the start-up check leaves it: statements wait only briefly.
        db.markBusy("localdb.db");
        c.act(item);
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.front().at(0).toBool(), c.panelHidden) << "the panel follows at once";
        holder.release();
        ASSERT_TRUE(writesEnded.wait(60000)) << "the end of the hold was not seen";
        EXPECT_EQ(stored("ShowMsg").toStdString(), c.after);
    }
}

// Another program takes the file while the desk runs, and the user then sets
// a switch: the first write into the hold keeps the desk answering. The hold
// is then known as one found at the start is, and the choice is stored once
// the file is free.
TEST_F(MenuItem, TheFirstWriteIntoAHoldBegunMidRunKeepsTheDeskAnswering)
{
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    for (const SqliteLockHolder::Kind& c : SqliteLockHolder::kKinds) {
        SCOPED_TRACE(c.what);
        // The accessor is up and has read the file before the hold begins.
        {
            const auto use = db.session();
            ASSERT_TRUE(use && db.storeValue("UserMenu", "ShowMsg", "0"));
        }
        ASSERT_FALSE(db.writesBusy());
        VMenuItem item;
        item.setKey("ShowMsg");
        item.setChecked(false);
        QSignalSpy writesEnded(&db, &VSQLConfig::writesBusyEnded);
        SqliteLockHolder holder("../config/localdb.db", c.hold);
        ASSERT_TRUE(holder.held()) << holder.output().toStdString();

        LongestStall stall;
        stall.restart();
        item.findChild<QCheckBox*>("cb_choice")->click();
        const qint64 stalled = stall.ms();
        std::cout << c.what << ": the GUI thread answered nothing for " << stalled << " ms\n";
        EXPECT_LT(stalled, 2000);
        EXPECT_TRUE(db.writesBusy()) << "the hold was not taken as one";
        EXPECT_EQ(db.knownBusy(), c.readsHeld);

        holder.release();
        ASSERT_TRUE(writesEnded.wait(60000)) << "the end of the hold was not seen";
        EXPECT_FALSE(db.writesBusy());
        EXPECT_FALSE(db.knownBusy());
        EXPECT_EQ(stored("ShowMsg").toStdString(), "1") << "the choice was not stored after the hold";
    }
}
