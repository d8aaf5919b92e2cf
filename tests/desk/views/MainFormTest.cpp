/*
 * Tests the main window: its twelve docks and their panels, fitting to the screen, the account
 * lists, the default dock arrangement, layout saving with its fallbacks, the font-size menu,
 * column widths and saved header states, floated docks across close and lock, the menu's place,
 * message boxes and the status-bar cube. Docks are compared by what the user sees, an Arrangement
 * of dock areas and visible tab groups, rather than by saveState bytes. settle shows a window and
 * pumps events before any geometry is read. loadedForm runs loadSysData; the tests expect
 * mainContent to join the window only then, and a layout file to be written at destruction only
 * after it.
 */
#include "ModalBoxes.h"
#include "VBanOpenView.h"
#include "VDockWidget.h"
#include "VDoubleDelegate.h"
#include "VInvPstView.h"
#include "VItemDelegates.h"
#include "VLockWidget.h"
#include "VMainContent.h"
#include "VMainForm.h"
#include "VOrderView.h"
#include "VPanel.h"
#include "VSettlementView.h"
#include "VStateCube.h"
#include "VTdAcctModel.h"
#include "VTdAcctView.h"
#include "VWaitOrderView.h"
#include "ViewsFixture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QWindow>

#include <cstring>
#include <functional>
#include <memory>

using D = VDockArrangement;

namespace {

// Both names are relative to the working directory, where the tests remove, write and check the
// files directly.
const char* const kUserLayout = "UserLayoutData.lyt";
const char* const kDefaultLayout = "DefualtLayoutData.lyt";

// What the user sees of the docks: each dock's area, and each tab group as
// its tab titles in order with the one in front.
struct Arrangement
{
    QMap<QString, Qt::DockWidgetArea> areas;
    // Keyed by the full list of titles in tab order, so two groups with the same tabs in another
    // order differ, and the QMap order makes the comparison independent of the order in which tab
    // bars are found.
    QMap<QStringList, QString> tabGroups;

    bool operator==(const Arrangement& other) const
    {
        return areas == other.areas && tabGroups == other.tabGroups;
    }
    bool operator!=(const Arrangement& other) const { return !(*this == other); }
};

// gtest uses this to print an Arrangement in failure messages, tab groups first and then each
// dock's area as its integer value.
std::ostream& operator<<(std::ostream& out, const Arrangement& a)
{
    for (auto it = a.tabGroups.begin(); it != a.tabGroups.end(); ++it)
        out << "[" << it.key().join(",").toStdString() << " front " << it.value().toStdString() << "] ";
    for (auto it = a.areas.begin(); it != a.areas.end(); ++it)
        out << it.key().toStdString() << "=" << int(it.value()) << " ";
    return out;
}

// The form is shown and events are processed several times, so that the dock layout has settled
// before geometry or tab bars are read.
void settle(QWidget* window)
{
    window->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Only tab bars that are shown and hold tabs count as groups; any other tab bar found among
// mainContent's children is skipped.
Arrangement arrangementOf(VMainForm& form)
{
    settle(&form);
    Arrangement a;
    for (int dock = 0; dock < D::DockCount; ++dock)
        a.areas[D::title(D::Dock(dock))] = form.mainContent()->dockWidgetArea(form.dock(D::Dock(dock)));
    for (QTabBar* bar : form.mainContent()->findChildren<QTabBar*>()) {
        if (!bar->isVisible() || bar->count() == 0)
            continue;
        QStringList tabs;
        for (int i = 0; i < bar->count(); ++i)
            tabs << bar->tabText(i);
        a.tabGroups[tabs] = bar->tabText(bar->currentIndex());
    }
    return a;
}

// Every dock is expected in the left area. The account dock belongs to no tab group, and each of
// the four groups is listed with the tab expected in front.
Arrangement defaultArrangement()
{
    Arrangement a;
    for (int dock = 0; dock < D::DockCount; ++dock)
        a.areas[D::title(D::Dock(dock))] = Qt::LeftDockWidgetArea;
    a.tabGroups[{"昨日结存", "账号汇总"}] = "账号汇总";
    a.tabGroups[{"持仓汇总", "报单记录", "当前挂单"}] = "当前挂单";
    a.tabGroups[{"禁止开仓", "实时风控"}] = "实时风控";
    a.tabGroups[{"风控记录", "转账记录", "成交记录", "结算清单"}] = "结算清单";
    return a;
}

// Returns nullptr when no submenu or entry matches; callers trigger the result directly, so a
// renamed entry crashes the test rather than failing it.
QAction* menuAction(VMainForm& form, const QString& menu, const QString& text)
{
    for (QAction* sub : form.mainMenu()->actions())
        if (sub->text() == menu)
            for (QAction* action : sub->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

class MainFormTest : public ViewsFixture
{
protected:
    void TearDown() override
    {
        // Font tests change the application-wide style sheet; it is reset here so that later tests
        // do not inherit a font size.
        qApp->setStyleSheet(QString());
        ViewsFixture::TearDown();
    }

    // A form after the login, shown.
    std::unique_ptr<VMainForm> loadedForm()
    {
        auto form = std::make_unique<VMainForm>();
        form->loadSysData();
        settle(form.get());
        return form;
    }

    static void copyDefaultLayout()
    {
        // QFile::copy does not overwrite an existing file, so the copy fails if a default layout
        // is already in the working directory.
        ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/bin/DefualtLayoutData.lyt", kDefaultLayout));
    }
};

TEST_F(MainFormTest, TwelveDocksWithTheirNamesTitlesAndPanels)
{
    struct Row
    {
        D::Dock dock;
        const char* name;
        const char* title;
        const char* panelClass;   // "VPanel": an empty panel for now
    };
    const Row rows[] = {
        {D::Account, "dockAccount_obj", "期货账号", "VAccountView"},
        {D::Settlement, "dockSettlement_obj", "昨日结存", "VSettlementView"},
        {D::Msg, "dockMsg_obj", "实时风控", "VMsgView"},
        {D::InvPst, "dockInvPst_obj", "持仓汇总", "VInvPstView"},
        {D::Order, "dockOrder_obj", "报单记录", "VOrderView"},
        {D::WaitOrder, "dockWaitOrder_obj", "当前挂单", "VWaitOrderView"},
        {D::BanOpen, "dockBanOpen_obj", "禁止开仓", "VBanOpenView"},
        {D::TdAcct, "dockTdAcct_obj", "账号汇总", "VTdAcctView"},
        {D::QryMsg, "dockQryMsg_obj", "风控记录", "VQryMoreRiskMsg"},
        {D::QrySettement, "dockQrySettement_obj", "结算清单", "VQryMoreSettement"},
        {D::QryTransTrading, "dockQryTransTrading_obj", "转账记录", "VQryMoreTransTrading"},
        {D::QryMoreTrading, "dockQryMoreTrading_obj", "成交记录", "VQryMoreTrading"},
    };
    VMainForm form;
    const QList<QDockWidget*> docks = form.mainContent()->findChildren<QDockWidget*>();
    // This counts every QDockWidget below mainContent, so an extra dock fails the test even if the
    // twelve listed ones are right.
    EXPECT_EQ(docks.size(), D::DockCount);
    for (const Row& row : rows) {
        QDockWidget* dock = form.mainContent()->findChild<QDockWidget*>(row.name);
        ASSERT_NE(dock, nullptr) << row.name;
        EXPECT_EQ(dock, form.dock(row.dock)) << row.name;
        EXPECT_NE(qobject_cast<VDockWidget*>(dock), nullptr) << row.name;
        EXPECT_EQ(dock->windowTitle(), row.title) << row.name;
        EXPECT_EQ(dock->allowedAreas(), Qt::AllDockWidgetAreas) << row.name;
        EXPECT_EQ(dock->contentsMargins(), QMargins(0, 0, 0, 0)) << row.name;
        EXPECT_EQ(dock->widget(), form.dockPanel(row.dock)) << row.name;
        EXPECT_STREQ(dock->widget()->metaObject()->className(), row.panelClass) << row.name;
        // The panel's parent must be the dock itself, not the form or mainContent.
        EXPECT_EQ(dock->widget()->parent(), dock) << row.name;
    }
    EXPECT_EQ(form.settlementView(), form.dockPanel(D::Settlement));
    EXPECT_EQ(form.size(), QSize(1350, 800));
    EXPECT_TRUE(form.mainContent()->isDockNestingEnabled());
    EXPECT_EQ(form.mainContent()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(form.mainContent()->parent(), nullptr) << "joins the window only at loadSysData";
    EXPECT_TRUE(form.isStatusBarVisible());
    EXPECT_FALSE(form.isVisible());
}

// The test screen (800 x 600) is smaller than the window: fitted, the window
// lies within it; on a larger screen the window keeps its 1350 x 800.
TEST_F(MainFormTest, FitToScreenKeepsTheWindowWithinASmallScreen)
{
    VMainForm form;
    // availableGeometry leaves out the parts of the screen the desktop reserves, so this is the
    // room the window can take.
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_LT(free.width(), 1350);
    form.fitToScreen();
    // boundedTo takes the smaller of each dimension: on the 800 x 600 test screen the width
    // becomes at most 800, while a height already within the free space is kept.
    EXPECT_EQ(form.size(), QSize(1350, 800).boundedTo(free));
    form.resize(300, 200);
    form.fitToScreen();
    // A window that already fits is left as it is, so fitToScreen never enlarges it back to 1350 x
    // 800.
    EXPECT_EQ(form.size(), QSize(300, 200));
}

TEST_F(MainFormTest, AccountsReachTheHistoryPanelsAndLeaveTheFunds)
{
    VMainForm form;
    // Each of the four history panels gives one joined string of its cb_account items; a panel
    // without that box gives an empty string, so the comparison still fails on it.
    const auto lists = [&] {
        QStringList found;
        for (D::Dock dock : {D::QryMsg, D::QrySettement, D::QryTransTrading, D::QryMoreTrading}) {
            auto* box = form.dockPanel(dock)->findChild<QComboBox*>("cb_account");
            QStringList items;
            for (int i = 0; box != nullptr && i < box->count(); ++i)
                items << box->itemText(i);
            found << items.join(',');
        }
        return found;
    };
    form.addAccount("100001");
    form.addAccount("100002");
    EXPECT_EQ(lists(), QStringList({"100001,100002", "100001,100002", "100001,100002", "100001,100002"}));
    // The funds panel loses the account's row too.
    for (const char* id : {"100001", "100002"}) {
        kuno::risk::TradingAccount funds{};
        std::strcpy(funds.AccountID, id);
        emit rsp.onRecvTradingAccountData(funds);
    }
    // Both funds rows must exist first, so that the row count after the removal shows that exactly
    // one row went.
    ASSERT_EQ(form.tdAcctView()->model()->rowCount(), 2);
    form.removeAccount("100001");
    EXPECT_EQ(lists(), QStringList({"100002", "100002", "100002", "100002"}));
    EXPECT_EQ(form.tdAcctView()->model()->rowOf("100001"), -1);
    EXPECT_EQ(form.tdAcctView()->model()->rowCount(), 1);
}

TEST_F(MainFormTest, DefaultArrangementGroupsTabsAndSplitsAsDesigned)
{
    auto form = loadedForm();
    // After loadSysData, mainContent has the form as its parent, unlike a form that is only
    // constructed.
    EXPECT_EQ(form->mainContent()->parent(), form.get());
    EXPECT_EQ(arrangementOf(*form), defaultArrangement());

    // The front dock of each group stands where the arrangement puts it.
    auto at = [&](D::Dock dock) { return form->dock(dock)->geometry(); };
    const QRect account = at(D::Account), funds = at(D::TdAcct), waiting = at(D::WaitOrder), messages = at(D::Msg),
                history = at(D::QrySettement);
    EXPECT_LT(account.right(), funds.left()) << "settlement group right of the accounts";
    EXPECT_LT(funds.bottom(), waiting.top()) << "positions group below the settlement group";
    EXPECT_LT(waiting.bottom(), messages.top()) << "ban-open group below the positions group";
    EXPECT_EQ(funds.left(), waiting.left());
    EXPECT_EQ(waiting.left(), messages.left());
    EXPECT_LT(account.bottom(), history.top()) << "history group below the accounts";
    EXPECT_LT(messages.bottom(), history.top()) << "history group below the right-hand column too";
    EXPECT_EQ(history.left(), account.left());
    // Equal right edges for the history group and the message column mean the bottom group spans
    // from the account column to the far right.
    EXPECT_EQ(history.right(), messages.right()) << "history group across the whole width";
    EXPECT_EQ(account.top(), funds.top());
}

TEST_F(MainFormTest, LayoutsSaveRestoreAndFallBackToTheArrangementInPlace)
{
    // No files at all: the default arrangement, and "系统推荐" changes nothing.
    {
        auto form = loadedForm();
        // saveState with version 0 gives the bytes compared before and after, so the fallback
        // entry must leave the state exactly as it was.
        const QByteArray before = form->mainContent()->saveState(0);
        menuAction(*form, "页面布局", "系统推荐")->trigger();
        EXPECT_EQ(form->mainContent()->saveState(0), before);
        EXPECT_EQ(arrangementOf(*form), defaultArrangement());

        // "保存当前" after the user moved docks.
        form->mainContent()->addDockWidget(Qt::RightDockWidgetArea, form->dock(D::InvPst));
        form->dock(D::QryMsg)->raise();
        menuAction(*form, "页面布局", "保存当前")->trigger();
        ASSERT_TRUE(QFile::exists(kUserLayout));
        // The file is removed right after the explicit save, so its presence after the scope shows
        // that destroying a loaded form writes it again.
        ASSERT_TRUE(QFile::remove(kUserLayout)) << "the destructor saves it again";
    }
    ASSERT_TRUE(QFile::exists(kUserLayout));
    {
        auto form = loadedForm();
        const Arrangement restored = arrangementOf(*form);
        EXPECT_EQ(restored.areas["持仓汇总"], Qt::RightDockWidgetArea) << restored;
        // QMap::value gives an empty string for a missing group, so a regrouped history tab set
        // fails here instead of matching by accident.
        EXPECT_EQ(restored.tabGroups.value({"风控记录", "转账记录", "成交记录", "结算清单"}), "风控记录") << restored;
    }

    // Bytes Qt refuses: the default arrangement stays.
    ASSERT_TRUE(writeFile(kUserLayout, "not a layout"));
    // The temporary form lives until the end of the full expression, so the arrangement is read
    // while it is still alive.
    EXPECT_EQ(arrangementOf(*loadedForm()), defaultArrangement());

    // Never loaded (login cancelled): nothing saved.
    QFile::remove(kUserLayout);
    // A temporary form that is shown but never passes loadSysData is destroyed here; no layout
    // file may appear.
    VMainForm().show();
    EXPECT_FALSE(QFile::exists(kUserLayout));
}

TEST_F(MainFormTest, TheGeneratedDefaultLayoutRestoresTheDefaultArrangement)
{
    copyDefaultLayout();
    auto form = loadedForm();
    // No user layout exists at this point, so the expected default has to come through the copied
    // default file.
    EXPECT_EQ(arrangementOf(*form), defaultArrangement()) << "read through the user layout's fallback";

    form->mainContent()->addDockWidget(Qt::RightDockWidgetArea, form->dock(D::InvPst));
    form->mainContent()->addDockWidget(Qt::BottomDockWidgetArea, form->dock(D::Account));
    form->dock(D::Order)->raise();
    // Moving two docks and raising another makes the arrangement differ first, so the check after
    // the fallback entry shows a real restore.
    ASSERT_NE(arrangementOf(*form), defaultArrangement());
    menuAction(*form, "页面布局", "系统推荐")->trigger();
    EXPECT_EQ(arrangementOf(*form), defaultArrangement());
}

TEST_F(MainFormTest, FontRulesAccumulateAndTheLastWins)
{
    struct Case
    {
        QStringList choices;
        int pixelSize;
    };
    // Each case starts again from the base sheet and applies its choices in order; the size
    // expected is that of the last rule appended, e.g. the third case appends 12px and then 16px
    // and expects 16.
    const Case cases[] = {
        {{"超大字体"}, 20},
        {{"超大字体", "常规字体"}, 12},
        {{"常规字体", "中等字体 "}, 16},
        {{"中等字体 ", "超大字体", "中等字体 "}, 16},
    };
    // The keys must match the menu texts exactly, including the trailing space of the middle
    // entry.
    const QMap<QString, QString> rules = {
        {"常规字体", "*{font-size:12px;font-family:\"微软雅黑\";}"},
        {"中等字体 ", "*{font-size:16px;font-family:\"微软雅黑\";}"},
        {"超大字体", "*{font-size:20px;font-family:\"微软雅黑\";}"},
    };
    for (const QString& rule : rules)
        EXPECT_EQ(rule.size(), 37);

    VMainForm form;
    auto* label = new QLabel("期货账号", form.dockPanel(D::Account));
    for (const Case& c : cases) {
        const QString base = "QLabel{color:black;}";
        qApp->setStyleSheet(base);
        QString expected = base;
        for (const QString& choice : c.choices) {
            menuAction(form, "字体大小", choice)->trigger();
            // Every trigger is expected to append its rule to the sheet, repeats included, with
            // nothing removed; the later rule then wins in the cascade.
            expected += rules[choice];
        }
        EXPECT_EQ(qApp->styleSheet(), expected) << c.choices.join("/").toStdString();
        // ensurePolished applies the current application sheet to the label before its font is
        // read.
        label->ensurePolished();
        EXPECT_EQ(label->font().pixelSize(), c.pixelSize) << c.choices.join("/").toStdString();
    }
}

// What a cell shows: the words of a code, a number with its decimals.
QString shownText(QTableView* table, const QModelIndex& index)
{
    // Delegates are looked up per column, so a column without one of these delegates shows its raw
    // data as a string.
    QAbstractItemDelegate* delegate = table->itemDelegateForColumn(index.column());
    if (auto* money = qobject_cast<VDoubleDelegate*>(delegate))
        return money->displayText(index.data());
    if (qobject_cast<VOrderStatusDelegate*>(delegate) != nullptr)
        return VOrderStatusDelegate::words(index.data().toString());
    if (qobject_cast<VBanOpenTypeDelegate*>(delegate) != nullptr)
        return VBanOpenTypeDelegate::words(index.data().toString());
    if (qobject_cast<VBanOpenTimeDelegate*>(delegate) != nullptr)
        return VBanOpenTimeDelegate::words(index.data().toString());
    return index.data().toString();
}

TEST_F(MainFormTest, ColumnsFitTitlesAndContentsAtEveryFontSize)
{
    auto form = loadedForm();
    // The values are long on purpose: a twelve-digit account, large and negative amounts and a
    // broker ID, so that content, not titles, can set a column's width.
    kuno::risk::CThostFtdcOrderField order{};
    std::strcpy(order.InvestorID, "800100010001");
    std::strcpy(order.OrderLocalID, "1");
    std::strcpy(order.InstrumentID, "rb2605");
    order.OrderStatus = '1';
    order.LimitPrice = 3512;
    emit rsp.onRecvOrder(order);
    form->waitOrderView()->applyReceived();
    kuno::risk::TradingAccount funds{};
    std::strcpy(funds.AccountID, "800100010001");
    funds.PreBalance = 12345678.9;
    funds.Available = -2345678.25;
    funds.CurrMargin = 10000000;
    emit rsp.onRecvTradingAccountData(funds);
    kuno::risk::BanOpenInfo ban;
    ban.AcctID = "800100010001";
    ban.BrokerID = "9999";
    ban.BanOpenType = 1;
    emit rsp.onRecvBanOpenData(ban);

    const QList<QTableView*> tables = {form->orderView()->tableView(), form->waitOrderView()->tableView(),
                                       form->tdAcctView()->tableView(), form->banOpenView()->tableView()};
    for (QTableView* table : tables)
        ASSERT_GT(table->model()->rowCount(), 0) << table->parent()->objectName().toStdString();
    // Sizes go from largest to smallest, so columns must also follow a font that gets smaller.
    for (const char* size : {"超大字体", "中等字体 ", "常规字体"}) {
        menuAction(*form, "字体大小", size)->trigger();
        settle(form.get());
        for (QTableView* table : tables) {
            const std::string where = table->parent()->objectName().toStdString() + " " + size;
            const QFontMetrics metrics(table->font());
            // This is the horizontal text margin a Qt item delegate leaves, PM_FocusFrameHMargin
            // plus one pixel, taken on both sides of the text.
            const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
            QHeaderView* header = table->horizontalHeader();
            for (int column = 0; column < header->count(); ++column) {
                const int width = header->sectionSize(column);
                // sectionSizeHint gives the width the header needs for the column's title at the
                // current font.
                EXPECT_GE(width, header->sectionSizeHint(column))
                    << where << ": the title of column " << column << " is cut";
                for (int row = 0; row < table->model()->rowCount(); ++row) {
                    const QString text = shownText(table, table->model()->index(row, column));
                    EXPECT_GE(width, metrics.horizontalAdvance(text) + margins)
                        << where << ": \"" << text.toStdString() << "\" is cut";
                }
            }
        }
    }
}

// The tables whose header state is saved between runs.
QList<QTableView*> stateTables(const VMainForm& form)
{
    // Three tables keep a saved header state between runs; the lock test below adds the settlement
    // table as a fourth.
    return {form.invPstView()->tableView(), form.banOpenView()->tableView(), form.tdAcctView()->tableView()};
}

// A start without saved states fits the columns; a column the user narrowed
// comes back as narrow at the next start, until a new font size fits the
// columns again.
TEST_F(MainFormTest, ASavedNarrowColumnStaysNarrowUntilTheFontSizeChanges)
{
    const int narrow = 30;
    for (const char* name : {"VInvPstView", "VBanOpenView", "VTdAcctView"}) {
        // Both the saved header states and their .bac.view copies are removed, so the first start
        // below has no state to restore from.
        QFile::remove(QString("../config/%1.view").arg(name));
        QFile::remove(QString("../config/%1.bac.view").arg(name));
    }
    // The program's own rule, there before its windows.
    qApp->setStyleSheet("*{font-size:12px;font-family:\"微软雅黑\";}");
    {
        auto form = loadedForm();
        for (QTableView* table : stateTables(*form)) {
            const std::string where = table->parent()->objectName().toStdString();
            QHeaderView* header = table->horizontalHeader();
            // Only column 1 is checked and narrowed in each table.
            EXPECT_GE(header->sectionSize(1), header->sectionSizeHint(1)) << where << ": no state, fitted";
            // Narrower than the title, not than the header allows.
            ASSERT_GT(header->sectionSizeHint(1), narrow) << where;
            ASSERT_LE(header->minimumSectionSize(), narrow) << where;
            // The narrowed width is expected to be saved when the form leaves the scope, and
            // restored by the next form.
            header->resizeSection(1, narrow);
        }
    }
    auto form = loadedForm();
    for (QTableView* table : stateTables(*form))
        EXPECT_EQ(table->horizontalHeader()->sectionSize(1), narrow)
            << table->parent()->objectName().toStdString() << ": the saved width stands";

    // A font size chosen from the menu is expected to fit the columns again, overriding the saved
    // narrow width.
    menuAction(*form, "字体大小", "超大字体")->trigger();
    settle(form.get());
    for (QTableView* table : stateTables(*form))
        EXPECT_GE(table->horizontalHeader()->sectionSize(1), table->horizontalHeader()->sectionSizeHint(1))
            << table->parent()->objectName().toStdString() << ": a new font size fits the column again";
}

// The idle lock closes the main window and shows it again; the widths the
// user sets after that are the ones the next start shows.
TEST_F(MainFormTest, AColumnNarrowedAfterALockStaysNarrowAtTheNextStart)
{
    const int narrow = 39;
    // The four tables that keep a header state.
    const auto tablesOf = [](const VMainForm& form) {
        return stateTables(form) << form.settlementView()->tableView();
    };
    {
        auto form = loadedForm();
        VLockWidget lock(form.get());
        lock.lock();
        ASSERT_FALSE(form->isVisible());
        // The lock is expected to hide the window and unlock to show it again; the widths are set
        // only after that.
        lock.unlock();
        settle(form.get());
        for (QTableView* table : tablesOf(*form)) {
            // This checks that the width differs from the target, so the later equal width can
            // only come from the saved state.
            ASSERT_NE(table->horizontalHeader()->sectionSize(1), narrow) << table->parent()->objectName().toStdString();
            table->horizontalHeader()->resizeSection(1, narrow);
        }
        form->close();
    }
    auto form = loadedForm();
    for (QTableView* table : tablesOf(*form))
        EXPECT_EQ(table->horizontalHeader()->sectionSize(1), narrow) << table->parent()->objectName().toStdString();
}

// A panel floated with its title bar's button goes with the window when it
// closes (a lock hides it too), comes back with it, and is there at the next
// start, floating and shown, however the window went: its close button, an
// end while locked, a lock undone before the close, and an end with the window
// up after a lock was undone.
TEST_F(MainFormTest, AFloatedPanelGoesWithTheWindowAndComesBackFloatingAtTheNextStart)
{
    const auto floatWaitingOrders = [](VMainForm& form) {
        QDockWidget* dock = form.dock(D::WaitOrder);
        // The float button inside the dock's title bar is clicked, rather than calling
        // setFloating, so the title bar's own path is used.
        dock->findChild<QToolButton*>("btnDockFloat")->click();
        settle(&form);
        ASSERT_TRUE(dock->isFloating());
        ASSERT_TRUE(dock->isVisible());
    };
    const auto closeButton = [](VMainForm& form) {
        form.frame().closeButton()->click();
        EXPECT_FALSE(form.isVisible());
        // A floating dock is a window of its own, so it stays visible unless the form hides it
        // together with itself.
        EXPECT_FALSE(form.dock(D::WaitOrder)->isVisible()) << "gone with the window";
    };
    const auto lockAndUnlock = [](VMainForm& form) {
        VLockWidget lock(&form);
        lock.lock();
        EXPECT_FALSE(form.dock(D::WaitOrder)->isVisible()) << "hidden by the lock";
        lock.unlock();
        settle(&form);
    };
    const struct Case
    {
        const char* way;
        std::function<void(VMainForm&)> end;
    } cases[] = {
        {"close button",
         [&](VMainForm& form) {
             floatWaitingOrders(form);
             closeButton(form);
         }},
        {"ended while locked",
         [&](VMainForm& form) {
             floatWaitingOrders(form);
             // The form is destroyed after this lock object, and unlock is never called in this
             // case.
             VLockWidget lock(&form);
             lock.lock();
             EXPECT_FALSE(form.dock(D::WaitOrder)->isVisible()) << "hidden by the lock";
         }},
        {"a lock undone, then the close button",
         [&](VMainForm& form) {
             floatWaitingOrders(form);
             lockAndUnlock(form);
             EXPECT_TRUE(form.dock(D::WaitOrder)->isFloating());
             EXPECT_TRUE(form.dock(D::WaitOrder)->isVisible()) << "back with the window";
             closeButton(form);
         }},
        {"ended shown after a lock",
         [&](VMainForm& form) {
             // Here the lock comes before the float, so the session ends with the window shown and
             // the dock floating.
             lockAndUnlock(form);
             floatWaitingOrders(form);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // The user layout is removed so that each case starts from the default arrangement rather
        // than from the case before.
        QFile::remove(kUserLayout);
        // The temporary form ends the session in the case's way and is destroyed at the end of
        // this statement, which writes the layout for the next start.
        c.end(*loadedForm());
        auto form = loadedForm();
        const QDockWidget* dock = form->dock(D::WaitOrder);
        EXPECT_TRUE(dock->isFloating());
        EXPECT_TRUE(dock->isVisible());
    }
}

TEST_F(MainFormTest, MainMenuHoldsTheLayoutAndFontEntriesAndOpensBelowItsButton)
{
    VMainForm form;
    QToolButton* button = form.findChild<QToolButton*>("sysMenuDrop");
    ASSERT_EQ(button, form.menuButton());
    EXPECT_EQ(button->parent(), &form);
    EXPECT_EQ(form.mainMenu()->title(), "main");
    // The menu's parent is the button, and each submenu's parent is the main menu.
    EXPECT_EQ(form.mainMenu()->parent(), button);

    QStringList entries;
    for (QAction* sub : form.mainMenu()->actions()) {
        ASSERT_NE(sub->menu(), nullptr);
        EXPECT_EQ(sub->menu()->parent(), form.mainMenu());
        QStringList items;
        for (QAction* action : sub->menu()->actions()) {
            EXPECT_FALSE(action->isCheckable());
            // Font entries are plain actions, not checkable or grouped, so a choice made again is
            // not treated as already selected.
            EXPECT_EQ(action->actionGroup(), nullptr);
            EXPECT_EQ(action->parent(), sub->menu());
            items << action->text();
        }
        entries << sub->text() + ":" + items.join("|");
    }
    // The middle font entry's text ends in a space, which is matched here exactly.
    EXPECT_EQ(entries, QStringList({"页面布局:保存当前|系统推荐", "字体大小:常规字体|中等字体 |超大字体"}));

    form.move(130, 90);
    settle(&form);
    button->click();
    EXPECT_TRUE(form.mainMenu()->isVisible());
    const QRect geometry = button->geometry();
    // Where it was moved: its frame's corner (the platform may add a frame).
    EXPECT_EQ(form.mainMenu()->windowHandle()->framePosition(),
              form.mapToGlobal(QPoint(geometry.left(), geometry.bottom())));
    form.mainMenu()->hide();
}

TEST_F(MainFormTest, MessageSlotsShowBoxesThatCloseThemselves)
{
    VMainForm form;
    // ModalBoxes records each box's title, text and auto-close time instead of leaving a box open.
    ModalBoxes boxes;
    form.doShowErrMsg("请求查询结账号:100001结算信息失败");
    form.doShowInfoMsg("<b>不是富文本</b>");
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[0].title, "错误");
    EXPECT_EQ(boxes.boxes[0].text, "请求查询结账号:100001结算信息失败");
    // Both boxes have an auto-close time of 5000, which is presumably milliseconds.
    EXPECT_EQ(boxes.boxes[0].autoClose, 5000);
    EXPECT_EQ(boxes.boxes[1].title, "提示");
    // The text containing markup is expected unchanged in the recorded box.
    EXPECT_EQ(boxes.boxes[1].text, "<b>不是富文本</b>");
    EXPECT_EQ(boxes.boxes[1].autoClose, 5000);
}

TEST_F(MainFormTest, StateCubeSitsInTheStatusBarAndGoesFirstAtExit)
{
    auto* cube = new VStateCube;
    // The cube has to be on the dispatcher before the form is constructed, since the form is
    // expected to take it into its status bar then.
    VDispatcher::instance()->setStateCube(cube);
    auto form = std::make_unique<VMainForm>();
    // The dispatcher is cleared at once, so that it holds no pointer to the cube deleted below.
    VDispatcher::instance()->setStateCube(nullptr);
    EXPECT_EQ(cube->parentWidget(), form->statusBar());
    // As main releases them: the display first, then the window, which must
    // not delete it again.
    delete cube;
    form.reset();
}

} // namespace
