/*
 * Exercises the funds table view against the shared account cache. Records enter through arrive()
 * or the response object's signal, and statistics enter through doStatistic(). Each test then
 * reads the result back three ways: as model cells, as the rows the proxy lets through, and as
 * what g_pBZData holds afterwards. The fixture's tree object decides which rows the current
 * selection shows, so its current id and parents map are set before the calls that consult them.
 * Two item-model testers watch the model and its proxy for the whole of every test, so any broken
 * model contract ends the test at once.
 */
#include "FundsFixture.h"
#include "TradingFormulas.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

using kuno::risk::TradingAccount;
using M = VTdAcctModel;

namespace {

class FundsViewTest : public FundsFixture
{
protected:
    void SetUp() override
    {
        FundsFixture::SetUp();
        // The view is created only after the base fixture has set up the cache and the tree. It
        // gets the tree before the testers attach, so every insertion a test makes is checked from
        // the first row on.
        view = std::make_unique<VTdAcctView>();
        view->setAccountTree(tree.seam());
        // Fatal mode aborts on the first violation instead of logging it. The proxy gets its own
        // tester because filtering and sorting can break the contract even when the source model
        // keeps it.
        modelTester = std::make_unique<QAbstractItemModelTester>(view->model(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
        proxyTester = std::make_unique<QAbstractItemModelTester>(view->proxy(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        // The testers are released first, while the model and proxy they watch still exist. The
        // view goes before the base teardown.
        proxyTester.reset();
        modelTester.reset();
        view.reset();
        FundsFixture::TearDown();
    }

    std::unique_ptr<VTdAcctView> view;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    std::unique_ptr<QAbstractItemModelTester> proxyTester;
};

// Checks the form's visible contract: object names, twenty column captions read through the proxy
// in their fixed order, three menu actions, a sort indicator that starts on column 0, and a table
// that cannot be edited in place.
TEST_F(FundsViewTest, FormHeadersAndMenu)
{
    EXPECT_EQ(view->objectName(), "VTdAcctView");
    EXPECT_EQ(view->windowTitle(), "资金状况");
    EXPECT_EQ(view->tableView()->objectName(), "tb_view");
    const QStringList headers{"账号", "账号名称", "昨日结存", "动态权益", "净盈利",   "平仓盈亏", "持仓盈亏",
                              "手续费", "冻结的资金", "可用资金", "可取资金", "占用的保证金", "总市值", "出入金",
                              "信用额度", "客户资金", "风险度",   "账号类型", "净值",     "份额"};
    QStringList shown;
    // Reading the captions through the proxy rather than the model also checks that the proxy
    // passes every header through unchanged.
    for (int column = 0; column < view->proxy()->columnCount(); ++column)
        shown << view->proxy()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(shown, headers);
    QStringList actions;
    for (QAction* action : view->menu()->actions())
        actions << action->text();
    EXPECT_EQ(actions, (QStringList{"统计所有", "统计子账号", "导出到Excel"}));
    const QHeaderView* header = view->tableView()->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(view->tableView()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Where a first record's row shows, by the selection in the tree; the row
// and the cache are the same in every case.
TEST_F(FundsViewTest, FirstRecordMakesARowShownByTheSelection)
{
    // Each case gives the tree's current selection, the key of the arriving record and whether its
    // row should pass the filter. The tree keeps A above B above C above D, with X apart.
    const struct
    {
        const char* current;
        const char* key;
        bool shown;
    } cases[] = {
        {"", "D", true},  // nothing selected
        {"A", "A", true}, // the selected account
        {"A", "D", true}, // three levels below it
        {"B", "X", false},
        {"C", "A", false}, // above is not below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + "/" + c.key);
        // Removing the key first makes every case a first record, even when an earlier case used
        // the same key.
        view->removeAccount(c.key);
        tree.current = c.current;
        // The counter is zeroed so that the check below sees only the scans made for this one
        // arrival.
        tree.childScans = 0;
        arrive(*view, fundsRecord(c.key));

        const int row = view->model()->rowOf(c.key);
        ASSERT_GE(row, 0);
        EXPECT_EQ(view->model()->isShown(row), c.shown);
        EXPECT_EQ(shownKeys(*view->proxy()).contains(c.key), c.shown);
        EXPECT_EQ(tree.childScans, 0) << "a new row takes one descendant test";
        // A first record has no statistic yet, so the market value cell shows "--" while the
        // cached stat holds 0 for it.
        EXPECT_EQ(cell(*view, c.key, M::MarketValue), QVariant(QStringLiteral("--")));
        const TradingAccountStat stat = cachedStat(c.key);
        EXPECT_EQ(fieldText(stat.AccountID), c.key);
        EXPECT_EQ(stat.MarketValue, 0);
        EXPECT_EQ(stat.PreBalance, 1000);
    }

    // A record with an empty account id makes no row. The count stays at three because the keys D,
    // A and X are distinct and each case removed its key before adding it again.
    arrive(*view, fundsRecord(""));
    EXPECT_EQ(view->model()->rowOf(""), -1);
    EXPECT_EQ(view->model()->rowCount(), 3);
}

TEST_F(FundsViewTest, RecordColumnsFollowTheRecord)
{
    g_pBZData->setAccountAlias("A", "甲账户");
    arrive(*view, fundsRecord("A"));
    // With the record's figures this is 1265. That gives client funds of 1265 - 40 = 1225 and a
    // risk degree of 253 / 1265 * 100 = 20.
    const double equity = 20 + 1000 + 50 - 5 + 300 - 100;
    // The expected EditRole values in column order. The stored type is compared too, so figures
    // must come back as doubles, and the id, name, "--" and type text as strings.
    const QVariant expected[M::ColumnCount] = {
        "A",   "甲账户", 1000.0, equity, 65.0, 50.0, 20.0, 5.0, 7.0, 800.0, 600.0, 253.0, "--", 200.0, 40.0,
        equity - 40, 253 / equity * 100, g_pBZData->accountTypeText("A"), 1.1, 1000.0};
    for (int column = 0; column < M::ColumnCount; ++column) {
        SCOPED_TRACE(column);
        const QVariant shown = view->proxy()->index(0, column).data(Qt::EditRole);
        EXPECT_EQ(shown.userType(), expected[column].userType());
        if (expected[column].userType() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(shown.toDouble(), expected[column].toDouble());
        else
            EXPECT_EQ(shown, expected[column]);
    }
}

// A second record rewrites every column but the market value, leaves the
// row's visibility alone and keeps the market value in the cache.
TEST_F(FundsViewTest, SecondRecordKeepsMarketValueAndVisibility)
{
    // X is outside A's subtree, so its first record lands as a hidden row. The statistic then
    // gives it a market value of 777.
    tree.current = "A";
    arrive(*view, fundsRecord("X"));
    view->doStatistic("X", 0, 0, 20, 777);
    ASSERT_FALSE(view->model()->isShown(view->model()->rowOf("X")));

    TradingAccount second = fundsRecord("X");
    second.PreBalance = 2000;
    second.CurrMargin = 0;
    second.NetValue = 9.5;
    // The selection is cleared before the second record to show that a rewrite does not recompute
    // visibility.
    tree.current = "";
    QSignalSpy changes(view->model(), &QAbstractItemModel::dataChanged);
    arrive(*view, second);

    // One dataChanged for the whole row, not one per column.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(cell(*view, "X", M::PreBalance).toDouble(), 2000);
    // A margin of 0 makes the risk degree 0.
    EXPECT_EQ(cell(*view, "X", M::RiskDegree).toDouble(), 0);
    EXPECT_EQ(cell(*view, "X", M::NetValue).toDouble(), 9.5);
    EXPECT_EQ(cell(*view, "X", M::MarketValue).toDouble(), 777);
    EXPECT_FALSE(view->model()->isShown(view->model()->rowOf("X")));
    EXPECT_EQ(cachedStat("X").MarketValue, 777);
    EXPECT_EQ(cachedStat("X").PreBalance, 2000);
    EXPECT_EQ(view->model()->rowCount(), 1);
}

TEST_F(FundsViewTest, RecordsArriveFromTheCallbackSide)
{
    // The record goes through the response object's signal instead of arrive(), with the cache
    // filled first.
    const TradingAccount record = fundsRecord("A");
    g_pBZData->setTradingAccount(record);
    emit rsp.onRecvTradingAccountData(record);
    EXPECT_EQ(shownKeys(*view->proxy()), QStringList{"A"});
}

// A statistic changes exactly the equity-based columns, the position
// profit, the market value, net value and share, and the cache.
TEST_F(FundsViewTest, StatisticChangesItsColumnsAndTheCache)
{
    // The shares bracket the net value's division: a normal count, zero, two values this close to
    // zero that give 0 as zero does, and a negative count that still divides. In the first case
    // the equity of 1365, less the 200 of net deposits, is 1165, and 1165 / 1000 = 1.165. The last
    // case gives 1165 / -2 = -582.5.
    const struct
    {
        double shares;
        double positionProfit;
        double netValue;
    } cases[] = {
        {1000, 120, (120 + 1000 + 50 - 5 + 300 - 100 - 300 + 100) / 1000.0},
        {0, 120, 0},
        {5e-7, 120, 0},
        {-5e-7, 120, 0},
        {-2, 120, (120 + 1000 + 50 - 5) / -2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shares);
        view->removeAccount("A");
        arrive(*view, fundsRecord("A", c.shares));
        // A copy of the row before the statistic, so the columns can be compared one by one
        // afterwards.
        const M::Cells before = view->model()->cells(0);
        QSignalSpy changes(view->model(), &QAbstractItemModel::dataChanged);
        view->doStatistic("A", 11, 22, c.positionProfit, 5000);
        ASSERT_EQ(changes.count(), 1);

        const M::Cells& after = view->model()->cells(0);
        QList<int> changed;
        for (int column = 0; column < M::ColumnCount; ++column)
            if (!(before[column] == after[column] && before[column].userType() == after[column].userType()))
                changed << column;
        // Columns 3, 4, 6, 12, 15, 16 and 18 are the dynamic equity, net profit, position profit,
        // market value, client funds, risk degree and net value. The share column 19 must not
        // appear.
        EXPECT_EQ(changed, (QList<int>{3, 4, 6, 12, 15, 16, 18})) << "share column keeps its equal value";
        const double equity = c.positionProfit + 1000 + 50 - 5 + 300 - 100;
        EXPECT_DOUBLE_EQ(after[M::DynamicEquity].toDouble(), equity);
        // The net profit is the position profit plus the record's fixed 45, which is a close
        // profit of 50 less a commission of 5.
        EXPECT_DOUBLE_EQ(after[M::NetProfit].toDouble(), c.positionProfit + 45);
        EXPECT_DOUBLE_EQ(after[M::ClientFunds].toDouble(), equity - 40);
        EXPECT_DOUBLE_EQ(after[M::RiskDegree].toDouble(), 253 / equity * 100);
        EXPECT_DOUBLE_EQ(after[M::NetValue].toDouble(), c.netValue);
        EXPECT_EQ(after[M::MarketValue], QVariant(5000.0));

        // The statistic also writes the position profit and the net value into the cached trading
        // account, not only into the row.
        TradingAccount cached{};
        g_pBZData->getTradingAccount(cached, "A");
        EXPECT_EQ(cached.PositionProfit, c.positionProfit);
        EXPECT_DOUBLE_EQ(cached.NetValue, c.netValue);
        EXPECT_EQ(cachedStat("A").MarketValue, 5000);
        EXPECT_EQ(cachedStat("A").PositionProfit, c.positionProfit);
    }
}

TEST_F(FundsViewTest, StatisticOfZeroEquityGivesZeroRisk)
{
    TradingAccount record = fundsRecord("A");
    arrive(*view, record);
    // Position profit that cancels the rest of the equity exactly.
    view->doStatistic("A", 0, 0, -(1000 + 50 - 5 + 300 - 100), 0);
    // The equity is exactly 0 here, and the risk degree reads 0 rather than the result of a
    // division by zero.
    EXPECT_EQ(cell(*view, "A", M::DynamicEquity).toDouble(), 0);
    EXPECT_EQ(cell(*view, "A", M::RiskDegree).toDouble(), 0);
}

// The feed's sums for a tick whose last price the front marks absent (the
// largest double, infinity, NaN) leave every figure of the row as a tick
// without a price does: finite, and the margin still at risk.
TEST_F(FundsViewTest, ATickWithoutALastPriceLeavesTheFiguresFinite)
{
    arrive(*view, fundsRecord("A"));
    // An instrument with multiplier 300 and one held position for account A, so markInstrument has
    // exactly one account to mark.
    CThostFtdcInstrumentField instrument{};
    std::strcpy(instrument.InstrumentID, "IF2606");
    instrument.VolumeMultiple = 300;
    g_pBZData->setInstrument(instrument);
    InvPstRecord held{};
    std::strcpy(held.InvestorID, "A");
    std::strcpy(held.InstrumentID, "IF2606");
    held.PosiDirection = '2';
    held.Position = 2;
    held.PositionCost = 3000 * 600.0;
    held.OpenCost = 3001 * 600.0;
    held.UseMargin = 180000;
    g_pBZData->setPosition(held);
    // Feeds one tick at the given last price through the cache's marking, applies each resulting
    // mark as a statistic, and returns A's row.
    const auto rowAt = [&](double lastPrice) {
        CThostFtdcDepthMarketDataField tick{};
        std::strcpy(tick.InstrumentID, "IF2606");
        tick.LastPrice = lastPrice;
        const QVector<AccountMarks> marks = g_pBZData->markInstrument(tick, instrument);
        EXPECT_EQ(marks.size(), 1);
        for (const AccountMarks& m : marks)
            view->doStatistic(m.account, m.useMargin, m.commission, m.positionProfit, m.marketValue);
        return view->model()->cells(view->model()->rowOf("A"));
    };
    // Price 0 is the reference row. Its equity is 1845, which is 600 above the record's base of
    // 1245, and the position margin keeps the risk degree above zero.
    const M::Cells withoutPrice = rowAt(0);
    EXPECT_DOUBLE_EQ(withoutPrice[M::DynamicEquity].toDouble(), 1000 + 50 - 5 + 300 - 100 + 600);
    EXPECT_GT(withoutPrice[M::RiskDegree].toDouble(), 0);
    for (const double absent : {DBL_MAX, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), 99999999999.0}) {
        SCOPED_TRACE(absent);
        // A real price moves the row first, so the equality below cannot pass merely because the
        // row was left unchanged.
        EXPECT_NE(rowAt(3100), withoutPrice);
        const M::Cells shown = rowAt(absent);
        EXPECT_EQ(shown, withoutPrice);
        for (const QVariant& value : shown)
            if (value.userType() == QMetaType::Double)
                EXPECT_TRUE(std::isfinite(value.toDouble()));
    }
}

TEST_F(FundsViewTest, StatisticWithoutARowTouchesNothing)
{
    g_pBZData->setTradingAccount(fundsRecord("A"));
    // The statistic for A is ignored both before any row exists and, below, when only B has a row.
    view->doStatistic("A", 0, 0, 999, 999);
    arrive(*view, fundsRecord("B"));
    view->doStatistic("A", 0, 0, 999, 999);

    TradingAccount cached{};
    g_pBZData->getTradingAccount(cached, "A");
    // 20 is the position profit the record came with, so nothing was written back. The stat cache
    // has no entry for A at all.
    EXPECT_EQ(cached.PositionProfit, 20);
    EXPECT_TRUE(fieldText(cachedStat("A").AccountID).isEmpty());
    EXPECT_EQ(cell(*view, "B", M::MarketValue), QVariant("--"));
}

// The link threads store newer records while statistics arrive: no
// statistic ever puts back a record older than one already stored.
TEST_F(FundsViewTest, StatisticsNeverUndoARecordStoredMeanwhile)
{
    arrive(*view, fundsRecord("A"));
    constexpr int kRecords = 20000;
    std::atomic<int> stored{0};
    // The writer stores records with ever larger deposits, while the main thread keeps running
    // statistics that rewrite the cached record.
    std::thread writer([&] {
        for (int i = 1; i <= kRecords; ++i) {
            TradingAccount record = fundsRecord("A");
            record.Deposit = i;
            g_pBZData->setTradingAccount(record);
            stored = i;
        }
    });
    int lost = 0;
    // Runs at least 1000 statistics and keeps going until the writer has stored its last record.
    for (int statistics = 0; stored < kRecords || statistics < 1000; ++statistics) {
        view->doStatistic("A", 0, 0, statistics % 7, 1);
        // stored is read only after the statistic returns. A cached deposit below it can therefore
        // come only from a statistic that wrote back a record it read before that store.
        const int before = stored;
        TradingAccount cached{};
        g_pBZData->getTradingAccount(cached, "A");
        lost += cached.Deposit < before;
    }
    writer.join();
    EXPECT_EQ(lost, 0);
    TradingAccount cached{};
    g_pBZData->getTradingAccount(cached, "A");
    // Once both sides are done, the writer's last record must be the one that survives.
    EXPECT_EQ(cached.Deposit, kRecords);
}

TEST_F(FundsViewTest, SelectionShowsTheAccountAndEverythingBelow)
{
    for (const char* id : {"A", "B", "C", "D", "X"})
        arrive(*view, fundsRecord(id));
    // The expected rows for each selection. With the chain A, B, C, D and X apart, an id the tree
    // does not know shows nothing.
    const struct
    {
        const char* selected;
        QStringList shown;
    } cases[] = {
        {"A", {"A", "B", "C", "D"}},
        {"C", {"C", "D"}},
        {"X", {"X"}},
        {"nobody", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        tree.current = c.selected;
        view->doCurrentAccountChange(c.selected);
        EXPECT_EQ(shownKeys(*view->proxy()), c.shown);
        // With no rows shown there is no current index to check.
        if (!c.shown.isEmpty())
            EXPECT_EQ(view->tableView()->currentIndex().data().toString(), c.selected);
    }
    // An account without a row of its own shows the rows below it.
    view->removeAccount("B");
    view->doCurrentAccountChange("B");
    EXPECT_EQ(shownKeys(*view->proxy()), (QStringList{"C", "D"}));
    // A new row below the selection joins the shown ones.
    tree.current = "B";
    // E is registered under D before its record arrives, so the new row passes the filter on
    // arrival.
    tree.parents.insert("E", "D");
    arrive(*view, fundsRecord("E"));
    EXPECT_EQ(shownKeys(*view->proxy()), (QStringList{"C", "D", "E"}));
}

TEST_F(FundsViewTest, ChildCountChangeRewritesTheTypeAndRemovalKeepsTheCache)
{
    g_pBZData->setAccountLevel("A", "|r|s|t|A|"); // a first-level agent
    arrive(*view, fundsRecord("A"));
    const QString before = cell(*view, "A", M::AccountType).toString();
    // Raising the child count changes the type text. The view picks this up only through
    // doAcctChildCountChange, and it ignores the unknown id.
    g_pBZData->incChildCount("A");
    const QString after = g_pBZData->accountTypeText("A");
    ASSERT_NE(before, after);
    view->doAcctChildCountChange("A");
    view->doAcctChildCountChange("unknown");
    EXPECT_EQ(cell(*view, "A", M::AccountType).toString(), after);

    // A second removal of the same key does nothing. Removal drops the row but leaves the cached
    // stat.
    view->removeAccount("A");
    view->removeAccount("A");
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(fieldText(cachedStat("A").AccountID), "A");
}

// Rows move when the user sorts and stay put when figures change; rows that
// arrive later go at the end.
TEST_F(FundsViewTest, SortingOnlyOnHeaderClick)
{
    const double profits[] = {30, 10, 20};
    const char* ids[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
        arrive(*view, fundsRecord(ids[i]));
    for (int i = 0; i < 3; ++i)
        view->doStatistic(ids[i], 0, 0, profits[i], 0);
    QHeaderView* header = view->tableView()->horizontalHeader();
    // doSort receives only the column, so the order comes from the indicator set here.
    header->setSortIndicator(M::PositionProfit, Qt::AscendingOrder);
    view->doSort(M::PositionProfit);
    EXPECT_EQ(shownKeys(*view->proxy()), (QStringList{"B", "C", "A"}));

    // A's profit drops to 0 and D arrives, yet no row moves until the next doSort, and D is
    // appended last.
    view->doStatistic("A", 0, 0, 0, 0);
    arrive(*view, fundsRecord("D"));
    EXPECT_EQ(shownKeys(*view->proxy()), (QStringList{"B", "C", "A", "D"}));
    // Selection changes refilter the rows but keep their order.
    view->doCurrentAccountChange("nobody");
    view->doCurrentAccountChange("A");
    EXPECT_EQ(shownKeys(*view->proxy()), (QStringList{"B", "C", "A", "D"}));

    // Descending puts C at 20 first, then D, which still has the record's position profit of 20,
    // then B at 10 and A at 0. The tie keeps C before D, as they stood.
    header->setSortIndicator(M::PositionProfit, Qt::DescendingOrder);
    view->doSort(M::PositionProfit);
    EXPECT_EQ(shownKeys(*view->proxy()), (QStringList{"C", "D", "B", "A"}));
}

// Figures sort by value, -5 before 10 before 27, descending the exact
// reverse; the market value of an account before its first statistics
// ("--", drawn as 0.00) sorts as 0.
TEST_F(FundsViewTest, FiguresSortByTheValueDrawn)
{
    // D gets no statistic, so its position profit stays at the record's 20 and its market value at
    // "--".
    const char* ids[] = {"A", "B", "C", "D"};
    const double values[] = {27, -5, 10};
    for (const char* id : ids)
        arrive(*view, fundsRecord(id));
    for (int i = 0; i < 3; ++i)
        view->doStatistic(ids[i], 0, 0, values[i], values[i]);
    ASSERT_EQ(cell(*view, "D", M::MarketValue), QVariant(QStringLiteral("--")));
    // Ascending position profit is B -5, C 10, D 20, A 27. Ascending market value is B -5, D 0, C
    // 10, A 27.
    const struct
    {
        int column;
        QStringList ascending;
    } columns[] = {
        {M::PositionProfit, {"B", "C", "D", "A"}},
        {M::MarketValue, {"B", "D", "C", "A"}},
    };
    QHeaderView* header = view->tableView()->horizontalHeader();
    for (const auto& c : columns) {
        header->setSortIndicator(c.column, Qt::AscendingOrder);
        view->doSort(c.column);
        EXPECT_EQ(shownKeys(*view->proxy()), c.ascending) << qPrintable(M::headerText(c.column));
        header->setSortIndicator(c.column, Qt::DescendingOrder);
        view->doSort(c.column);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(shownKeys(*view->proxy()), descending) << qPrintable(M::headerText(c.column));
    }
}

// The header state file keeps the sizes; the indicator always starts at
// column 0 ascending.
TEST_F(FundsViewTest, HeaderStateKeepsSizesNotTheSortIndicator)
{
    QHeaderView* header = view->tableView()->horizontalHeader();
    header->resizeSection(1, 173);
    header->setSortIndicator(5, Qt::DescendingOrder);
    // Destroying the view writes the header state file checked below.
    view.reset();
    EXPECT_FALSE(readFile("../config/VTdAcctView.view").isEmpty());

    // The new view reads that file back, restoring the section size but not the indicator.
    view = std::make_unique<VTdAcctView>();
    header = view->tableView()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(1), 173);
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

} // namespace
