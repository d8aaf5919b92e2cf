// The waiting orders panel: its table of orders (under the model tester),
// the account filter, sorting, and the cancel and refresh actions through the
// real request facade and link library against the test risk server, the
// delayed query on the delayed tasks' own clock.

#include "../DeskTestApp.h"
#include "ModalBoxes.h"
#include "QStringPrinter.h"
#include "MFunctions.h"
#include "RiskSessionFixture.h"
#include "VItemDelegates.h"
#include "VWaitOrderModel.h"
#include "VWaitOrderView.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>

using kuno::risk::CThostFtdcInputOrderActionField;
using kuno::risk::CThostFtdcOrderField;
using M = VWaitOrderModel;

// Registers the test application for the whole program; googletest owns the environment, and the
// pointer only makes the call run during static initialisation.
static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

template <std::size_t N>
void putGbk(char (&field)[N], const QString& text)
{
    const QByteArray bytes = toGbk(text);
    // Copies at most N bytes and adds no closing zero, so a text as long as the field fills it
    // completely. Bytes past a shorter text stay as they were, which is why callers start from a
    // zeroed field.
    std::memcpy(field, bytes.constData(), std::min<std::size_t>(bytes.size(), N));
}

CThostFtdcOrderField order(const QString& account, const QString& localID, char status = '3', int volume = 1)
{
    // Value-initialised, so every text field starts as zeros and putGbk leaves it zero-terminated
    // unless the text fills it.
    CThostFtdcOrderField o{};
    putGbk(o.BrokerID, "9999");
    putGbk(o.InvestorID, account);
    putGbk(o.OrderLocalID, localID);
    putGbk(o.InstrumentID, "rb2605");
    // The order reference is "ref" plus the local number. The cancel cases expect, for example,
    // "ref2" for local number 2.
    putGbk(o.OrderRef, "ref" + localID);
    putGbk(o.CombOffsetFlag, "0");
    putGbk(o.InsertTime, "09:30:01");
    o.Direction = '0';
    o.OrderStatus = status;
    o.VolumeTotalOriginal = volume;
    o.LimitPrice = 3512;
    o.FrontID = 3;
    o.SessionID = -17;
    return o;
}

// A small account tree: A above A1 above A11 above A111; B alone.
class WaitOrders : public RiskSession
{
protected:
    void SetUp() override
    {
        RiskSession::SetUp();
        view = std::make_unique<VWaitOrderView>();
        // In fatal mode the tester aborts the case as soon as the model breaks a rule of
        // QAbstractItemModel.
        tester = std::make_unique<QAbstractItemModelTester>(view->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        view->setAccountScope({[this] { return current; },
                               [this](const QString& account, const QString& ancestor) {
                                   ++descendantTests;
                                   // Walks up from the account's parent: A111 goes to A11, A1 and
                                   // A in turn, and stops when the map gives an empty text.
                                   // Because the walk never compares the account itself, this test
                                   // returns false when account equals ancestor, so the view must
                                   // match the selected account on its own.
                                   for (QString up = parents.value(account); !up.isEmpty(); up = parents.value(up))
                                       if (up == ancestor)
                                           return true;
                                   return false;
                               }});
        view->resize(900, 400);
    }

    void TearDown() override
    {
        // The tester goes before the view whose model it watches, and the session goes last.
        tester.reset();
        view.reset();
        RiskSession::TearDown();
    }

    void receive(std::initializer_list<CThostFtdcOrderField> orders)
    {
        for (const CThostFtdcOrderField& o : orders)
            view->doRecvOrder(o);
        // Every queued order is applied as one batch, which is what the burst cases count signals
        // over.
        view->applyReceived();
    }

    void select(const QString& account)
    {
        // Set before the view is told, so the scope's getter already returns the new account when
        // the view filters again.
        current = account;
        view->doCurrentAccountChange(account);
    }

    // The shown rows as "account/local number/status", in table order.
    QStringList shown() const
    {
        QStringList rows;
        const M& model = *view->model();
        for (int row = 0; row < model.rowCount(); ++row)
            rows << QStringList{model.cells(row)[M::Account], model.cells(row)[M::LocalID], model.cells(row)[M::Status]}
                        .join('/');
        return rows;
    }

    int rowOf(const QString& account, const QString& localID) const
    {
        // Gives -1 when no shown row has this account and local number.
        return view->model()->shownRow({account, localID});
    }

    // A right click on a shown row (-1: below the rows); the menu closes
    // at once after `meanwhile` ran in its event loop.
    void rightClick(int row, const std::function<void()>& meanwhile = {})
    {
        if (!view->isVisible()) {
            // Shown first, since visualRect needs a laid-out, exposed table.
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        }
        QTableView* table = view->tableView();
        const QPoint at = row >= 0 ? table->visualRect(table->model()->index(row, 0)).center()
                                   : QPoint(5, table->viewport()->height() - 5);
        // The zero-delay timer fires inside the menu's own event loop, which runs while the emit
        // below is handled. The captures by reference are used only during that emit. The short
        // wait lets the menu handle events before it is hidden.
        QTimer::singleShot(0, [&] {
            if (meanwhile)
                meanwhile();
            QTest::qWait(10);
            view->menu()->hide();
        });
        emit table->customContextMenuRequested(at);
    }

    std::vector<CThostFtdcInputOrderActionField> sentActions(size_t count)
    {
        // Returns every decoded reqOrderAction sent so far, not only the newest ones, so indexes
        // count from the first request of the case.
        EXPECT_TRUE(waitForNamed("reqOrderAction", count));
        std::vector<CThostFtdcInputOrderActionField> records;
        for (const auto& request : named("reqOrderAction")) {
            CThostFtdcInputOrderActionField record{};
            EXPECT_TRUE(request.Decode(record));
            records.push_back(record);
        }
        return records;
    }

    // Runs the action; each question box is answered ("是" or "否") and every
    // box's text kept. `meanwhile` runs once while the first box is open,
    // before it is answered.
    QStringList answering(bool yes, const std::function<void()>& action, const std::function<void()>& meanwhile = {})
    {
        QStringList texts;
        bool ran = false;
        QTimer poll;
        // Every 5 ms while the action runs its modal loop. The first tick that finds a box only
        // runs `meanwhile` and leaves the box open. Later ticks collect the box's plain-text
        // labels, then click a visible "是" button when answering yes, or else close the box with
        // done(0). Boxes without that button are closed the same way even when answering yes, so
        // error boxes add their text too.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            if (meanwhile && !ran) {
                ran = true;
                meanwhile();
                return;
            }
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                    texts << label->text();
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (yes && button->text() == "是" && button->isVisible()) {
                    button->click();
                    return;
                }
            box->done(0);
        });
        poll.start(5);
        action();
        return texts;
    }

    // The number of order queries recorded so far, used as a baseline for delayed refreshes.
    size_t queries() const { return named("reqQryOrder").size(); }

    // The link library's sending ends: every request is refused from now on.
    void stopSending() { impl->ConnectManager().ExitSendThreadAndCloseSocket(); }

    QString current;
    // Child account to parent account, matching the tree described above the class.
    const QMap<QString, QString> parents = {{"A1", "A"}, {"A11", "A1"}, {"A111", "A11"}};
    // Counts the calls to the scope's descendant test.
    int descendantTests = 0;
    std::unique_ptr<VWaitOrderView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// ------------------------------------------------------------------ the table

TEST_F(WaitOrders, FormTableAndMenuAreSetUp)
{
    EXPECT_EQ(view->objectName(), "VWaitOrderView");
    QTableView* table = view->findChild<QTableView*>("tb_wait");
    ASSERT_EQ(table, view->tableView());
    // The menu is opened by customContextMenuRequested, which rightClick emits directly.
    EXPECT_EQ(table->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(table->model(), view->model());
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_TRUE(table->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    const QStringList headers = {"账号", "公司代码", "本地报单号", "合约代码", "买卖", "开平", "数量",
                                 "价格", "报单状态", "委托时间", "状态信息", "前置编号", "会话编号", "报单引用"};
    ASSERT_EQ(view->model()->columnCount(), headers.size());
    for (int column = 0; column < headers.size(); ++column)
        EXPECT_EQ(view->model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
    // Columns 4, 5 and 8 are 买卖, 开平 and 报单状态 in the header list above.
    EXPECT_NE(qobject_cast<VDirectionDelegate*>(table->itemDelegateForColumn(4)), nullptr);
    EXPECT_NE(qobject_cast<VOffsetDelegate*>(table->itemDelegateForColumn(5)), nullptr);
    EXPECT_NE(qobject_cast<VOrderStatusDelegate*>(table->itemDelegateForColumn(8)), nullptr);
    QStringList actions;
    for (QAction* action : view->menu()->actions())
        actions << action->text();
    // The menu's three actions in this order, matching updateAction, delAllAction and
    // delOneAction.
    EXPECT_EQ(actions, (QStringList{"刷新挂单", "撤销所有", "撤销当前"}));
}

TEST_F(WaitOrders, EachStatusAppendsRewritesRemovesOrIsIgnored)
{
    struct Case
    {
        char status;
        QStringList rows;
    };
    // For '3', '1', 'a' and 'x', the known order 2 is rewritten in its place and the new order 9
    // is appended. For '0' and '5', order 2 is removed and order 9 is never added: 1, 2, 3 become
    // 1, 3.
    const Case cases[] = {
        {'3', {"A/1/3", "A/2/3", "A/3/3", "A/9/3"}},
        {'1', {"A/1/3", "A/2/1", "A/3/3", "A/9/1"}},
        {'a', {"A/1/3", "A/2/a", "A/3/3", "A/9/a"}},
        {'x', {"A/1/3", "A/2/x", "A/3/3", "A/9/x"}},
        {'0', {"A/1/3", "A/3/3"}},
        {'5', {"A/1/3", "A/3/3"}},
    };
    for (const Case& c : cases) {
        // Cleared each time, so every case starts from the same three rows.
        view->model()->clear();
        receive({order("A", "1"), order("A", "2"), order("A", "3")});
        // The known order 2 and the new order 9 with the status.
        receive({order("A", "2", c.status), order("A", "9", c.status)});
        EXPECT_EQ(shown(), c.rows) << c.status;
    }
}

TEST_F(WaitOrders, AccountsSharingALocalNumberKeepTheirOwnRows)
{
    // The key is account plus local number, so B's update below changes only B's row, to volume 5.
    receive({order("A", "7", '3', 1), order("B", "7", '3', 2)});
    EXPECT_EQ(shown(), (QStringList{"A/7/3", "B/7/3"}));
    receive({order("B", "7", '1', 5)});
    EXPECT_EQ(view->model()->cells(0)[M::Volume], "1") << "A's row untouched";
    EXPECT_EQ(view->model()->cells(1)[M::Volume], "5");
    receive({order("B", "7", '5')});
    EXPECT_EQ(shown(), QStringList{"A/7/3"});
}

TEST_F(WaitOrders, ABurstGoesOutInFewSignalsAndKeepsEachRowsShownState)
{
    // A is selected before the burst, so B's order is stored but hidden. totalCount counts it and
    // rowCount does not.
    select("A");
    receive({order("A", "1"), order("B", "2"), order("A", "3"), order("A", "4"), order("A", "5"), order("A", "6")});
    EXPECT_EQ(shown(), (QStringList{"A/1/3", "A/3/3", "A/4/3", "A/5/3", "A/6/3"}));
    EXPECT_EQ(view->model()->totalCount(), 6);

    QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
    // Rewrites of 1 and 5 and of the hidden 2, removals of 3 and 4 (adjacent)
    // and 6, two new rows, one of them removed again within the burst.
    receive({order("A", "1", '1'), order("B", "2", '1'), order("A", "5", '1'), order("A", "3", '5'),
             order("A", "4", '0'), order("A", "6", '0'), order("A", "7"), order("A8", "8"), order("A", "7", '5')});
    EXPECT_EQ(shown(), (QStringList{"A/1/1", "A/5/1"}));
    EXPECT_EQ(view->model()->totalCount(), 4) << "the hidden row rewritten, still there";
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(removed.size(), 2) << "one removal per run of adjacent rows";
    EXPECT_EQ(inserted.size(), 0) << "A8 lies outside A's tree: hidden";
    EXPECT_EQ(reset.size(), 0);

    // Switching to B shows the hidden row with the status it was rewritten to while hidden.
    select("B");
    EXPECT_EQ(shown(), QStringList{"B/2/1"}) << "the hidden row kept its place and its new texts";
}

TEST_F(WaitOrders, RemovalsSpreadOverALargeTableChangeTheLayoutOnce)
{
    std::vector<CThostFtdcOrderField> orders;
    for (int i = 0; i < 200; ++i)
        orders.push_back(order("A", QString::number(i)));
    for (const CThostFtdcOrderField& o : orders)
        view->doRecvOrder(o);
    view->applyReceived();
    // Before the removals, row 151 holds local number 151 and row 150 holds local number 150.
    const QPersistentModelIndex kept(view->model()->index(rowOf("A", "151"), 3));
    const QPersistentModelIndex gone(view->model()->index(rowOf("A", "150"), 0));

    QSignalSpy removed(view->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy layout(view->model(), &QAbstractItemModel::layoutChanged);
    // Every even order ends: 100 runs of one row.
    for (int i = 0; i < 200; i += 2)
        view->doRecvOrder(order("A", QString::number(i), '0'));
    view->applyReceived();
    EXPECT_EQ(removed.size(), 0);
    // 100 separate runs would mean 100 removal signals. A single layout change is sent instead,
    // and persistent indexes are moved with it.
    EXPECT_EQ(layout.size(), 1);
    ASSERT_EQ(view->model()->rowCount(), 100);
    EXPECT_EQ(view->model()->cells(0)[M::LocalID], "1");
    EXPECT_EQ(view->model()->cells(99)[M::LocalID], "199");
    ASSERT_TRUE(kept.isValid());
    // 76 even numbers from 0 to 150 are removed above row 151, so it moves to 151 − 76 = 75.
    EXPECT_EQ(kept.row(), 75);
    EXPECT_EQ(kept.column(), 3);
    EXPECT_FALSE(gone.isValid());
}

TEST_F(WaitOrders, AfterMostOrdersEndedTheRestAreStillFoundByTheirKeys)
{
    select("A");
    for (int i = 0; i < 3000; ++i)
        view->doRecvOrder(order(i % 2 == 0 ? "A" : "B", QString::number(i)));
    view->applyReceived();
    // 2,500 end: the storage of ended orders is given back.
    for (int i = 0; i < 2500; ++i)
        view->doRecvOrder(order(i % 2 == 0 ? "A" : "B", QString::number(i), '5'));
    view->applyReceived();
    // Orders 2500 to 2999 remain: 500 in all, of which A holds the 250 even numbers.
    EXPECT_EQ(view->model()->totalCount(), 500);
    ASSERT_EQ(view->model()->rowCount(), 250);
    EXPECT_EQ(rowOf("A", "2500"), 0);
    // A rewrite, two endings and one new order. The total becomes 500 − 2 + 1 = 499, and A keeps
    // 250 rows with 3000 appended last, at row 249.
    receive({order("A", "2998", '1'), order("A", "2502", '0'), order("B", "2999", '0'), order("A", "3000")});
    EXPECT_EQ(view->model()->cells(rowOf("A", "2998"))[M::Status], "1");
    EXPECT_EQ(rowOf("A", "2502"), -1);
    EXPECT_EQ(view->model()->totalCount(), 499);
    EXPECT_EQ(view->model()->cells(249)[M::LocalID], "3000");
    select("B");
    // B lost 2999, so 249 rows remain, starting at 2501.
    EXPECT_EQ(view->model()->rowCount(), 249);
    EXPECT_EQ(view->model()->cells(0)[M::LocalID], "2501");
}

TEST_F(WaitOrders, CellsAreTextsBoundedByTheirFields)
{
    // Every text field full to its last byte, without a closing zero: each
    // is read up to its width and no further.
    CThostFtdcOrderField full = order("1234567890123", "1234567890abc", '3', 10);
    // Each of these texts is written exactly as long as its field, so no closing zero follows it.
    putGbk(full.BrokerID, "BROKER78901");
    putGbk(full.InstrumentID, QString(31, 'i'));
    putGbk(full.OrderRef, "ref4567890123");
    putGbk(full.InsertTime, "09:30:01x");
    putGbk(full.StatusMsg, QString(40, QChar(0x5DF2)) + "x");
    full.CombOffsetFlag[0] = '3';
    full.Direction = '1';
    full.OrderStatus = 'z';
    full.FrontID = 12;
    full.SessionID = -987654;
    const M::Cells cells = M::cellTexts(full);
    // Direction, offset and status stay their raw characters; the delegates turn them into words.
    // The price is always shown with two decimals: 3512 becomes "3512.00".
    const M::Cells expected = {"1234567890123", "BROKER78901", "1234567890abc", QString(31, 'i'), "1", "3", "10",
                               "3512.00",       "z",           "09:30:01x",     QString(40, QChar(0x5DF2)) + "x",
                               "12",            "-987654",     "ref4567890123"};
    for (int column = 0; column < M::ColumnCount; ++column)
        EXPECT_EQ(cells[column], expected[column]) << column;

    CThostFtdcOrderField gbk = order("期货01", "1");
    putGbk(gbk.StatusMsg, "报单已提交");
    gbk.LimitPrice = 600.5;
    EXPECT_EQ(M::cellTexts(gbk)[M::StatusMsg], "报单已提交");
    EXPECT_EQ(M::cellTexts(gbk)[M::Account], "期货01");
    EXPECT_EQ(M::cellTexts(gbk)[M::Price], "600.50");

    // Codes that a delegate does not know fall back to one fixed text.
    EXPECT_EQ(VOrderStatusDelegate::words("z"), "未定义");
    EXPECT_EQ(VDirectionDelegate::words("7"), "未定义");
    EXPECT_NE(VOrderStatusDelegate::words("3"), "未定义");
}

TEST_F(WaitOrders, AHeaderClickSortsNumbersByValueAndLaterRowsComeLast)
{
    // Per column, values whose texts sort in another order than the values.
    const struct
    {
        int column;
        QStringList ascending;
    } columns[] = {
        {M::Volume, {"A/4/3", "A/1/3", "A/2/3", "A/3/3"}},
        {M::Price, {"A/4/3", "A/1/3", "A/3/3", "A/2/3"}},
        {M::SessionID, {"A/3/3", "A/2/3", "A/1/3", "A/4/3"}},
    };
    const int volumes[] = {9, 10, 100, 2};
    const double prices[] = {950.5, 10200, 3500, 99.25};
    const int sessions[] = {-5, -17, -120, 3};
    for (int i = 0; i < 4; ++i) {
        CThostFtdcOrderField o = order("A", QString::number(i + 1), '3', volumes[i]);
        o.LimitPrice = prices[i];
        o.SessionID = sessions[i];
        receive({o});
    }
    QHeaderView* header = view->tableView()->horizontalHeader();
    for (const auto& c : columns) {
        // The indicator is set first and the click emitted by hand, so the view sorts in the order
        // the indicator holds.
        header->setSortIndicator(c.column, Qt::AscendingOrder);
        emit header->sectionClicked(c.column);
        EXPECT_EQ(shown(), c.ascending) << c.column;
        header->setSortIndicator(c.column, Qt::DescendingOrder);
        emit header->sectionClicked(c.column);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(shown(), descending) << c.column;
    }

    header->setSortIndicator(M::Volume, Qt::AscendingOrder);
    emit header->sectionClicked(M::Volume);
    // Order 5 is appended at the end, and order 1 keeps its place with volume 9, as before.
    receive({order("A", "5", '3', 1), order("A", "1", '1', 9)});
    EXPECT_EQ(shown(), (QStringList{"A/4/3", "A/1/1", "A/2/3", "A/3/3", "A/5/3"})) << "no live re-sort";
    header->setSortIndicator(M::LocalID, Qt::DescendingOrder);
    emit header->sectionClicked(M::LocalID);
    // A new click sorts again, now by local number descending: 5 down to 1.
    EXPECT_EQ(shown(), (QStringList{"A/5/3", "A/4/3", "A/3/3", "A/2/3", "A/1/1"}));
}

// Every column of numbers sorts by value, 5 before 10 before 27; a text
// that is no number (a local number of letters, no order reference) comes
// after the numbers ascending, and descending is the exact reverse.
TEST_F(WaitOrders, EveryColumnOfNumbersSortsByValueWithTextsAfterTheNumbers)
{
    // The fourth order carries the texts that are no numbers: local number "x9", an empty
    // reference, and the largest volume, price and front number. Its session −3 is still a number,
    // so it sorts first in that column.
    const char* localIDs[] = {"27", "5", "10", "x9"};
    const int numbers[] = {27, 5, 10, 100};
    const int sessions[] = {27, 5, 10, -3};
    const char* refs[] = {"27", "5", "10", ""};
    for (int i = 0; i < 4; ++i) {
        CThostFtdcOrderField o = order("A", localIDs[i], '3', numbers[i]);
        o.LimitPrice = numbers[i];
        o.FrontID = numbers[i];
        o.SessionID = sessions[i];
        // order() already wrote "ref" plus the local number, and putGbk clears nothing past its
        // text. Zeroing first leaves the empty reference as a field of zeros.
        std::memset(o.OrderRef, 0, sizeof o.OrderRef);
        putGbk(o.OrderRef, refs[i]);
        receive({o});
    }
    const struct
    {
        int column;
        QStringList ascending;
    } columns[] = {
        {M::LocalID, {"5", "10", "27", "x9"}},
        {M::Volume, {"5", "10", "27", "100"}},
        {M::Price, {"5.00", "10.00", "27.00", "100.00"}},
        {M::FrontID, {"5", "10", "27", "100"}},
        {M::SessionID, {"-3", "5", "10", "27"}},
        {M::OrderRef, {"5", "10", "27", ""}},
    };
    auto shownColumn = [this](int column) {
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            texts << view->model()->cells(row)[column];
        return texts;
    };
    QHeaderView* header = view->tableView()->horizontalHeader();
    for (const auto& c : columns) {
        header->setSortIndicator(c.column, Qt::AscendingOrder);
        emit header->sectionClicked(c.column);
        EXPECT_EQ(shownColumn(c.column), c.ascending) << qPrintable(M::headerText(c.column));
        header->setSortIndicator(c.column, Qt::DescendingOrder);
        emit header->sectionClicked(c.column);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(shownColumn(c.column), descending) << qPrintable(M::headerText(c.column));
    }
}

TEST_F(WaitOrders, TheSelectedAccountAndThoseBelowItAreShown)
{
    // Nothing selected: every new row is shown.
    receive({order("A", "1"), order("A1", "2"), order("A111", "3"), order("B", "4"), order("", "5")});
    EXPECT_EQ(shown().size(), 5);

    struct Case
    {
        QString account;
        QStringList rows;
    };
    const Case cases[] = {
        {"A", {"A/1/3", "A1/2/3", "A111/3/3"}},
        {"A11", {"A111/3/3"}},
        {"B", {"B/4/3"}},
        {"C", {}},
        // The tree cleared at a new login: rows with an account are hidden.
        {"", {"/5/3"}},
    };
    for (const Case& c : cases) {
        select(c.account);
        EXPECT_EQ(shown(), c.rows) << c.account.toStdString();
    }

    select("A");
    // Selecting an account also moves the table's current index, here to A's own row.
    EXPECT_EQ(view->tableView()->currentIndex().row(), rowOf("A", "1")) << "the account's last row is current";
    descendantTests = 0;
    receive({order("A111", "6"), order("B", "7")});
    // Only new rows are tested against the scope: two orders, two calls.
    EXPECT_EQ(descendantTests, 2) << "one test per new row";
    EXPECT_GE(rowOf("A111", "6"), 0) << "three levels down";
    EXPECT_EQ(rowOf("B", "7"), -1);
}

// -------------------------------------------------------------- cancel record

TEST_F(WaitOrders, TheCancelRecordCarriesTheRowsIdentityAndNothingElse)
{
    struct Case
    {
        const char* name;
        QString broker, account, ref, instrument;
        bool fits;
    };
    const Case cases[] = {
        {"GBK texts", "9999", "期货账户01", "000123", "豆粕2605", true},
        {"full widths", "BROKER7890", "123456789012", "ref456789012", QString(30, 'i'), true},
        {"account one byte long", "9999", "1234567890123", "1", "rb2605", false},
        {"GBK instrument too long", "9999", "8001", "1", QString(16, QChar(0x8C46)), false},
        {"broker one byte long", "BROKER78901", "8001", "1", "rb2605", false},
        {"order reference one byte long", "9999", "8001", "ref4567890123", "rb2605", false},
    };
    for (const Case& c : cases) {
        M::Cells cells;
        cells[M::Broker] = c.broker;
        cells[M::Account] = c.account;
        cells[M::OrderRef] = c.ref;
        cells[M::Instrument] = c.instrument;
        cells[M::FrontID] = "7";
        cells[M::SessionID] = "-123456";
        CThostFtdcInputOrderActionField record;
        // Filled with 0x5A, so any byte that cancelRecord does not write shows up in the
        // comparison.
        std::memset(&record, 0x5A, sizeof record);
        QString refusal;
        // The account in the third case is 13 characters long, leaving no room for the closing
        // zero. The fourth case's instrument takes more GBK bytes than its field, while the second
        // case's 30 single bytes fit.
        ASSERT_EQ(VWaitOrderView::cancelRecord(cells, record, refusal), c.fits) << c.name;

        // A refused case compares against all zeros, so a refusal must still leave the record
        // cleared, with no field partly written.
        unsigned char expected[152] = {};
        if (c.fits) {
            const auto put = [&](int offset, const QString& text) {
                const QByteArray bytes = toGbk(text);
                std::memcpy(expected + offset, bytes.constData(), bytes.size());
            };
            // The offsets pin the record's layout: broker at 0, account at 11, reference at 28,
            // front number at 48, session at 52 and instrument at 116 of 152 bytes.
            put(0, c.broker);
            put(11, c.account);
            put(28, c.ref);
            const std::int32_t front = 7, session = -123456;
            std::memcpy(expected + 48, &front, 4);
            std::memcpy(expected + 52, &session, 4);
            put(116, c.instrument);
        } else {
            EXPECT_FALSE(refusal.isEmpty()) << c.name;
        }
        static_assert(sizeof(CThostFtdcInputOrderActionField) == 152);
        EXPECT_EQ(std::memcmp(&record, expected, 152), 0) << c.name << ": nothing cut, nothing left over";
    }
}

// -------------------------------------------------------- against the server

const char* const kOrders = R"(, "orders": [
    {"BrokerID": "9999", "InvestorID": "8001", "OrderLocalID": "11", "InstrumentID": "rb2605", "OrderRef": "7",
     "Direction": "0", "CombOffsetFlag": "0", "OrderStatus": "3", "VolumeTotalOriginal": 2, "LimitPrice": 3512,
     "FrontID": 1, "SessionID": 5},
    {"BrokerID": "9999", "InvestorID": "8002", "OrderLocalID": "11", "InstrumentID": "au2606", "OrderRef": "8",
     "Direction": "1", "CombOffsetFlag": "1", "OrderStatus": "1", "VolumeTotalOriginal": 1, "LimitPrice": 600.5,
     "FrontID": 1, "SessionID": 6},
    {"BrokerID": "9999", "InvestorID": "8002", "OrderLocalID": "12", "InstrumentID": "au2606", "OrderRef": "9",
     "Direction": "1", "CombOffsetFlag": "1", "OrderStatus": "0", "VolumeTotalOriginal": 1, "LimitPrice": 600.5,
     "FrontID": 1, "SessionID": 6}])";

TEST_F(WaitOrders, RefreshEmptiesTheTableAndTheAnswersRefillIt)
{
    play(std::string(kUsers) + kOrders);
    login("risk01", "pw01");
    receive({order("9", "1"), order("9", "2")});
    const size_t before = queries();
    view->updateAction()->trigger();
    // The table is emptied as soon as the refresh is triggered, before any answer arrives.
    EXPECT_EQ(view->model()->totalCount(), 0);
    ASSERT_TRUE(waitForNamed("reqQryOrder", before + 1));
    kuno::risk::CThostFtdcQryOrderField query;
    // Filled with ones, so the all-zero check proves the decoded query set every byte.
    std::memset(&query, 1, sizeof query);
    ASSERT_TRUE(named("reqQryOrder").back().Decode(query));
    EXPECT_TRUE(std::all_of(reinterpret_cast<const char*>(&query), reinterpret_cast<const char*>(&query + 1),
                            [](char c) { return c == 0; }))
        << "an all-zero query";
    // The answers come through the callback side; the traded order makes no row.
    ASSERT_TRUE(RiskSignalTrace::waitFor([&] { return view->model()->totalCount() == 2; }));
    // Lets any further answers arrive before the rows are checked. They are sorted, so the order
    // of arrival does not matter.
    QTest::qWait(100);
    QStringList rows = shown();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"8001/11/3", "8002/11/1"}));
}

TEST_F(WaitOrders, ARefusedRefreshShowsTheQuerysTextUntilClosed)
{
    play(kUsers);
    login("risk01", "pw01");
    receive({order("9", "1")});
    stopSending();
    ModalBoxes boxes;
    view->updateAction()->trigger();
    // A refused query still empties the table. Its error box has no automatic close.
    EXPECT_EQ(view->model()->totalCount(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("请求查询报单失败-->账号:，合约: 失败,错误码;")) << boxes.texts[0].toStdString();
    EXPECT_EQ(boxes.boxes[0].autoClose, 0);
    EXPECT_EQ(boxes.boxes[0].title, "错误");
}

TEST_F(WaitOrders, CancelAllCancelsTheShownRowsRemovesAllAndQueriesOnce)
{
    play(kUsers);
    login("risk01", "pw01");
    select("A");
    // With A selected, only A and A1 are shown. B, B and C are stored but hidden.
    receive({order("A", "1"), order("B", "2"), order("A1", "3"), order("B", "4"), order("C", "5")});
    ASSERT_EQ(shown().size(), 2);

    const QStringList no = answering(false, [&] { view->delAllAction()->trigger(); });
    EXPECT_EQ(no, QStringList{"当前共有 2 个挂单，确定撤销当前所有挂单吗？"});
    EXPECT_EQ(view->model()->totalCount(), 5) << "\"否\" changes nothing";

    const size_t before = queries();
    const QStringList texts = answering(true, [&] { view->delAllAction()->trigger(); });
    EXPECT_EQ(texts, QStringList{"当前共有 2 个挂单，确定撤销当前所有挂单吗？"});
    // Records go out for the shown rows in table order, while every stored row, shown or hidden,
    // is removed.
    const auto records = sentActions(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0].InvestorID, "A");
    EXPECT_STREQ(records[0].OrderRef, "ref1");
    EXPECT_STREQ(records[1].InvestorID, "A1");
    EXPECT_STREQ(records[1].OrderRef, "ref3");
    EXPECT_EQ(view->model()->totalCount(), 0) << "the hidden rows too";

    // The refresh runs on the delayed tasks' clock: none after 2 s, one at 3 s, and no second one
    // after it.
    runDelayed(std::chrono::seconds(2));
    EXPECT_EQ(queries(), before);
    runDelayed(std::chrono::seconds(1));
    EXPECT_TRUE(waitForNamed("reqQryOrder", before + 1)) << "one query 3 s later";
    QTest::qWait(100);
    EXPECT_EQ(queries(), before + 1);

    // Nothing shown: nothing to ask about.
    receive({order("B", "6")});
    ModalBoxes boxes;
    view->delAllAction()->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.texts[0], "没有挂单");
    EXPECT_EQ(boxes.boxes[0].autoClose, 5000);
    EXPECT_EQ(named("reqOrderAction").size(), 2u);
}

TEST_F(WaitOrders, CancelOneSendsTheRowUnderTheMouseAndQueriesOnceAfterTheLast)
{
    play(kUsers);
    login("risk01", "pw01");
    receive({order("8001", "1"), order("8001", "2"), order("8002", "2")});
    const size_t before = queries();

    // The row is taken from the point of the right click, here 8002's order, which shares local
    // number 2 with an 8001 order.
    rightClick(rowOf("8002", "2"));
    const QStringList texts = answering(true, [&] { view->delOneAction()->trigger(); });
    EXPECT_EQ(texts, QStringList{"确定撤单<账号:8002,合约:rb2605,报单引用:ref2>吗？"});
    auto records = sentActions(1);
    CThostFtdcInputOrderActionField expected{};
    std::strcpy(expected.BrokerID, "9999");
    std::strcpy(expected.InvestorID, "8002");
    std::strcpy(expected.OrderRef, "ref2");
    expected.FrontID = 3;
    expected.SessionID = -17;
    std::strcpy(expected.InstrumentID, "rb2605");
    // The whole record is compared, so no field other than these six may be set.
    EXPECT_EQ(std::memcmp(&records[0], &expected, sizeof expected), 0);
    EXPECT_EQ(shown(), (QStringList{"8001/1/3", "8001/2/3"})) << "the row goes at once";

    // A second cancel 2 s later: one query, 3 s after the second.
    runDelayed(std::chrono::seconds(2));
    rightClick(rowOf("8001", "1"));
    answering(true, [&] { view->delOneAction()->trigger(); });
    sentActions(2);
    runDelayed(std::chrono::seconds(2));
    EXPECT_EQ(queries(), before);
    runDelayed(std::chrono::seconds(1));
    EXPECT_TRUE(waitForNamed("reqQryOrder", before + 1));
    QTest::qWait(100);
    EXPECT_EQ(queries(), before + 1);

    // Below the rows: nothing to cancel.
    ModalBoxes boxes;
    // A click below the last row leaves no row to cancel, and the prompt closes itself after 5000
    // ms.
    rightClick(-1);
    view->delOneAction()->trigger();
    EXPECT_EQ(boxes.texts, QStringList{"请选要撤销的挂单"});
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].autoClose, 5000);
    EXPECT_EQ(named("reqOrderAction").size(), 2u);
}

TEST_F(WaitOrders, ARefusedCancelKeepsTheRowAndShowsWhy)
{
    play(kUsers);
    login("risk01", "pw01");
    // An account filling its field to the last byte: written back with its
    // closing zero it is one byte too long, and it is refused, not cut.
    receive({order("8001", "2"), order("1234567890123", "1")});
    rightClick(rowOf("1234567890123", "1"));
    {
        ModalBoxes refused;
        view->delOneAction()->trigger();
        ASSERT_EQ(refused.texts.size(), 1);
        EXPECT_TRUE(refused.texts[0].startsWith("撤单失败-->账号:1234567890123")) << refused.texts[0].toStdString();
        EXPECT_EQ(refused.boxes[0].autoClose, 0);
        EXPECT_EQ(view->model()->totalCount(), 2);
    }

    // The link library refuses the request.
    stopSending();
    const size_t before = queries();
    rightClick(rowOf("8001", "2"));
    const QStringList texts = answering(true, [&] { view->delOneAction()->trigger(); });
    // The question and then the failure box. The row stays, no refresh follows, and nothing
    // reaches the request log.
    ASSERT_EQ(texts.size(), 2) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts[1].startsWith("撤单失败-->账号:8001，合约:rb2605,失败,错误码;")) << texts[1].toStdString();
    EXPECT_EQ(shown().first(), "8001/2/3") << "the row stays";
    runDelayed(std::chrono::seconds(5));
    EXPECT_EQ(queries(), before) << "no refresh";
    EXPECT_TRUE(named("reqOrderAction").empty());
}

TEST_F(WaitOrders, AFuturesAccountLoginSendsNoCancel)
{
    play(kUsers);
    // Logs in with the third argument set to 1, which makes this a futures account.
    login("期货01", "pw03", 1);
    receive({order("8001", "1"), order("8001", "2")});
    rightClick(0);
    const QStringList one = answering(true, [&] { view->delOneAction()->trigger(); });
    EXPECT_EQ(one.size(), 1) << "the question only: the session shows the refusal itself";
    // The session reports the refusal itself, once for the single cancel.
    EXPECT_EQ(trace.starting("error").size(), 1);

    // Cancel all is refused once, before any question: the rows stay and no
    // refresh follows.
    const size_t before = queries();
    // Cancel all is refused before any question: no box text, one more session error, both rows
    // kept, and no query even 5 s later.
    const QStringList all = answering(true, [&] { view->delAllAction()->trigger(); });
    EXPECT_TRUE(all.isEmpty()) << all.join('\n').toStdString();
    EXPECT_EQ(trace.starting("error").size(), 2) << "one refusal for the whole table";
    EXPECT_EQ(view->model()->totalCount(), 2);
    runDelayed(std::chrono::seconds(5));
    QTest::qWait(200);
    EXPECT_EQ(queries(), before);
    EXPECT_TRUE(named("reqOrderAction").empty());
}

TEST_F(WaitOrders, OrdersArrivingInTheMenuOrQuestionNeverRedirectTheCancel)
{
    play(kUsers);
    login("risk01", "pw01");
    receive({order("8001", "1"), order("8001", "2"), order("8001", "3")});

    // An earlier row ends while the question is open: the order confirmed
    // is the one sent.
    rightClick(rowOf("8001", "3"));
    // Order 1 ends while the question is open, which moves rows up. The record sent is still for
    // order 3, the one the question named.
    const QStringList texts = answering(
        true, [&] { view->delOneAction()->trigger(); },
        [&] { view->doRecvOrder(order("8001", "1", '0')); });
    EXPECT_EQ(texts, QStringList{"确定撤单<账号:8001,合约:rb2605,报单引用:ref3>吗？"});
    auto records = sentActions(1);
    EXPECT_STREQ(records[0].OrderRef, "ref3");
    EXPECT_EQ(shown(), QStringList{"8001/2/3"});

    // Cancel all with rows going and coming while it asks: exactly the rows
    // it asked about are sent, never an empty record; the newcomer stays.
    receive({order("8001", "4"), order("8001", "5")});
    // The question is about 2, 4 and 5. Meanwhile 2 ends and 6 arrives. Records go for exactly 2,
    // 4 and 5, after the earlier ref3 at index 0, and 6 stays.
    answering(
        true, [&] { view->delAllAction()->trigger(); },
        [&] { receive({order("8001", "2", '5'), order("8001", "6")}); });
    records = sentActions(4);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_STREQ(records[1].OrderRef, "ref2");
    EXPECT_STREQ(records[2].OrderRef, "ref4");
    EXPECT_STREQ(records[3].OrderRef, "ref5");
    EXPECT_EQ(shown(), QStringList{"8001/6/3"});

    // The row under the menu ends while the menu is open.
    rightClick(0, [&] { receive({order("8001", "6", '0')}); });
    ModalBoxes boxes;
    receive({order("8001", "7")});
    view->delOneAction()->trigger();
    EXPECT_EQ(boxes.texts, QStringList{"请选要撤销的挂单"});
    QTest::qWait(100);
    EXPECT_EQ(named("reqOrderAction").size(), 4u);
}

TEST_F(WaitOrders, AQueuedRefreshFindsNoSessionOnceItIsGone)
{
    play(kUsers);
    login("risk01", "pw01");
    receive({order("8001", "1")});
    rightClick(0);
    answering(true, [&] { view->delOneAction()->trigger(); });
    sentActions(1);
    const size_t before = queries();
    // The exit deletes the session within the 3 seconds.
    VDispatcher::instance()->setBZRisk(nullptr);
    owned.reset();
    runDelayed(std::chrono::seconds(3));
    QTest::qWait(100);
    EXPECT_EQ(queries(), before);
}

} // namespace
