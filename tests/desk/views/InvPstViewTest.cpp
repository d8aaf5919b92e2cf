/*
 * Tests the positions view and its model. Position records add, rewrite or remove rows keyed by
 * account, instrument and direction, and profit updates rewrite only the live columns of their
 * row, including updates sent from another thread. A fake account tree chooses which rows the
 * current account shows, and header clicks sort numbers by value and texts as text. The tests also
 * cover the force-close menu and the detail box, the close dialog on double-click, and the header
 * state kept between runs. SetUp registers ag2512 with multiplier 15 and tick 0.001, which set the
 * decimals and the averages the tests expect.
 */
#include "ClosePositionDialog.h"
#include "EventLoopWait.h"
#include "AnsweringBoxes.h"
#include "ModalBoxes.h"
#include "VBZData.h"
#include "VInvPstModel.h"
#include "VInvPstView.h"
#include "ViewsFixture.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>
#include <thread>

using kuno::risk::InvestorPosition;
using M = VInvPstModel;

namespace {

// Hedge flag and position date are both fixed at '1'; today is the part of volume opened today,
// and it may exceed volume.
InvestorPosition position(const char* investor, const char* instrument, char direction, int volume,
                          int today = 0)
{
    InvestorPosition p{};
    std::strcpy(p.InvestorID, investor);
    std::strcpy(p.InstrumentID, instrument);
    p.PosiDirection = direction;
    p.HedgeFlag = '1';
    p.PositionDate = '1';
    p.Position = volume;
    p.TodayPosition = today;
    return p;
}

// Reads every column's display text, so one compare checks a whole row.
QStringList rowTexts(const VInvPstModel& model, int row)
{
    QStringList texts;
    for (int column = 0; column < M::ColumnCount; ++column)
        texts << model.index(row, column).data().toString();
    return texts;
}

// The accounts of the visible rows, top to bottom.
QStringList shownAccounts(const VInvPstView& view)
{
    QStringList accounts;
    // Reads through the table's own model, so hidden rows are left out and the order is the order
    // on screen.
    const QAbstractItemModel* shown = view.tableView()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        accounts << shown->index(row, M::InvestorID).data().toString();
    return accounts;
}

// An account tree of fixed ids: A over B over C, and D apart.
struct FakeTree
{
    QString current;
    // Maps each account to its descendants by depth: A has B at depth 1 and C at depth 2, and D
    // has no entry.
    QMap<QString, QMap<int, QStringList>> levels = {
        {"A", {{1, {"B"}}, {2, {"C"}}}},
        {"B", {{1, {"C"}}}},
    };

    VInvPstView::AccountTree tree()
    {
        VInvPstView::AccountTree t;
        t.currentAccount = [this] { return current; };
        t.childAccountsByDepth = [this](const QString& account) { return levels.value(account); };
        // Flattens the levels in depth order, so A gives B and then C.
        t.childAccounts = [this](const QString& account) {
            QStringList all;
            for (const QStringList& level : levels.value(account))
                all += level;
            return all;
        };
        return t;
    }
};

class InvPstViewTest : public ViewsFixture
{
protected:
    void SetUp() override
    {
        ViewsFixture::SetUp();
        CThostFtdcInstrumentField inst{};
        std::strcpy(inst.InstrumentID, "ag2512");
        inst.VolumeMultiple = 15;
        inst.PriceTick = 0.001;
        g_pBZData->setInstrument(inst);
    }

    // Shows the view with a row per record and returns the table's rect of a row.
    QPoint rowCenter(VInvPstView& view, int shownRow)
    {
        // The view is shown only once, and later calls reuse the shown window.
        if (!view.isVisible()) {
            view.resize(900, 300);
            view.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        }
        QTableView* table = view.tableView();
        // The centre of column 1 lies inside the row, so the point selects that row.
        return table->visualRect(table->model()->index(shownRow, 1)).center();
    }
};

TEST_F(InvPstViewTest, FormHeaderAndDelegates)
{
    VInvPstView view;
    EXPECT_EQ(view.objectName(), "VInvPstView");
    EXPECT_EQ(view.windowTitle(), "持仓信息");
    EXPECT_EQ(view.tableView()->objectName(), "tb_view");
    QStringList headers;
    for (int column = 0; column < M::ColumnCount; ++column)
        headers << view.tableView()->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"投资者代码", "合约代码", "持仓多空", "开仓均价", "持仓均价", "最新价", "手续费",
                                    "持仓盈亏", "逐笔盈亏", "上日持仓", "今日持仓", "可平量", "占用的保证金",
                                    "持仓市值", "投机套保", "持仓日期"}));
    // Before any click the view sorts by column 0 in ascending order.
    EXPECT_EQ(view.tableView()->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(view.tableView()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(view.tableView()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view.contextMenu()->actions(), QList<QAction*>({view.closeAction(), view.detailAction()}));
    EXPECT_EQ(view.closeAction()->text(), "强平持仓");
    EXPECT_EQ(view.detailAction()->text(), "仓位明细");

    EXPECT_NE(qobject_cast<VPosiDirectionDelegate*>(view.tableView()->itemDelegateForColumn(2)), nullptr);
    EXPECT_NE(qobject_cast<VHedgeFlagDelegate*>(view.tableView()->itemDelegateForColumn(14)), nullptr);
    EXPECT_NE(qobject_cast<VInstDateDelegate*>(view.tableView()->itemDelegateForColumn(15)), nullptr);
    const struct
    {
        const char* code;
        const char* direction;
        const char* hedge;
        const char* date;
    } labels[] = {
        {"1", "净", "投机", "今日持仓"},
        {"2", "多头", "套利", "历史持仓"},
        {"3", "空头", "套保", "未定义"},
        {"4", "未定义", "未定义", "未定义"},
        {"", "未定义", "未定义", "未定义"},
    };
    // Code "4" and the empty code fall to the same undefined words in all three delegates.
    for (const auto& l : labels) {
        EXPECT_EQ(VPosiDirectionDelegate::words(l.code), l.direction) << l.code;
        EXPECT_EQ(VHedgeFlagDelegate::words(l.code), l.hedge) << l.code;
        EXPECT_EQ(VInstDateDelegate::words(l.code), l.date) << l.code;
    }
}

TEST_F(InvPstViewTest, RecordsAddRewriteAndRemoveRowsByTheirKey)
{
    VInvPstView view;
    const VInvPstModel& model = *view.model();

    // OpenCost 5625 divided by 5 lots and multiplier 15 gives the average 75.000; PositionCost
    // 6000 gives 80.000 and is also the market value before a tick; column 9 is 5 - 7 = -2.
    InvestorPosition longOne = position("8001", "ag2512", '2', 5, 7);
    longOne.OpenCost = 75 * 5 * 15;      // 75 a unit
    longOne.PositionCost = 80 * 5 * 15;  // 80 a unit
    longOne.Commission = 1.5;
    longOne.PositionProfit = -12.25;
    longOne.UseMargin = 3000;
    view.doRecvInvPstData(longOne);
    ASSERT_EQ(model.rowCount(), 1);
    // Three decimals for a price tick of 0.001, but two for the market value
    // until a tick; column 9 may go below zero; no tick yet: last price 0.
    EXPECT_EQ(rowTexts(model, 0), QStringList({"8001", "ag2512", "2", "75.000", "80.000", "0.000", "1.500", "-12.250",
                                               "0.000", "-2", "7", "5", "3000.000", "6000.00", "1", "1"}));

    view.doRecvInvPstData(position("8001", "ag2512", '3', 4));
    view.doRecvInvPstData(position("8002", "ag2512", '2', 1));
    // Direction is part of the key, so the 8001 short position becomes a second row.
    ASSERT_EQ(model.rowCount(), 3) << "long and short of one account are two rows";

    // This rewrites row 1 in place: closable volume becomes 9 and yesterday's part 9 - 2 = 7.
    InvestorPosition rewritten = position("8001", "ag2512", '3', 9, 2);
    view.doRecvInvPstData(rewritten);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.text(1, M::ClosableVolume), "9") << "rewritten in place";
    EXPECT_EQ(model.text(1, M::YesterdayPosition), "7");

    // The cases run one after another on the same rows; the last case checks that the key index
    // still finds 8002 after the earlier removal moved it up a row.
    const struct
    {
        const char* name;
        InvestorPosition record;
        QStringList accountsAfter;
    } cases[] = {
        {"no investor: ignored", position("", "ag2512", '2', 3), {"8001", "8001", "8002"}},
        {"position 0 removes its row", position("8001", "ag2512", '3', 0), {"8001", "8002"}},
        {"position 0 without a row adds nothing", position("8001", "ag2512", '3', 0), {"8001", "8002"}},
        {"negative without a row adds nothing", position("8003", "ag2512", '2', -1), {"8001", "8002"}},
        {"the other direction is another key", position("8002", "ag2512", '3', 0), {"8001", "8002"}},
        {"key still found after the removal", position("8002", "ag2512", '2', 0), {"8001"}},
    };
    for (const auto& c : cases) {
        view.doRecvInvPstData(c.record);
        QStringList accounts;
        for (int row = 0; row < model.rowCount(); ++row)
            accounts << model.text(row, M::InvestorID);
        EXPECT_EQ(accounts, c.accountsAfter) << c.name;
    }
}

// A front marks a missing last price with the largest double, infinity or
// NaN: the row shows what it shows before the instrument's first tick.
TEST_F(InvPstViewTest, ARowWhoseTickHasNoLastPriceShowsItAsWithoutATick)
{
    // ag2606 is registered with the same multiplier and tick as ag2512, so its expected texts
    // follow the same arithmetic.
    InvestorPosition held = position("8001", "ag2606", '2', 5, 2);
    held.OpenCost = 75 * 5 * 15;
    held.PositionCost = 80 * 5 * 15;
    CThostFtdcInstrumentField inst{};
    std::strcpy(inst.InstrumentID, "ag2606");
    inst.VolumeMultiple = 15;
    inst.PriceTick = 0.001;
    g_pBZData->setInstrument(inst);
    // A fresh view for each tick means each result shows only that tick's effect.
    const auto rowWithTick = [&](double lastPrice) {
        CThostFtdcDepthMarketDataField tick{};
        std::strcpy(tick.InstrumentID, "ag2606");
        tick.LastPrice = lastPrice;
        g_pBZData->setDepthMarketData(tick);
        VInvPstView view;
        view.doRecvInvPstData(held);
        return rowTexts(*view.model(), 0);
    };
    // With no last price, the last price and floating profit show 0, and the market value falls
    // back to the cost, 6000.00.
    const QStringList withoutTick = rowWithTick(0);
    EXPECT_EQ(withoutTick[M::LastPrice], "0.000");
    EXPECT_EQ(withoutTick[M::FloatProfit], "0.000");
    EXPECT_EQ(withoutTick[M::MarketValue], "6000.00");
    // Each of these values, the last one finite, must give exactly the row a tick-less instrument
    // gives.
    for (const double absent : {DBL_MAX, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), 99999999999.0})
        EXPECT_EQ(rowWithTick(absent), withoutTick) << absent;
    EXPECT_EQ(rowWithTick(77)[M::LastPrice], "77.000");
}

TEST_F(InvPstViewTest, TicksRewriteTheLiveColumnsOfTheirRowOnly)
{
    VInvPstView view;
    const VInvPstModel& model = *view.model();
    view.doRecvInvPstData(position("8001", "ag2512", '2', 5));
    view.doRecvInvPstData(position("8001", "ag2512", '3', 5));
    view.doRecvInvPstData(position("8001", "cu2601", '2', 5));
    const QStringList before[] = {rowTexts(model, 0), rowTexts(model, 1), rowTexts(model, 2)};
    // A record with zero cost shows a market value of "0.00" with two decimals before any update.
    EXPECT_EQ(before[0][M::MarketValue], "0.00");

    // Unknown keys: no row changes and none is added.
    view.doUpdatePositionProfit("8009", "ag2512", "2", 1, 2, 3, 4);
    // An unknown account, an unknown instrument, direction "1" and an empty direction each match
    // no row.
    view.doUpdatePositionProfit("8001", "ag2601", "2", 1, 2, 3, 4);
    view.doUpdatePositionProfit("8001", "ag2512", "1", 1, 2, 3, 4);
    view.doUpdatePositionProfit("8001", "ag2512", "", 1, 2, 3, 4);
    ASSERT_EQ(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(rowTexts(model, row), before[row]) << row;

    // value -> profit, price -> last price, marketValue, dOpenValue -> floating.
    view.doUpdatePositionProfit("8001", "ag2512", "3", 10.5, 5123.25, 384243.75, -7);
    // With 10.5, 5123.25, 384243.75 and -7, row 1 shows three-decimal texts in exactly four
    // columns.
    QStringList expected = before[1];
    expected[M::LastPrice] = "5123.250";
    expected[M::PositionProfit] = "10.500";
    expected[M::FloatProfit] = "-7.000";
    expected[M::MarketValue] = "384243.750";
    EXPECT_EQ(rowTexts(model, 1), expected) << "column 13 switches to the instrument's decimals";
    EXPECT_EQ(rowTexts(model, 0), before[0]);
    EXPECT_EQ(rowTexts(model, 2), before[2]);

    // cu2601 is not in the cache, so its market value of 3 shows as "3.00".
    view.doUpdatePositionProfit("8001", "cu2601", "2", 1, 2, 3, 4);
    EXPECT_EQ(model.text(2, M::MarketValue), "3.00") << "an instrument the cache does not know: 2 decimals";
}

// The market feed's signals as the feed declares them.
class FakeFeed final : public QObject
{
    Q_OBJECT

signals:
    // The signatures match the feed's, so connectMarketFeed can connect to them; a plain QObject
    // has no such signals and the call returns false.
    void onRecvDepthMarketData(CThostFtdcDepthMarketDataField tick);
    void onUpdatePositionProfit(const QString& account, const QString& instrumentID, const QString& direction,
                                double positionProfit, double lastPrice, double marketValue, double floatProfit);
};

TEST_F(InvPstViewTest, FiguresFromAnotherThreadArriveQueued)
{
    VInvPstView view;
    view.doRecvInvPstData(position("8001", "ag2512", '2', 5));
    FakeFeed feed;
    ASSERT_TRUE(view.connectMarketFeed(&feed));
    QObject other;
    EXPECT_FALSE(view.connectMarketFeed(&other));

    // The signal is emitted on another thread, so the connection queues it; after join the row is
    // unchanged until the GUI thread's event loop runs.
    std::thread emitter([&] { emit feed.onUpdatePositionProfit("8001", "ag2512", "2", 1, 5100, 76500, 2); });
    emitter.join();
    EXPECT_EQ(view.model()->text(0, M::LastPrice), "0.000") << "not before the GUI thread runs it";
    ASSERT_TRUE(waitUntil([&] { return view.model()->text(0, M::LastPrice) == "5100.000"; }, 5000));
}

TEST_F(InvPstViewTest, TheCurrentAccountAndItsDescendantsAreShown)
{
    FakeTree tree;
    VInvPstView view;
    view.setAccountTree(tree.tree());

    // No current account: every new row is shown.
    view.doRecvInvPstData(position("A", "ag2512", '2', 1));
    // Without a current account, A and D are both shown.
    view.doRecvInvPstData(position("D", "ag2512", '2', 1));
    EXPECT_EQ(shownAccounts(view), QStringList({"A", "D"}));

    const struct
    {
        const char* current;
        QStringList shown;
    } switches[] = {
        {"A", {"A"}},
        {"D", {"D"}},
        {"", {}},
        {"unknown", {}},
    };
    for (const auto& s : switches) {
        tree.current = s.current;
        // An empty or unknown current account shows no row at all.
        view.doCurrentAccountChange(s.current);
        EXPECT_EQ(shownAccounts(view), s.shown) << s.current;
    }

    // A current account: new rows of its subtree shown, others hidden.
    tree.current = "A";
    view.doCurrentAccountChange("A");
    // While A is current, D's new row is hidden, which gives A (ag2512), C, A (cu2601), B on
    // screen.
    for (const char* account : {"C", "D", "A", "B"})
        view.doRecvInvPstData(position(account, "cu2601", '2', 1));
    EXPECT_EQ(shownAccounts(view), QStringList({"A", "C", "A", "B"}));
    EXPECT_EQ(view.tableView()->currentIndex().row(), 0) << "the last row of the account itself was current then";

    tree.current = "B";
    // C lies below B, so switching to B shows C and B and makes B's row current.
    view.doCurrentAccountChange("B");
    EXPECT_EQ(shownAccounts(view), QStringList({"C", "B"}));
    EXPECT_EQ(view.tableView()->currentIndex().data().toString(), "B");

    // A rewrite keeps the row's visibility.
    view.doRecvInvPstData(position("D", "cu2601", '2', 8));
    // D's row was hidden, and a rewrite of it stays hidden.
    EXPECT_EQ(shownAccounts(view), QStringList({"C", "B"}));

    // Removals of a hidden and a shown row; the current row stays on its position.
    view.doRecvInvPstData(position("A", "ag2512", '2', 0));
    // Removing the hidden A row changes nothing on screen; removing C leaves B shown and current.
    EXPECT_EQ(shownAccounts(view), QStringList({"C", "B"}));
    view.doRecvInvPstData(position("C", "cu2601", '2', 0));
    EXPECT_EQ(shownAccounts(view), QStringList({"B"}));
    EXPECT_EQ(view.tableView()->currentIndex().data().toString(), "B");
    // The update reaches a row under the filter; cu2601 is not in the cache, so 3 shows as "3.00".
    view.doUpdatePositionProfit("B", "cu2601", "2", 1, 2, 3, 4);
    EXPECT_EQ(view.tableView()->model()->index(0, M::MarketValue).data().toString(), "3.00");

    // Cleared tree: every row hidden, yet new rows come in shown.
    tree.current.clear();
    // Clearing the current account hides the existing rows, yet D's new row is shown; the model
    // holds 6 - 2 + 1 = 5 rows.
    view.doCurrentAccountChange("");
    EXPECT_TRUE(shownAccounts(view).isEmpty());
    view.doRecvInvPstData(position("D", "rb2601", '2', 1));
    EXPECT_EQ(shownAccounts(view), QStringList({"D"}));
    EXPECT_EQ(view.model()->rowCount(), 5);
}

TEST_F(InvPstViewTest, NumbersSortByValueTextsAsTextsAndLaterRowsGoToTheEnd)
{
    // Per column, five values whose texts sort in another order than the
    // values do.
    using Set = void (*)(InvestorPosition&, double);
    // Five records, accounts 8001 to 8005, at volume 3 each; the average-open setter writes v * 15
    // * 3, so the shown average is v itself.
    const struct
    {
        const char* name;
        int column;
        Set set;
        double values[5];
    } columns[] = {
        {"持仓盈亏", M::PositionProfit, [](InvestorPosition& p, double v) { p.PositionProfit = v; },
         {-11100, -12400, -1050, -12600, -160}},
        {"开仓均价", M::AvgOpenPrice, [](InvestorPosition& p, double v) { p.OpenCost = v * 15 * p.Position; },
         {950.5, 10200, 9999.999, 1000, 99.25}},
        {"手续费", M::Commission, [](InvestorPosition& p, double v) { p.Commission = v; },
         {5, 45.5, 120, 0, 7.25}},
        {"可平量", M::ClosableVolume, [](InvestorPosition& p, double v) { p.Position = int(v); },
         {9, 10, 2, 100, 11}},
    };
    for (const auto& c : columns) {
        VInvPstView view;
        for (int i = 0; i < 5; ++i) {
            InvestorPosition p = position(QByteArray::number(8001 + i).constData(), "ag2512", '2', 3);
            c.set(p, c.values[i]);
            view.doRecvInvPstData(p);
        }
        auto shownValues = [&] {
            QVector<double> values;
            for (int row = 0; row < view.model()->rowCount(); ++row)
                values << view.tableView()->model()->index(row, c.column).data().toString().toDouble();
            return values;
        };
        QVector<double> ascending(std::begin(c.values), std::end(c.values));
        std::sort(ascending.begin(), ascending.end());
        QHeaderView* header = view.tableView()->horizontalHeader();
        // Setting the indicator and then emitting sectionClicked runs the view's sort the way a
        // header click does.
        header->setSortIndicator(c.column, Qt::AscendingOrder);
        emit header->sectionClicked(c.column);
        EXPECT_EQ(shownValues(), ascending) << c.name;
        header->setSortIndicator(c.column, Qt::DescendingOrder);
        emit header->sectionClicked(c.column);
        std::reverse(ascending.begin(), ascending.end());
        EXPECT_EQ(shownValues(), ascending) << c.name;
    }

    // Texts stay texts; rows added after a sort go to the end.
    VInvPstView view;
    for (const char* account : {"9", "10", "2", "100"})
        view.doRecvInvPstData(position(account, "ag2512", '2', 1));
    QHeaderView* header = view.tableView()->horizontalHeader();
    header->setSortIndicator(M::InvestorID, Qt::AscendingOrder);
    view.doSort(M::InvestorID);
    // As texts, "10" < "100" < "2" < "9", the opposite of their numeric order.
    EXPECT_EQ(shownAccounts(view), QStringList({"10", "100", "2", "9"}));
    header->setSortIndicator(M::InvestorID, Qt::DescendingOrder);
    view.doSort(M::InvestorID);
    EXPECT_EQ(shownAccounts(view), QStringList({"9", "2", "100", "10"}));

    view.doRecvInvPstData(position("5", "ag2512", '2', 5));
    // A row added after a sort is appended at the end, not placed in sort order.
    EXPECT_EQ(shownAccounts(view), QStringList({"9", "2", "100", "10", "5"}));
    // Keys follow the rows they name.
    view.doRecvInvPstData(position("2", "ag2512", '2', 3));
    // Rewriting "2" in place and removing "100" shows that each key still finds its row after the
    // sort moved it.
    view.doRecvInvPstData(position("100", "ag2512", '2', 0));
    EXPECT_EQ(shownAccounts(view), QStringList({"9", "2", "10", "5"}));
    EXPECT_EQ(view.tableView()->model()->index(1, M::ClosableVolume).data().toString(), "3");
}

TEST_F(InvPstViewTest, ForceCloseAsksAndEmitsTheClosingDirection)
{
    struct Emitted
    {
        QString account, instrument;
        char direction, offset;
        int volume;
    };
    // A long position ('2') is closed by selling ('1'); short ('3') and net ('1') positions are
    // closed by buying ('0').
    const struct
    {
        char posiDirection;
        const char* words;
        char orderDirection;
    } cases[] = {
        {'2', "多头", '1'},
        {'3', "空头", '0'},
        {'1', "净", '0'},
    };
    VInvPstView view;
    for (const auto& c : cases)
        view.doRecvInvPstData(position("8001", "ag2512", c.posiDirection, 3));
    QList<Emitted> emitted;
    QObject::connect(&view, &VInvPstView::onClosePosition, [&](const QString& a, const QString& i, const char& d,
                                                       const char& o, const int& v) {
        emitted.append({a, i, d, o, v});
    });

    for (int row = 0; row < 3; ++row) {
        // The right-click selects the row under the point and opens the menu.
        view.doRightMenu(rowCenter(view, row));
        EXPECT_TRUE(view.contextMenu()->isVisible());
        view.contextMenu()->hide();
        {
            // Declining asks the question once and emits nothing.
            Answering no(false);
            view.closeAction()->trigger();
            EXPECT_EQ(no.texts.size(), 1);
        }
        EXPECT_TRUE(emitted.isEmpty()) << "declined";
        Answering yes(true);
        view.closeAction()->trigger();
        ASSERT_EQ(yes.texts.size(), 1);
        EXPECT_EQ(yes.texts[0], QString("确定强平账号：8001,合约：ag2512，方向：%1 吗？").arg(cases[row].words));
        ASSERT_EQ(emitted.size(), 1);
        EXPECT_EQ(emitted[0].account, "8001");
        EXPECT_EQ(emitted[0].instrument, "ag2512");
        EXPECT_EQ(emitted[0].direction, cases[row].orderDirection) << cases[row].words;
        // The force-close leaves the offset and the volume empty, '\0' and 0.
        EXPECT_EQ(emitted[0].offset, '\0');
        EXPECT_EQ(emitted[0].volume, 0);
        emitted.clear();
    }

    // Outside the rows: no menu.
    view.contextMenu()->hide();
    // Near the bottom of the viewport, below the three rows, there is no row, so no menu opens.
    view.doRightMenu(QPoint(5, view.tableView()->viewport()->height() - 2));
    EXPECT_FALSE(view.contextMenu()->isVisible());
}

TEST_F(InvPstViewTest, PositionDetailListsTheDescendantsLevelByLevelEscaped)
{
    FakeTree tree;
    tree.levels = {{"A", {{1, {"B<1>", "B2", "B3"}}, {2, {"C&1"}}, {3, {"E"}}}}};
    VInvPstView view;
    view.setAccountTree(tree.tree());
    const struct
    {
        const char* account;
        const char* instrument;
        char direction;
        int volume;
    } rows[] = {
        {"A", "ag2512", '2', 9},  {"C&1", "ag2512", '2', 4}, {"B2", "ag2512", '2', 2},
        {"B<1>", "ag2512", '2', 3}, {"B3", "ag2512", '3', 6}, {"E", "cu2601", '2', 1},
    };
    // B2's row arrives before B<1>'s, yet the detail lists B<1> first, because lines follow the
    // tree's order within a level.
    for (const auto& r : rows)
        view.doRecvInvPstData(position(r.account, r.instrument, r.direction, r.volume));

    view.doRightMenu(rowCenter(view, 0));
    view.contextMenu()->hide();
    // Row 0 is A's long ag2512 row, and the heading shows its volume of 9.
    EXPECT_EQ(view.detailHeading(), "当前账号：A,合约：ag2512，方向：多头  数量 9");
    // B3 holds the other direction, E another instrument: level 3 adds no line.
    EXPECT_EQ(view.detailHtml(), "账号：B&lt;1&gt;,合约：ag2512，方向：多头  数量 3<br>"
                                 "账号：B2,合约：ag2512，方向：多头  数量 2<br>"
                                 "========以上均为同级账号(相差:1级)=======<br>"
                                 "账号：C&amp;1,合约：ag2512，方向：多头  数量 4<br>"
                                 "========以上均为同级账号(相差:2级)=======<br>");

    ModalBoxes boxes;
    // The detail box's text is the heading.
    view.detailAction()->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].title, "仓位明细");
    EXPECT_EQ(boxes.boxes[0].text, view.detailHeading());

    // A direction code outside 1..3: no direction words.
    view.doRecvInvPstData(position("A", "rb2601", '9', 1));
    // Row 6 is the seventh row, the one just added.
    view.doRightMenu(rowCenter(view, 6));
    view.contextMenu()->hide();
    EXPECT_EQ(view.detailHeading(), "当前账号：A,合约：rb2601，方向：  数量 1");
    EXPECT_EQ(view.detailHtml(), "");
}

TEST_F(InvPstViewTest, DoubleClickOpensTheCloseDialogWithYesterdayAndToday)
{
    VInvPstView view;
    // Position 10 with 4 opened today leaves 6 from yesterday.
    view.doRecvInvPstData(position("8001", "ag2512", '3', 10, 4));
    QStringList seen;
    ModalBoxes boxes;
    // The hook reads the dialog and then closes it, so the double-click's modal dialog returns.
    boxes.onOtherModal = [&](QWidget* modal) {
        auto* dialog = qobject_cast<ClosePositionDialog*>(modal);
        if (dialog != nullptr) {
            seen << dialog->windowTitle() << dialog->lb_instrument->text() << dialog->lb_direc->text()
                 << dialog->lb_valueYd->text() << dialog->lb_valueTd->text()
                 << QString::number(dialog->sp_valueYd->value()) << QString::number(dialog->sp_valueTd->value());
        }
        modal->close();
    };
    const QPoint at = rowCenter(view, 0);
    view.doDoubleClicked(view.tableView()->indexAt(at));
    // Each spin box starts at its part's full volume: 6 from yesterday and 4 from today.
    EXPECT_EQ(seen, QStringList({"平仓", "ag2512", "空头", "6", "4", "6", "4"}));
}

TEST_F(InvPstViewTest, HeaderStateSurvivesRunsButNotItsSortIndicator)
{
    const QString state = "../config/VInvPstView.view";
    const QString backup = "../config/VInvPstView.bac.view";
    // Each run reads the width of section 3 saved by the run before it (100 + run - 1), while the
    // sort indicator always comes back as column 0 ascending.
    for (int run = 1; run <= 3; ++run) {
        VInvPstView view;
        QHeaderView* header = view.tableView()->horizontalHeader();
        if (run > 1) {
            EXPECT_EQ(header->sectionSize(3), 100 + run - 1) << run;
        }
        EXPECT_EQ(header->sortIndicatorSection(), 0) << run;
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder) << run;
        header->resizeSection(3, 100 + run);
        header->setSortIndicator(5, Qt::DescendingOrder);
    }
    EXPECT_TRUE(QFile::exists(state));
    EXPECT_TRUE(QFile::exists(backup));

    // An empty state file falls back to the backup the second run left.
    ASSERT_TRUE(writeFile(state, QByteArray("")));
    // The backup holds the second run's width, 102, not the 103 that the third run saved.
    VInvPstView view;
    EXPECT_EQ(view.tableView()->horizontalHeader()->sectionSize(3), 102);
}

} // namespace

#include "InvPstViewTest.moc"
