/*
 * Tests the auto-lock page: a checkbox stored as AutoLock and a minutes edit stored as
 * AutoLockTime, both in group System. loaded() seeds both rows, builds and loads the page, and
 * keeps the two widgets in fields for the test body. savedOver() writes markers before saving, so
 * any row the save leaves alone still reads "marker". The first test traces when the save writes
 * and how the edit follows the box; the second checks what the minutes edit accepts.
 */
#include "OPSystem.h"

#include "OptionsFixture.h"
#include "VEdit.h"
#include "WidgetTestEnv.h"

#include <QCheckBox>
#include <QTest>
#include <QValidator>

#include <memory>

namespace {

class OPSystemPage : public OptionsFixture
{
protected:
    std::unique_ptr<OPSystem> loaded(const char* autoLock, const char* minutes)
    {
        setSetting("System", "AutoLock", autoLock);
        setSetting("System", "AutoLockTime", minutes);
        auto page = std::make_unique<OPSystem>();
        EXPECT_TRUE(page->loadOption());
        // box and minutesEdit are replaced on each call, so they only ever point into the newest
        // page.
        box = page->findChild<QCheckBox*>("chbAutoLock");
        minutesEdit = page->findChild<VEdit*>("edAutoLock");
        return page;
    }

    // What is stored after the save: the page's writes show over a marker
    // put behind its back.
    QStringList savedOver(OPSystem& page)
    {
        // The markers are written after loading, so afterwards they show exactly which rows the
        // save wrote.
        setSetting("System", "AutoLock", "marker");
        setSetting("System", "AutoLockTime", "marker");
        EXPECT_TRUE(page.saveOption());
        return {setting("System", "AutoLock").toString(), setting("System", "AutoLockTime").toString()};
    }

    QCheckBox* box = nullptr;
    VEdit* minutesEdit = nullptr;
};

} // namespace

TEST_F(OPSystemPage, WritesOnlyOnceTheCheckBoxChanged)
{
    struct Case
    {
        const char* what;
        const char* autoLock;
        const char* minutes;
        bool shownChecked;
        std::function<void(QCheckBox*, VEdit*)> edit;
        QStringList stored;
    };
    const QStringList untouched = {"marker", "marker"};
    // Traced cases: a box checked at load saves both rows even when untouched; unchecked and
    // untouched writes nothing; a changed box writes both rows, with the minutes as shown, so
    // turning it off keeps "15"; 0 minutes is stored as "0".
    const Case cases[] = {
        {"on, no change: loading counts as a change", "1", "15", true, nullptr, {"1", "15"}},
        {"off, no change", "0", "15", false, nullptr, untouched},
        {"off, then on with 30", "0", "15", false,
         [](QCheckBox* b, VEdit* e) {
             b->setChecked(true);
             e->clear();
             QTest::keyClicks(e, "30");
         },
         {"1", "30"}},
        {"on, then off", "1", "15", true, [](QCheckBox* b, VEdit*) { b->setChecked(false); }, {"0", "15"}},
        {"on with 0 minutes", "1", "0", true, nullptr, {"1", "0"}},
        {"missing rows, then on", nullptr, nullptr, false,
         [](QCheckBox* b, VEdit* e) {
             b->setChecked(true);
             QTest::keyClicks(e, "5");
         },
         {"1", "5"}},
    };
    for (const Case& c : cases) {
        auto page = loaded(c.autoLock, c.minutes);
        EXPECT_EQ(box->isChecked(), c.shownChecked) << c.what;
        // The minutes edit is enabled only while the box is checked.
        EXPECT_EQ(minutesEdit->isEnabled(), c.shownChecked) << c.what;
        EXPECT_EQ(minutesEdit->text(), c.minutes ? c.minutes : "") << c.what;
        if (c.edit) {
            c.edit(box, minutesEdit);
            EXPECT_EQ(minutesEdit->isEnabled(), box->isChecked()) << c.what;
        }
        if (c.autoLock == nullptr) {
            // Missing rows are added by the save, not dropped.
            sql("delete from cfgsystem where groupname='System'");
            EXPECT_TRUE(page->saveOption()) << c.what;
            EXPECT_EQ(QStringList({setting("System", "AutoLock").toString(), setting("System", "AutoLockTime").toString()}),
                      c.stored) << c.what;
            continue;
        }
        EXPECT_EQ(savedOver(*page), c.stored) << c.what;
    }
}

TEST_F(OPSystemPage, MinutesTakeDigitsOnlyUpTo1024)
{
    auto page = loaded("1", "");
    EXPECT_EQ(minutesEdit->caption(), "分钟");
    // Every key that is not a digit is dropped: "1a-2 b+3." leaves "123".
    QTest::keyClicks(minutesEdit, "1a-2 b+3.");
    EXPECT_EQ(minutesEdit->text(), "123");

    const QValidator* validator = minutesEdit->validator();
    ASSERT_NE(validator, nullptr);
    struct Case
    {
        QString text;
        QValidator::State state;
    };
    // The limit is on length: 1024 nines are accepted and 1025 refused. A minus sign and
    // full-width digits are refused too.
    const Case cases[] = {
        {QString(1024, '9'), QValidator::Acceptable},
        {QString(1025, '9'), QValidator::Invalid},
        {"-1", QValidator::Invalid},
        {"１２", QValidator::Invalid},
    };
    for (Case c : cases) {
        // validate takes the position by reference, so it needs a variable; the trace prints only
        // the text's length.
        int pos = 0;
        EXPECT_EQ(validator->validate(c.text, pos), c.state) << c.text.size();
    }
}
