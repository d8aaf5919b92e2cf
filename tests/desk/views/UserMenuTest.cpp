// The user menu as the main window builds it: the six switches read from
// settings group "UserMenu", what they do to the panels and the file, the
// user's name and link state, the lock and the switch of user.

#include "VAccountView.h"
#include "VBZRisk.h"
#include "VBanOpenView.h"
#include "VConfig.h"
#include "VDockArrangement.h"
#include "VInvPstView.h"
#include "VLocalDb.h"
#include "VLockWidget.h"
#include "VLoginForm.h"
#include "VMainForm.h"
#include "VMenuItem.h"
#include "VMsgView.h"
#include "VSettlementView.h"
#include "VTdAcctView.h"
#include "VUserMenu.h"
#include "ViewsFixture.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// The settings group that holds the six switches. The SQL helpers below name the same group
// literally.
const char* const kGroup = "UserMenu";

// The switches in the list's order, with the panel each one drives.
struct Switch
{
    // key is both the settings name and the VMenuItem key, and caption is the list text. panel
    // picks the widget of a given form, so one table serves every form a test builds.
    const char* key;
    const char* caption;
    std::function<QWidget*(const VMainForm&)> panel;
};

// Row i of the menu list must match entry i here, because the tests index boxes and panels by that
// position.
const Switch kSwitches[] = {
    {"ShowAccount", "显示子账号", [](const VMainForm& f) -> QWidget* { return f.accountView(); }},
    {"ShowSett", "显示昨日结存", [](const VMainForm& f) -> QWidget* { return f.settlementView(); }},
    {"ShowTdAcct", "显示资金信息", [](const VMainForm& f) -> QWidget* { return f.tdAcctView(); }},
    {"ShowMsg", "显示风控消息", [](const VMainForm& f) -> QWidget* { return f.msgView(); }},
    {"ShowInvPst", "显示持仓消息", [](const VMainForm& f) -> QWidget* { return f.invPstView(); }},
    {"ShowBanOpen", "显示禁止开仓账号", [](const VMainForm& f) -> QWidget* { return f.banOpenView(); }},
};

class UserMenuTest : public ViewsFixture
{
protected:
    void SetUp() override
    {
        ViewsFixture::SetUp();
        // Views reach the risk facade through the dispatcher, so it points at this test's object
        // for the whole test.
        VDispatcher::instance()->setBZRisk(&m_risk);
    }

    void TearDown() override
    {
        // Every pointer handed to the dispatcher is cleared, because those objects die with the
        // test or the fixture.
        VDispatcher::instance()->setBZRisk(nullptr);
        VDispatcher::instance()->setLoginForm(nullptr);
        VDispatcher::instance()->setLockWidget(nullptr);
        ViewsFixture::TearDown();
    }

    // The settings file as another program sees it: a missing key has no
    // row at all.
    static void sql(const QString& statement)
    {
        {
            // The inner scope ends db and query before removeDatabase, which Qt requires so that
            // the connection is no longer in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "user-menu-test");
            db.setDatabaseName("../config/localdb.db");
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase("user-menu-test");
    }
    static void store(const QString& key, const QString& value)
    {
        // An update touches existing rows only, so storing a key whose row was dropped leaves it
        // missing.
        sql(QString("update cfgsystem set paramvalue = '%1' where groupname = 'UserMenu' and paramname = '%2'")
                .arg(value, key));
    }
    static void dropRow(const QString& key)
    {
        sql(QString("delete from cfgsystem where groupname = 'UserMenu' and paramname = '%1'").arg(key));
    }
    // The stored text, or "<none>" without a row.
    static QString stored(const QString& key)
    {
        // getValues returns one value per key asked for. An invalid value means the row is
        // missing.
        const QVariant value = g_pConfig->m_pLocalDb->getValues(kGroup, {key}).value(0);
        return value.isValid() ? value.toString() : QStringLiteral("<none>");
    }

    static QList<VMenuItem*> items(VMainForm& form)
    {
        auto* list = form.userMenu()->findChild<QListWidget*>("list_menu");
        QList<VMenuItem*> found;
        // If the list is not found, the loop yields an empty list instead of dereferencing null.
        for (int row = 0; list != nullptr && row < list->count(); ++row)
            found << qobject_cast<VMenuItem*>(list->itemWidget(list->item(row)));
        return found;
    }
    // The row indexes follow kSwitches.
    static QCheckBox* box(VMainForm& form, int row) { return items(form).at(row)->findChild<QCheckBox*>("cb_choice"); }
    static QLabel* label(VMainForm& form, const char* name) { return form.userMenu()->findChild<QLabel*>(name); }

    // Shown as after the login, so that a panel's visibility is what the user sees.
    static void show(VMainForm& form)
    {
        // loadSysData applies the stored switches before showing. The event passes let show and
        // layout settle.
        form.loadSysData();
        form.show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Puts exactly one account into the tree, so a later check can see it emptied. The assert
    // fails fast if the push was refused.
    void fillTree(VMainForm& form)
    {
        RiskAccount account;
        account.key = account.AcctID = "100001";
        account.AcctName = "甲";
        form.accountView()->doRecvAccountData(account);
        ASSERT_EQ(form.accountView()->accounts().size(), 1);
    }

    // Owned by the test and set on the dispatcher in SetUp, so setLoginUser on it reaches every
    // form the test builds.
    VBZRisk m_risk;
};

TEST_F(UserMenuTest, FormIsAPopupOfSixSwitchesInOrder)
{
    VMainForm form;
    VUserMenu* menu = form.userMenu();
    ASSERT_NE(menu, nullptr);
    // No parent: the menu is a top-level popup.
    EXPECT_EQ(menu->parent(), nullptr);
    EXPECT_EQ(menu->objectName(), "VUserMenu");
    EXPECT_EQ(menu->size(), QSize(267, 356));
    EXPECT_EQ(menu->windowTitle(), "Form");
    EXPECT_EQ(menu->windowType(), Qt::Popup);
    EXPECT_FALSE(menu->isVisible());
    for (const char* name : {"verticalLayout", "horizontalLayout", "horizontalLayout_2"})
        EXPECT_NE(menu->findChild<QLayout*>(name), nullptr) << name;
    for (const char* name : {"lb_user", "lb_state"})
        EXPECT_EQ(label(form, name)->text(), "") << name;
    EXPECT_EQ(menu->findChild<QToolButton*>("btn_lock")->toolTip(), "锁定屏幕");
    EXPECT_EQ(menu->findChild<QToolButton*>("btn_logout")->toolTip(), "切换用户");
    EXPECT_EQ(menu->findChild<QFrame*>("line")->frameShape(), QFrame::HLine);

    const QList<VMenuItem*> rows = items(form);
    ASSERT_EQ(rows.size(), 6);
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(rows[row]->text(), kSwitches[row].caption) << row;
        EXPECT_EQ(rows[row]->key(), kSwitches[row].key) << row;
    }
}

// What a stored text does at start: the box, the panel, and what the file
// holds afterwards.
TEST_F(UserMenuTest, StoredValuesSetBoxAndPanelAtStart)
{
    struct Case
    {
        const char* value;  // nullptr: no row
        bool checked;
        bool panelHidden;
        const char* after;
    };
    // "false" in either case reads as shown and is stored back as "0". "true" hides the panel as
    // "1" does, yet is left as written. A missing row means shown, and no row is created for it.
    const Case cases[] = {
        {"0", true, false, "0"},         {"1", false, true, "1"},
        {"false", true, false, "0"},     {"FALSE", true, false, "0"},
        {"true", false, true, "true"},   {nullptr, true, false, "<none>"},
    };
    for (const Case& c : cases) {
        const char* what = c.value != nullptr ? c.value : "missing";
        // ShowSett is entry 1 in kSwitches, which matches box(form, 1) below.
        if (c.value != nullptr)
            store("ShowSett", c.value);
        else
            dropRow("ShowSett");
        VMainForm form;
        show(form);
        EXPECT_EQ(box(form, 1)->isChecked(), c.checked) << what;
        EXPECT_EQ(form.settlementView()->isHidden(), c.panelHidden) << what;
        // The dock keeps its title bar and its place.
        EXPECT_TRUE(form.dock(VDockArrangement::Dock(1))->isVisible()) << what;
        EXPECT_EQ(stored("ShowSett"), c.after) << what;
        // Puts the row back so that later cases and tests start with it present.
        if (c.value == nullptr)
            sql("insert into cfgsystem values ('UserMenu', 'ShowSett', '0')");
    }
}

// Each key drives its own panel and no other.
TEST_F(UserMenuTest, EachKeyHidesItsOwnPanel)
{
    // For each switch, only its own key stores "1" and the other five store "0".
    for (const Switch& hidden : kSwitches) {
        for (const Switch& s : kSwitches)
            store(s.key, s.key == hidden.key ? "1" : "0");
        VMainForm form;
        show(form);
        for (int row = 0; row < 6; ++row) {
            const bool expectHidden = kSwitches[row].key == hidden.key;
            EXPECT_EQ(kSwitches[row].panel(form)->isHidden(), expectHidden) << hidden.key << " " << kSwitches[row].key;
            EXPECT_EQ(box(form, row)->isChecked(), !expectHidden) << hidden.key << " " << kSwitches[row].key;
        }
    }
}

// Each dock's place in the window as "title x,y wxh", as laid out now.
QStringList dockGeometries(VMainForm& form)
{
    // Five passes let the dock layout finish before any position is read.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QStringList places;
    for (int dock = 0; dock < VDockArrangement::DockCount; ++dock) {
        QDockWidget* widget = form.dock(VDockArrangement::Dock(dock));
        const QRect r = widget->geometry();
        // The title comes first, so a mismatch names the dock that moved.
        places << QString("%1 %2,%3 %4x%5").arg(widget->windowTitle()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return places;
}

TEST_F(UserMenuTest, HidingAndShowingAPanelKeepsEveryDockInPlace)
{
    // Every switch starts on, so each panel is visible and can be hidden.
    for (const Switch& s : kSwitches)
        store(s.key, "0");
    VMainForm form;
    show(form);
    // A fixed window size, so the geometries before and after each click are comparable.
    form.resize(1350, 800);
    const QStringList start = dockGeometries(form);
    for (int row = 0; row < 6; ++row) {
        QWidget* panel = kSwitches[row].panel(form);
        // The panel's own place is taken before the first click and must come back unchanged after
        // the second.
        const QRect panelPlace = panel->geometry();
        box(form, row)->click();
        ASSERT_TRUE(panel->isHidden()) << kSwitches[row].key;
        EXPECT_EQ(dockGeometries(form), start) << kSwitches[row].key << " hidden";
        box(form, row)->click();
        ASSERT_FALSE(panel->isHidden()) << kSwitches[row].key;
        EXPECT_EQ(dockGeometries(form), start) << kSwitches[row].key << " shown again";
        EXPECT_EQ(panel->geometry(), panelPlace) << kSwitches[row].key;
    }
}

TEST_F(UserMenuTest, AToggleWritesAnExistingRowAndCreatesNone)
{
    // ShowMsg loses its row while ShowTdAcct keeps its own, so one test covers both kinds of
    // write.
    dropRow("ShowMsg");
    VMainForm form;
    show(form);

    box(form, 2)->click();  // funds off
    EXPECT_TRUE(form.tdAcctView()->isHidden());
    // Hiding stores "1" and showing stores "0".
    EXPECT_EQ(stored("ShowTdAcct"), "1");
    box(form, 2)->click();
    EXPECT_FALSE(form.tdAcctView()->isHidden());
    EXPECT_EQ(stored("ShowTdAcct"), "0");

    box(form, 3)->click();  // risk messages off, without a row
    EXPECT_TRUE(form.msgView()->isHidden());
    EXPECT_EQ(stored("ShowMsg"), "<none>");
    box(form, 3)->click();
    EXPECT_FALSE(form.msgView()->isHidden());
    EXPECT_EQ(stored("ShowMsg"), "<none>");
}

TEST_F(UserMenuTest, TheUserRecordSetsNameAndLinkStateAndEmptiesTheTree)
{
    struct Case
    {
        bool online;
        const char* text;
        const char* style;
    };
    const Case cases[] = {
        {true, "在线", "background-color: rgb(0, 255, 0);"},
        {false, "离线", "background-color: rgb(185, 185, 185);"},
    };
    // One form serves both cases. fillTree refills it each time, so each case shows the user
    // record emptying it again.
    VMainForm form;
    for (const Case& c : cases) {
        fillTree(form);
        LoginUser user;
        user.user = "风控员";
        user.online = c.online;
        m_risk.setLoginUser(user);  // reaches the menu through the request facade
        EXPECT_EQ(label(form, "lb_user")->text(), "风控员");
        EXPECT_EQ(label(form, "lb_state")->text(), c.text);
        // The stylesheet text is compared exactly, so any change in spacing fails.
        EXPECT_EQ(label(form, "lb_state")->styleSheet(), c.style);
        EXPECT_TRUE(form.accountView()->accounts().isEmpty()) << c.text;
    }
}

TEST_F(UserMenuTest, SwitchUserAcceptedEmptiesTheTreeRejectedClosesTheWindow)
{
    for (const bool accept : {true, false}) {
        VLoginForm login;
        // The close button starts hidden, so the check below shows that the switch of user makes
        // it visible.
        login.setCloseVisible(false);
        VDispatcher::instance()->setLoginForm(&login);
        VMainForm form;
        show(form);
        fillTree(form);
        // Opens the menu, so the check below shows the logout click closes it.
        form.doShowUserMenu();
        // The dialog is already on screen when it runs, so it never becomes
        // the active modal window, and its state changes spin the event
        // loop: answered once it runs a loop of its own.
        bool closeVisible = false;
        int loginState = -1;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // A loop level of 0 means the dialog has not started its own loop yet. The tick is
            // skipped, and the timer fires again 5 ms later.
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            answer.stop();
            loginState = login.state();
            closeVisible = login.isCloseVisible();
            login.done(accept ? QDialog::Accepted : QDialog::Rejected);
        });
        answer.start(5);
        // The click blocks in the dialog's loop until the timer answers it.
        form.userMenu()->findChild<QToolButton*>("btn_logout")->click();
        EXPECT_EQ(loginState, VLoginForm::Input) << accept;
        EXPECT_TRUE(closeVisible) << accept;
        EXPECT_FALSE(form.userMenu()->isVisible()) << accept;
        // Accepted: the tree is emptied and the window stays. Rejected: the tree is kept and the
        // window closes.
        EXPECT_EQ(form.accountView()->accounts().isEmpty(), accept) << accept;
        EXPECT_EQ(form.isVisible(), accept) << accept;
        // Cleared before login is destroyed at the end of the iteration.
        VDispatcher::instance()->setLoginForm(nullptr);
    }
}

TEST_F(UserMenuTest, LockClosesTheWindowBehindTheLockScreen)
{
    LoginUser user;
    user.user = "风控员";
    user.password = "pw";
    user.online = true;
    m_risk.setLoginUser(user);
    VMainForm form;
    show(form);
    VLockWidget lock(&form);
    // The lock screen is a child of the form and is registered with the dispatcher before the lock
    // button is clicked.
    VDispatcher::instance()->setLockWidget(&lock);
    form.doShowUserMenu();
    form.userMenu()->findChild<QToolButton*>("btn_lock")->click();
    EXPECT_TRUE(lock.isLocked());
    EXPECT_TRUE(lock.isVisible());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.userMenu()->isVisible());
    // Unlocking brings the form back.
    lock.unlock();
    EXPECT_TRUE(form.isVisible());
}

TEST_F(UserMenuTest, TheTitleBarIconOpensTheMenuBelowIt)
{
    VMainForm form;
    show(form);
    form.move(100, 80);
    // Lets the move take effect before the icon's global position is read.
    QApplication::processEvents();
    QToolButton* icon = form.winIconButton();
    icon->click();
    VUserMenu* menu = form.userMenu();
    EXPECT_TRUE(menu->isVisible());
    // Where it was moved: its frame's corner (the platform may add a frame).
    EXPECT_EQ(menu->windowHandle()->framePosition(), icon->mapToGlobal(QPoint(0, icon->height())));
}

} // namespace
