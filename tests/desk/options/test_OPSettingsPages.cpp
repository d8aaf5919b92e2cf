/*
 * Tests the option pages that keep their settings in the cfgsystem table of the local database:
 * log switches, the risk-reminder policy, the market and mail text fields, and the passwords. A
 * test seeds rows with setSetting or sql, builds a page through loaded(), which also runs
 * loadOption, changes widgets, calls saveOption and reads rows back with setting(); m_boxes.texts
 * collects every message box the pages raise. Some tests spoil or lock the database file, then
 * check the unread notice on each page and that only the items the user changed are stored.
 * Passwords are checked in the secret store through storedSecret.
 */
#include "LogTail.h"
#include "MFunctions.h"
#include "MLogMgr.h"
#include "OPEmail.h"
#include "OPLog.h"
#include "OPMarket.h"
#include "OPRemind.h"
#include "OptionsFixture.h"
#include "QStringPrinter.h"
#include "SqliteLockHolder.h"
#include "VCommonOption.h"
#include "VConfig.h"
#include "VSecretStore.h"
#include "WidgetTestEnv.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <memory>
#include <vector>

namespace {

class SettingsPages : public OptionsFixture
{
protected:
    template <class Page>
    std::unique_ptr<Page> loaded()
    {
        // The load result is checked with EXPECT, not ASSERT, so a failing load is recorded and
        // the caller still gets a page to inspect.
        auto page = std::make_unique<Page>();
        EXPECT_TRUE(page->loadOption());
        return page;
    }

    template <class Widget = QLineEdit>
    static Widget* field(QWidget* page, const char* name)
    {
        // A missing name fails the test, with that name in the message, and returns null.
        auto* w = page->findChild<Widget*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The notices on the page that its settings could not be read.
    static QStringList unreadNotices(QWidget* page)
    {
        QStringList texts;
        // Counts only labels visible within the page whose text holds the part both notices share;
        // a hidden notice does not count, and a notice shown twice counts twice.
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page) && label->text().contains("本页设置未能读取"))
                texts << label->text();
        return texts;
    }
    // kHeld is the notice for a file another program holds; kUnreadable is the one for a file that
    // cannot be opened.
    static constexpr const char* kHeld = "设置文件被其他程序占用,本页设置未能读取;确定时只保存本页改动的项";
    static constexpr const char* kUnreadable = "设置文件无法读取,本页设置未能读取;确定时只保存本页改动的项";

    static QString storedSecret(const QString& key)
    {
        QString value;
        return VSecretStore::readSecret("Tollen settings", key, &value) == VSecretStore::Answer::Found ? value
                                                                                                   : QString("<none>");
    }
};

class OPLogPage : public SettingsPages {};
class OPRemindPage : public SettingsPages {};
class OPMarketOPEmail : public SettingsPages {};
class OPEmailOPLogOPMarketOPRemind : public SettingsPages {};
class OPEmailOPMarketPasswords : public SettingsPages {};

} // namespace

TEST_F(OPLogPage, SwitchReadsAsItsTextCountsAndSavesOneOrZero)
{
    struct Case
    {
        const char* stored;  // null: no row
        bool checked;
    };
    // Traced rule: "1" and "yes" check the box; "0", "false" in any case, empty text and a missing
    // row leave it clear.
    const Case cases[] = {{"1", true},  {"0", false},   {"false", false}, {"FALSE", false},
                          {"", false},  {"yes", true},  {nullptr, false}};
    for (const Case& c : cases) {
        const std::string what = c.stored ? c.stored : "<no row>";
        setSetting("Log", "debug", c.stored);
        setSetting("Log", "info", "0");
        setSetting("Log", "error", "1");
        auto page = loaded<OPLog>();
        EXPECT_EQ(field<QCheckBox>(page.get(), "ck_debug")->isChecked(), c.checked) << what;
        EXPECT_FALSE(field<QCheckBox>(page.get(), "ck_info")->isChecked()) << what;
        EXPECT_TRUE(field<QCheckBox>(page.get(), "ck_error")->isChecked()) << what;
        ASSERT_TRUE(page->saveOption()) << what;
        // A missing row is stored too, instead of being dropped silently.
        EXPECT_EQ(setting("Log", "debug"), c.checked ? "1" : "0") << what;
        EXPECT_EQ(setting("Log", "info"), "0") << what;
        EXPECT_EQ(setting("Log", "error"), "1") << what;
    }
    // No case raises a message box.
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

TEST_F(OPRemindPage, ShowsTheStoredPolicyAndSavesTheCheckedOne)
{
    struct Case
    {
        const char* stored;  // null: no row
        const char* shown;
        const char* saved;
    };
    // Values 0 to 5 each select one policy; anything else, text or a missing row shows and saves
    // the first choice, "0".
    const Case cases[] = {
        {"3", "仅语音播报", "3"},
        {"5", "关闭提醒", "5"},
        {"0", "悬浮球 + 语音播报", "0"},
        // Outside 0 to 5 the fresh page's first choice stays.
        {"7", "悬浮球 + 语音播报", "0"},
        {"-1", "悬浮球 + 语音播报", "0"},
        {"abc", "悬浮球 + 语音播报", "0"},
        {nullptr, "悬浮球 + 语音播报", "0"},
    };
    for (const Case& c : cases) {
        const std::string what = c.stored ? c.stored : "<no row>";
        setSetting("RiskRemind", "Type", c.stored);
        auto page = loaded<OPRemind>();
        if (c.stored == nullptr)
            EXPECT_EQ(setting("RiskRemind", "Type"), "") << "the load leaves an empty row behind";
        QStringList checked;
        // The checked texts must equal a one-item list, so exactly one radio button may be
        // checked.
        for (QRadioButton* b : page->findChildren<QRadioButton*>())
            if (b->isChecked())
                checked.append(b->text());
        EXPECT_EQ(checked, QStringList(c.shown)) << what;
        ASSERT_TRUE(page->saveOption());
        EXPECT_EQ(setting("RiskRemind", "Type"), c.saved) << what;
    }
}

TEST_F(OPMarketOPEmail, TextPagesStoreWhatWasTypedEvenWhereRowsWereMissing)
{
    struct Case
    {
        const char* group;
        std::function<std::unique_ptr<IOptionPanel>()> make;
        QList<QPair<const char*, const char*>> fields;  // edit, key
        bool loadCreatesRows;
        QString port;
    };
    const Case cases[] = {
        {"Market", [] { return std::make_unique<OPMarket>(); },
         {{"edHost", "Host"}, {"edPort", "Port"}, {"edBroker", "Broker"}, {"edUser", "User"}}, true, "abc"},
        {"Email", [] { return std::make_unique<OPEmail>(); },
         {{"edHost", "Host"}, {"edPort", "Port"}, {"edSend", "SendUser"}, {"edRecv", "RecvUser"}}, false, "465"},
    };
    for (const Case& c : cases) {
        // The first value keeps its spaces, an apostrophe and a %1, so the save must neither trim
        // them nor read them as SQL or format text. The port is "abc" for Market, which accepts
        // any text, but "465" for Email, whose port must be a number.
        const QString typed[] = {"  it's %1 ", c.port, "9999", "a@x.cn;b@y.cn"};
        // Deletes the group's rows so the page loads with none of them present.
        sql("delete from cfgsystem where groupname=?", {c.group});
        auto page = c.make();
        ASSERT_TRUE(page->loadOption());
        for (const auto& f : c.fields) {
            EXPECT_EQ(field(page.get(), f.first)->text(), "") << c.group << f.second;
            // Market's load inserts empty rows for its fields and for Password; Email's load
            // leaves them absent, which reads as a null QVariant.
            EXPECT_EQ(setting(c.group, f.second), c.loadCreatesRows ? QVariant("") : QVariant()) << c.group << f.second;
        }
        EXPECT_EQ(setting(c.group, "Password"), c.loadCreatesRows ? QVariant("") : QVariant()) << c.group;
        for (int i = 0; i < c.fields.size(); ++i)
            field(page.get(), c.fields[i].first)->setText(typed[i]);
        ASSERT_TRUE(page->saveOption()) << c.group;
        // Each typed value is stored, including in Email rows that did not exist before the save.
        for (int i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(setting(c.group, c.fields[i].second), typed[i]) << c.group << c.fields[i].second;
    }
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

// A mail port outside 1-65535 would be read as 0 (no mail) or wrap to another port.
TEST_F(OPMarketOPEmail, TheMailPortMustBeOneTo65535)
{
    struct Case { const char* typed; bool saved; };
    // Traced cases: "abc", 0, -5, 65536, 70000 and an overflowing number are refused; "25 " with a
    // trailing space, 1, 65535 and empty text are stored as typed.
    const Case cases[] = {{"abc", false}, {"0", false}, {"-5", false}, {"65536", false}, {"70000", false},
                          {"99999999999", false}, {"25 ", true}, {"1", true}, {"65535", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        setSetting("Email", "Port", "2525");
        setSetting("Email", "Host", "old.example");
        auto page = loaded<OPEmail>();
        field(page.get(), "edHost")->setText("new.example");
        field(page.get(), "edPort")->setText(c.typed);
        // Clears boxes left by earlier steps, so each case sees only its own.
        m_boxes.texts.clear();
        EXPECT_EQ(page->saveOption(), c.saved);
        // A refused port keeps both Port and Host unchanged: nothing on the page is stored.
        EXPECT_EQ(setting("Email", "Port"), c.saved ? QString(c.typed) : QString("2525"));
        EXPECT_EQ(setting("Email", "Host"), c.saved ? "new.example" : "old.example");
        EXPECT_EQ(m_boxes.texts, c.saved ? QStringList() : QStringList("邮件端口须为1-65535之间的数字"));
    }
}

// A recipient list wider than its field shows its first address, not its end.
TEST_F(OPMarketOPEmail, AStoredTextShowsFromItsStart)
{
    const char* recipients = "risk-desk@example.cn;night-desk@example.cn;head-office@example.cn";
    setSetting("Email", "RecvUser", recipients);
    auto page = loaded<OPEmail>();
    EXPECT_EQ(field(page.get(), "edRecv")->text(), recipients);
    // Cursor position 0 is what keeps the start of the long text in view.
    EXPECT_EQ(field(page.get(), "edRecv")->cursorPosition(), 0);
}

// A page that could not read its settings says so on itself and stores only
// what the user changes: unchanged, it writes nothing and OK closes the
// dialog; a change that cannot be stored is refused with a box.
TEST_F(OPEmailOPLogOPMarketOPRemind, AnUnopenableDatabaseShowsUnreadPagesAndRefusesOnlyAChange)
{
    // Every load below still returns true (loaded checks it), but each page shows blanks and
    // defaults.
    spoilDatabase();
    auto email = loaded<OPEmail>();
    auto log = loaded<OPLog>();
    auto market = loaded<OPMarket>();
    auto remind = loaded<OPRemind>();
    EXPECT_EQ(field(email.get(), "edPort")->text(), "");
    EXPECT_FALSE(field<QCheckBox>(log.get(), "ck_info")->isChecked());
    // With nothing read, the remind page falls back to its first choice, as the out-of-range cases
    // above do.
    EXPECT_TRUE(field<QRadioButton>(remind.get(), "radio_btn_float_textvoice")->isChecked());
    EXPECT_TRUE(m_boxes.texts.isEmpty()) << "loading says it on the pages, not in boxes";

    // One change per page, applied only after the unchanged save has been checked.
    const std::pair<IOptionPanel*, std::function<void()>> pages[] = {
        {email.get(), [&] { field(email.get(), "edHost")->setText("mail.example"); }},
        {log.get(), [&] { field<QCheckBox>(log.get(), "ck_info")->setChecked(true); }},
        {market.get(), [&] { field(market.get(), "edUser")->setText("u1"); }},
        {remind.get(), [&] { field<QRadioButton>(remind.get(), "radio_btn_close")->setChecked(true); }},
    };
    for (const auto& [page, change] : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        EXPECT_EQ(unreadNotices(page), QStringList(kUnreadable));
        m_boxes.texts.clear();
        EXPECT_TRUE(page->saveOption()) << "nothing changed, nothing to write";
        EXPECT_TRUE(m_boxes.texts.isEmpty());
        change();
        // Once something has changed, the save fails and raises exactly one box naming the local
        // database.
        EXPECT_FALSE(page->saveOption());
        EXPECT_EQ(m_boxes.texts, QStringList("打开缓存数据(localdb)失败"));
    }
}

// Another program holds the file when the dialog opens and lets go before
// OK: each page showed that its settings could not be read, and OK stores
// the one change the user made on it, not the blanks and defaults it showed.
TEST_F(OPEmailOPLogOPMarketOPRemind, APageThatCouldNotReadStoresOnlyWhatTheUserChanged)
{
    // Rows seeded before the hold; afterwards, each must keep its value except the single row its
    // page changed.
    const QList<std::array<const char*, 3>> kept = {
        {"Email", "Host", "mail.example"}, {"Email", "Port", "465"},     {"Email", "SendUser", "risk@example.cn"},
        {"Email", "RecvUser", "desk@example.cn"}, {"Market", "Host", "md.example"}, {"Market", "Port", "41213"},
        {"Market", "Broker", "9999"},      {"Market", "User", "u1"},     {"Log", "debug", "1"},
        {"Log", "info", "1"},              {"Log", "error", "0"},         {"RiskRemind", "Type", "5"},
    };
    for (const auto& row : kept)
        setSetting(row[0], row[1], row[2]);
    struct Case
    {
        std::function<std::unique_ptr<IOptionPanel>()> make;
        std::function<void(QWidget*)> change;
        const char* group;
        const char* key;
        const char* stored;
    };
    const Case cases[] = {
        {[] { return std::make_unique<OPEmail>(); },
         [](QWidget* p) { field(p, "edRecv")->setText("night@example.cn"); }, "Email", "RecvUser", "night@example.cn"},
        {[] { return std::make_unique<OPMarket>(); }, [](QWidget* p) { field(p, "edBroker")->setText("8888"); },
         "Market", "Broker", "8888"},
        {[] { return std::make_unique<OPLog>(); }, [](QWidget* p) { field<QCheckBox>(p, "ck_error")->setChecked(true); },
         "Log", "error", "1"},
        {[] { return std::make_unique<OPRemind>(); },
         [](QWidget* p) { field<QRadioButton>(p, "radio_btn_voice")->setChecked(true); }, "RiskRemind", "Type", "4"},
    };
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    std::vector<std::unique_ptr<IOptionPanel>> pages;
    {
        // The hold lasts only for this block: it ends at the closing brace, after the loads and
        // before the changes and saves.
        SqliteLockHolder holder(m_dir.filePath("config/localdb.db"));
        ASSERT_TRUE(holder.held()) << holder.output().toStdString();
        // As the start-up check leaves it: statements wait only briefly.
        db.markBusy("localdb.db");
        for (const Case& c : cases) {
            pages.push_back(c.make());
            // Loaded again (the dialog could): still said once.
            for (int load = 0; load < 2; ++load)
                EXPECT_TRUE(pages.back()->loadOption());
            EXPECT_EQ(unreadNotices(pages.back().get()), QStringList(kHeld)) << c.group;
        }
    }
    // The changes come after the hold has ended, so the saves below can write.
    for (size_t i = 0; i < pages.size(); ++i)
        cases[i].change(pages[i].get());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i]->saveOption()) << cases[i].group;
    EXPECT_TRUE(m_boxes.texts.isEmpty()) << m_boxes.texts.join("\n").toStdString();
    // For each seeded row, find the case that changed it, if any; a changed row must hold the new
    // value and every other row its seeded one, which shows that the blanks the pages displayed
    // were never written.
    for (const auto& row : kept) {
        const Case* changed = nullptr;
        for (const Case& c : cases)
            if (QString(c.group) == row[0] && QString(c.key) == row[1])
                changed = &c;
        EXPECT_EQ(setting(row[0], row[1]).toString().toStdString(), changed != nullptr ? changed->stored : row[2])
            << row[0] << "/" << row[1];
    }
    EXPECT_FALSE(db.writesBusy()) << "the writes got through";
}

TEST_F(OPLogPage, AStatementThatFailsStoresNothingOfThePage)
{
    // The trigger aborts any update of the row named "error". Because debug must still read "0"
    // after the failure, the page's earlier write has to be rolled back with the rest.
    sql("create trigger refuse before update on cfgsystem when new.paramname='error' "
        "begin select raise(abort, 'refused by test'); end");
    auto page = loaded<OPLog>();
    field<QCheckBox>(page.get(), "ck_debug")->setChecked(true);
    EXPECT_FALSE(page->saveOption());
    EXPECT_EQ(setting("Log", "debug"), "0") << "written before the failure, then rolled back";
    ASSERT_EQ(m_boxes.texts.size(), 1);
    // The box starts with the save-failed prefix and carries the text the trigger raised.
    EXPECT_TRUE(m_boxes.texts[0].startsWith("保存失败:")) << m_boxes.texts[0].toStdString();
    EXPECT_TRUE(m_boxes.texts[0].contains("refused by test")) << m_boxes.texts[0].toStdString();
}

TEST_F(OPEmailOPLogOPMarketOPRemind, CancelWritesNothingButRowsMadeByTheLoadStay)
{
    // With the Market rows removed, the load recreates them, which changes the file even though
    // Cancel writes nothing.
    sql("delete from cfgsystem where groupname='Market'");
    const QList<IOptionPanel*> panels = {new OPMarket, new OPEmail, new OPLog, new OPRemind};
    // Inside the dialog: type a host, flip every checkbox, choose close, then press Cancel; none
    // of these edits may reach the table.
    m_boxes.onOtherModal = [](QWidget* modal) {
        modal->findChild<QLineEdit*>("edHost")->setText("typed.example");
        for (QCheckBox* box : modal->findChildren<QCheckBox*>())
            box->setChecked(!box->isChecked());
        modal->findChild<QRadioButton*>("radio_btn_close")->setChecked(true);
        modal->findChild<QPushButton*>("btnCancel")->click();
    };
    // The snapshot is taken before the dialog runs, so the difference below is what the load
    // wrote.
    const QByteArray before = databaseBytes();
    EXPECT_EQ(VCommonOption::execOptions(nullptr, "System", panels), 0);
    // Each row keeps the value it had before the dialog; Market Host is the empty row the load
    // created.
    EXPECT_EQ(setting("Market", "Host"), "");
    EXPECT_EQ(setting("Email", "Host"), "");
    EXPECT_EQ(setting("Log", "info"), "1");
    EXPECT_EQ(setting("RiskRemind", "Type"), "1");
    EXPECT_NE(databaseBytes(), before) << "the load created the Market rows";
}

TEST_F(OPEmailOPMarketPasswords, PasswordsLiveInTheSecretStoreAndReadBackMasked)
{
    // Debug logging is switched on so that any password reaching the log would be caught; it is
    // switched off at the end.
    MLogMgr::instance()->setDebug(true);
    const LogTail log;
    struct Case
    {
        const char* group;
        std::function<std::unique_ptr<IOptionPanel>()> make;
        QString password;
    };
    const Case cases[] = {
        {"Email", [] { return std::make_unique<OPEmail>(); }, "mail-Pw-7c1e"},
        {"Market", [] { return std::make_unique<OPMarket>(); }, "market-Pw-52ad"},
    };
    for (const Case& c : cases) {
        auto page = c.make();
        ASSERT_TRUE(page->loadOption());
        // The store starts without an entry, so the password field is empty.
        EXPECT_EQ(field(page.get(), "edPassword")->text(), "") << c.group;
        field(page.get(), "edPassword")->setText(c.password);
        ASSERT_TRUE(page->saveOption()) << c.group;
        // The password is stored under "<group>/Password" in the store; the table row stays empty,
        // and the database file does not contain its bytes.
        EXPECT_EQ(storedSecret(QString(c.group) + "/Password"), c.password) << c.group;
        EXPECT_EQ(setting(c.group, "Password"), "") << c.group;
        EXPECT_FALSE(databaseBytes().contains(c.password.toUtf8())) << c.group;

        auto again = c.make();
        ASSERT_TRUE(again->loadOption());
        EXPECT_EQ(field(again.get(), "edPassword")->text(), c.password) << c.group;
        // When read back from the store, the password is shown masked.
        EXPECT_EQ(field(again.get(), "edPassword")->echoMode(), QLineEdit::Password) << c.group;
    }
    EXPECT_TRUE(m_boxes.texts.isEmpty());

    const QByteArray written = log.bytes();
    for (const Case& c : cases)
        EXPECT_FALSE(written.contains(c.password.toUtf8()) || written.contains(toGbk(c.password))) << c.group;
    MLogMgr::instance()->setDebug(false);
}

TEST_F(OPEmailOPMarketPasswords, ALegacyPasswordRowMovesIntoTheStoreAndLeavesTheFile)
{
    // A password left in the table row; loading the page moves it into the store.
    const QByteArray legacy = "legacy-Mail-Pw-0b9d";
    sql("update cfgsystem set paramvalue=? where groupname='Email' and paramname='Password'", {QString(legacy)});
    ASSERT_TRUE(databaseBytes().contains(legacy));

    auto page = loaded<OPEmail>();
    EXPECT_EQ(field(page.get(), "edPassword")->text(), QString(legacy));
    EXPECT_EQ(storedSecret("Email/Password"), QString(legacy));
    EXPECT_EQ(setting("Email", "Password"), "");
    // The row is cleared, and the file's bytes no longer hold the old password.
    EXPECT_FALSE(databaseBytes().contains(legacy));
}
