/*
 * Tests the order view: its table and menu, the words shown for order codes, which repeated
 * records rewrite a row, how rows are keyed, the account filter, price decimals, cell texts, value
 * sorting and the refresh request. The fixture gives the view an account scope of two callbacks:
 * one returns the test's current account, the other walks the parents map upward to tell whether
 * an account lies under a given ancestor. select changes that account and then notifies the view,
 * and shown reads what the proxy lets through as "account/local number/status". One test drives
 * the row proxy alone on a model that counts its reads.
 */
#include "ModalBoxes.h"
#include "VBZData.h"
#include "VBZRisk.h"
#include "VItemDelegates.h"
#include "VOrderModel.h"
#include "VOrderView.h"
#include "VShownRowsProxy.h"
#include "ViewsFixture.h"

#include "EventLoopWait.h"

#include <QHeaderView>
#include <QMap>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstring>
#include <utility>

using kuno::risk::CThostFtdcOrderField;

namespace {

// A zeroed record with fixed instrument rb2501, buy direction, offset "0", time 09:30:01 and price
// 3500; strcpy needs each text to fit its fixed-size array. Status defaults to '3' and volume to
// 1.
CThostFtdcOrderField order(const char* account, const char* localID, char status = '3', int volume = 1)
{
    CThostFtdcOrderField o{};
    std::strcpy(o.InvestorID, account);
    std::strcpy(o.OrderLocalID, localID);
    std::strcpy(o.InstrumentID, "rb2501");
    std::strcpy(o.CombOffsetFlag, "0");
    std::strcpy(o.InsertTime, "09:30:01");
    o.Direction = '0';
    o.OrderStatus = status;
    o.VolumeTotalOriginal = volume;
    o.LimitPrice = 3500;
    return o;
}

// A small account tree: A above A1 above A11; B alone.
class OrderViewTest : public ViewsFixture
{
protected:
    void SetUp() override
    {
        ViewsFixture::SetUp();
        // The view gets the current account on demand, so select must set it before notifying.
        view.setAccountScope({[this] { return current; },
                              [this](const QString& account, const QString& ancestor) {
                                  // parents.value gives an empty string for a root, which ends the
                                  // walk: for A11 it visits A1, then A, then stops. An account is
                                  // never its own ancestor here, and an unknown account has none.
                                  for (QString up = parents.value(account); !up.isEmpty(); up = parents.value(up))
                                      if (up == ancestor)
                                          return true;
                                  return false;
                              }});
    }

    void select(const QString& account)
    {
        current = account;
        // Called after current is set, so the view's scope callback already returns the new
        // account.
        view.doCurrentAccountChange(account);
    }

    // The shown rows as "account/local number/status", in table order.
    QStringList shown() const
    {
        QStringList rows;
        const QAbstractItemModel* model = view.tableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << QStringList{model->index(row, VOrderModel::Account).data().toString(),
                                model->index(row, VOrderModel::LocalID).data().toString(),
                                model->index(row, VOrderModel::Status).data().toString()}
                        .join('/');
        return rows;
    }

    QString current;
    // Child to parent: A1 under A, A11 under A1; A and B are roots.
    const QMap<QString, QString> parents = {{"A1", "A"}, {"A11", "A1"}};
    // Built before SetUp runs; the scope is attached in SetUp.
    VOrderView view;
};

TEST_F(OrderViewTest, FormTableAndMenuAreSetUp)
{
    EXPECT_EQ(view.objectName(), "VOrderView");
    EXPECT_EQ(view.size(), QSize(590, 280));
    // The window title the form sets, checked as it stands.
    EXPECT_EQ(view.windowTitle(), "VInsertPanel");
    QTableView* table = view.findChild<QTableView*>("tb_view");
    ASSERT_EQ(table, view.tableView());
    EXPECT_EQ(table->contextMenuPolicy(), Qt::CustomContextMenu);
    // The table shows the proxy, and the proxy reads the order model.
    EXPECT_EQ(table->model(), view.proxy());
    EXPECT_EQ(view.proxy()->sourceModel(), view.model());

    QStringList headers;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        headers << table->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"账号", "本地报单号", "合约代码", "买卖", "开平", "数量", "价格", "报单状态",
                                    "委托时间", "状态信息"}));
    EXPECT_NE(qobject_cast<VDirectionDelegate*>(table->itemDelegateForColumn(3)), nullptr);
    EXPECT_NE(qobject_cast<VOffsetDelegate*>(table->itemDelegateForColumn(4)), nullptr);
    EXPECT_NE(qobject_cast<VOrderStatusDelegate*>(table->itemDelegateForColumn(7)), nullptr);
    // The remaining columns draw their raw text with the default delegate.
    for (int column : {0, 1, 2, 5, 6, 8, 9})
        EXPECT_EQ(table->itemDelegateForColumn(column), nullptr) << column;

    QHeaderView* header = table->horizontalHeader();
    EXPECT_TRUE(header->stretchLastSection());
    EXPECT_TRUE(header->isSortIndicatorShown());
    // The table starts sorted by column 0 ascending.
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    // The context menu holds a single refresh action.
    ASSERT_EQ(view.menu()->actions().size(), 1);
    EXPECT_EQ(view.menu()->actions().first()->text(), "刷新报单");
}

TEST_F(OrderViewTest, CodesReadAsWordsAndAnythingElseIsUndefined)
{
    struct Case
    {
        QString (*words)(const QString&);
        const char* code;
        const char* shown;
    };
    // Only exact codes map to words; other text, longer codes such as "01" and the empty string
    // all give the default word. Status 'a' has a word of its own, and the status codes are case
    // sensitive: 'c' maps, 'C' does not.
    const Case cases[] = {
        {VDirectionDelegate::words, "0", "买"},       {VDirectionDelegate::words, "1", "卖"},
        {VDirectionDelegate::words, "2", "未定义"},   {VDirectionDelegate::words, "", "未定义"},
        {VOffsetDelegate::words, "0", "开仓"},        {VOffsetDelegate::words, "3", "平今"},
        {VOffsetDelegate::words, "5", "强减"},        {VOffsetDelegate::words, "6", "本地强平"},
        {VOffsetDelegate::words, "7", "未定义"},      {VOffsetDelegate::words, "01", "未定义"},
        {VOrderStatusDelegate::words, "0", "全部成交"}, {VOrderStatusDelegate::words, "1", "部分成交还在队列中"},
        {VOrderStatusDelegate::words, "5", "撤单"},   {VOrderStatusDelegate::words, "a", "未知"},
        {VOrderStatusDelegate::words, "c", "已触发"}, {VOrderStatusDelegate::words, "C", "未定义"},
        {VOrderStatusDelegate::words, "6", "未定义"}, {VBanOpenTypeDelegate::words, "0", "服务器禁止"},
        {VBanOpenTypeDelegate::words, "1", "客户端禁止"}, {VBanOpenTypeDelegate::words, "2", "未定义"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.words(QString::fromUtf8(c.code)), QString::fromUtf8(c.shown)) << c.code;
}

TEST_F(OrderViewTest, OnlyFinalStatesRewriteAKnownOrder)
{
    struct Case
    {
        char next;
        const char* status;
        int volume;
    };
    // The second record of the order, with a new volume: does the row take it?
    const Case cases[] = {{'1', "3", 1}, {'3', "3", 1}, {'a', "3", 1}, {'0', "0", 7}, {'5', "5", 7}};
    for (const Case& c : cases) {
        // The refresh action runs before every case; the single-row check then shows both records
        // ended in one row.
        view.menu()->actions().first()->trigger();
        view.doRecvOrder(order("A", "11", '3', 1));
        view.doRecvOrder(order("A", "11", c.next, 7));
        ASSERT_EQ(view.model()->rowCount(), 1) << c.next;
        EXPECT_EQ(view.model()->cells(0)[VOrderModel::Status], c.status) << c.next;
        EXPECT_EQ(view.model()->cells(0)[VOrderModel::Volume], QString::number(c.volume)) << c.next;
    }
    // The last case left status "5", which reads as 撤单.
    EXPECT_EQ(VOrderStatusDelegate::words(view.model()->cells(0)[VOrderModel::Status]), "撤单");
}

TEST_F(OrderViewTest, SameLocalNumberOfTwoAccountsGivesTwoOrders)
{
    view.doRecvOrder(order("A", "11", '3'));
    view.doRecvOrder(order("B", "11", '3'));
    // The key is account and local number together: B's second record rewrites only B's row and
    // the row count stays two.
    view.doRecvOrder(order("B", "11", '0'));
    EXPECT_EQ(shown(), QStringList({"A/11/3", "B/11/0"}));
    // A final status for A rewrites A's row in place; the table order does not change.
    view.doRecvOrder(order("A", "11", '5'));
    EXPECT_EQ(shown(), QStringList({"A/11/5", "B/11/0"}));
}

TEST_F(OrderViewTest, AccountFilterFollowsTheSubtree)
{
    // Arrival order, which is also table order while no sort is applied.
    for (const auto& [account, localID] : {std::pair{"A", "1"}, {"A1", "1"}, {"B", "1"}, {"A11", "1"}, {"A", "2"}})
        view.doRecvOrder(order(account, localID));
    // With no current account every row is shown.
    EXPECT_EQ(shown(), QStringList({"A/1/3", "A1/1/3", "B/1/3", "A11/1/3", "A/2/3"}));

    select("A1");
    // A1 and its child A11 are shown; A above it and B beside it are hidden.
    EXPECT_EQ(shown(), QStringList({"A1/1/3", "A11/1/3"}));
    // A new order outside the subtree is added hidden, one inside shown.
    view.doRecvOrder(order("B", "3"));
    view.doRecvOrder(order("A11", "3"));
    EXPECT_EQ(shown(), QStringList({"A1/1/3", "A11/1/3", "A11/3/3"}));
    // A rewrite leaves the hidden state alone.
    view.doRecvOrder(order("B", "3", '0'));
    // B's second record is final, so it rewrites the row, but the row stays hidden.
    EXPECT_EQ(shown().size(), 3);

    select("A");
    // Selecting A shows A and both levels below it, in arrival order.
    EXPECT_EQ(shown(), QStringList({"A/1/3", "A1/1/3", "A11/1/3", "A/2/3", "A11/3/3"}));
    // The last row of the account is current.
    const QModelIndex currentIndex = view.tableView()->currentIndex();
    EXPECT_EQ(currentIndex.siblingAtColumn(VOrderModel::LocalID).data().toString(), "2");

    select("B");
    // B's rewritten row shows status 0 now that it is visible.
    EXPECT_EQ(shown(), QStringList({"B/1/3", "B/3/0"}));

    // The tree was cleared: every row hidden; new rows shown again.
    select("");
    EXPECT_TRUE(shown().isEmpty());
    // The model still holds all seven rows; only the proxy hides them.
    EXPECT_EQ(view.model()->rowCount(), 7);
    view.doRecvOrder(order("C", "1"));
    EXPECT_EQ(shown(), QStringList({"C/1/3"}));
}

TEST_F(OrderViewTest, PriceHasTheInstrumentsDecimalsAndAtLeastTwo)
{
    VBZData data;
    // The view reads instrument data through this global; it points to local data for the test and
    // is restored at the end.
    QPointer<VBZData> saved = g_pBZData;
    g_pBZData = &data;
    struct Case
    {
        const char* instrument;
        double tick;
        double price;
        const char* shown;
    };
    // Decimals follow the tick but never drop below two: a tick of 0.1 gives one, which is raised
    // to "3.50"; 0.001 gives three, so 3.14159 rounds to "3.142". A tick of 1, or an instrument
    // with tick 0, still gives two.
    const Case cases[] = {{"p1", 0.1, 3.5, "3.50"},       {"p3", 0.001, 3.5, "3.500"}, {"p0", 1, 3.5, "3.50"},
                          {"", 0, 3.5, "3.50"},            {"p3", 0.001, 3.14159, "3.142"}};
    for (const Case& c : cases) {
        CThostFtdcInstrumentField instrument{};
        std::strcpy(instrument.InstrumentID, c.instrument);
        instrument.PriceTick = c.tick;
        data.setInstrument(instrument);
        CThostFtdcOrderField o = order("A", "1");
        std::strcpy(o.InstrumentID, c.instrument);
        o.LimitPrice = c.price;
        EXPECT_EQ(VOrderModel::cellTexts(o)[VOrderModel::Price], c.shown) << c.instrument;
    }
    g_pBZData = saved;
}

TEST_F(OrderViewTest, CellsHoldTheRecordsTexts)
{
    CThostFtdcOrderField o = order("100001", "000123", 'c', 12);
    o.Direction = '1';
    std::strcpy(o.CombOffsetFlag, "6");
    // Full to its width with no zero byte; markup stays text.
    std::memset(o.StatusMsg, 'x', sizeof o.StatusMsg);
    std::memcpy(o.StatusMsg, "<b>", 3);
    const VOrderModel::Cells cells = VOrderModel::cellTexts(o);
    EXPECT_EQ(cells[VOrderModel::Account], "100001");
    EXPECT_EQ(cells[VOrderModel::LocalID], "000123");
    // Direction, offset and status stay raw codes in the cells; the delegates turn them into
    // words.
    EXPECT_EQ(cells[VOrderModel::Direction], "1");
    EXPECT_EQ(cells[VOrderModel::Offset], "6");
    EXPECT_EQ(cells[VOrderModel::Volume], "12");
    EXPECT_EQ(cells[VOrderModel::Status], "c");
    EXPECT_EQ(cells[VOrderModel::InsertTime], "09:30:01");
    // Markup is kept as text in the cell.
    EXPECT_TRUE(cells[VOrderModel::StatusMsg].startsWith("<b>"));
    EXPECT_EQ(cells[VOrderModel::StatusMsg].size(), int(sizeof o.StatusMsg));
}

TEST_F(OrderViewTest, HeaderClickSortsNumbersByValueAndNewRowsComeLast)
{
    // Volumes 9, 10, 100, 2 and prices 950.5, 10200, 3500, 99.25: text
    // order differs from value order in both.
    const struct
    {
        int column;
        QStringList ascending;
    } columns[] = {
        {VOrderModel::Volume, {"A/4/3", "A/1/3", "A/2/3", "A/3/3"}},
        {VOrderModel::Price, {"A/4/3", "A/1/3", "A/3/3", "A/2/3"}},
    };
    // As texts the volumes sort "10", "100", "2", "9"; as values 2, 9, 10, 100, which is rows 4,
    // 1, 2, 3. By value the prices give rows 4, 1, 3, 2.
    const int volumes[] = {9, 10, 100, 2};
    const double prices[] = {950.5, 10200, 3500, 99.25};
    for (int i = 0; i < 4; ++i) {
        CThostFtdcOrderField o = order("A", QByteArray::number(i + 1).constData(), '3', volumes[i]);
        o.LimitPrice = prices[i];
        view.doRecvOrder(o);
    }
    QHeaderView* header = view.tableView()->horizontalHeader();
    for (const auto& c : columns) {
        // Setting the indicator and emitting sectionClicked stands for a click on the header.
        header->setSortIndicator(c.column, Qt::AscendingOrder);
        emit header->sectionClicked(c.column);
        EXPECT_EQ(shown(), c.ascending) << c.column;
        header->setSortIndicator(c.column, Qt::DescendingOrder);
        emit header->sectionClicked(c.column);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        // Descending is the exact reverse, since every value is distinct.
        EXPECT_EQ(shown(), descending) << c.column;
    }

    // Rows added after a sort go last, not into their sorted place.
    view.doRecvOrder(order("A", "10", '3', 1));
    EXPECT_EQ(shown().last(), "A/10/3");
    // Local order numbers are numbers too; a text that is none comes after
    // them ascending, first descending.
    view.doRecvOrder(order("A", "x9", '3', 1));
    header->setSortIndicator(VOrderModel::LocalID, Qt::DescendingOrder);
    emit header->sectionClicked(VOrderModel::LocalID);
    EXPECT_EQ(shown(), QStringList({"A/x9/3", "A/10/3", "A/4/3", "A/3/3", "A/2/3", "A/1/3"}));
    header->setSortIndicator(VOrderModel::LocalID, Qt::AscendingOrder);
    emit header->sectionClicked(VOrderModel::LocalID);
    EXPECT_EQ(shown(), QStringList({"A/1/3", "A/2/3", "A/3/3", "A/4/3", "A/10/3", "A/x9/3"}));
    // Account ids stay texts.
    for (const char* account : {"5", "27"})
        view.doRecvOrder(order(account, "1"));
    header->setSortIndicator(VOrderModel::Account, Qt::AscendingOrder);
    emit header->sectionClicked(VOrderModel::Account);
    // Account ids compare as text, so "27" comes before "5".
    EXPECT_EQ(shown().mid(0, 2), QStringList({"27/1/3", "5/1/3"}));
    // Rows hidden and shown again by the filter keep the sorted order.
    header->setSortIndicator(VOrderModel::LocalID, Qt::DescendingOrder);
    emit header->sectionClicked(VOrderModel::LocalID);
    // B has no rows, so everything is hidden; selecting A back must restore the sorted order, not
    // arrival order.
    select("B");
    EXPECT_TRUE(shown().isEmpty());
    select("A");
    EXPECT_EQ(shown(), QStringList({"A/x9/3", "A/10/3", "A/4/3", "A/3/3", "A/2/3", "A/1/3"}));
}

// A source that counts the reads of its cells' texts.
class CountingModel final : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;
    // Counts only display-role reads, the ones a sort needs for its text; the counter is mutable
    // because data is const.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            ++reads;
        return QStandardItemModel::data(index, role);
    }
    mutable int reads = 0;
};

// A sort reads and parses each cell of its column once, not in every
// comparison: reads per comparison held the GUI thread for a large table.
TEST(ShownRowsProxy, ASortReadsEachCellOnce)
{
    // Large enough that reading per comparison would show as far more reads than rows.
    const int rows = 1000;
    CountingModel source(rows, 1);
    // Distinct numbers in a scrambled order.
    for (int row = 0; row < rows; ++row)
        source.setItem(row, 0, new QStandardItem(QString::number(row * 7919 % 1009)));
    // The proxy reads the hidden flag from VOrderModel's role and has no parent.
    VShownRowsProxy proxy(VOrderModel::HiddenRole, nullptr);
    // Set before the source so column 0 is treated as numbers from the first sort.
    proxy.setNumericColumns({0});
    proxy.setSourceModel(&source);
    ASSERT_EQ(proxy.rowCount(), rows);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        source.reads = 0;
        proxy.sort(0, order);
        // At most one read per row for the whole sort, in either order.
        EXPECT_LE(source.reads, rows) << order;
        QVector<int> shown;
        for (int row = 0; row < rows; ++row)
            shown << proxy.index(row, 0).data().toInt();
        EXPECT_TRUE(order == Qt::AscendingOrder ? std::is_sorted(shown.begin(), shown.end())
                                                : std::is_sorted(shown.rbegin(), shown.rend()))
            << order;
    }
}

// After a header sort the account's last row is the last one shown, not the
// last one to arrive.
TEST_F(OrderViewTest, TheAccountsLastRowAsShownBecomesCurrent)
{
    // Four rows in A's subtree, three of them A's own, plus one for B.
    for (const auto& [account, localID] : {std::pair{"A", "1"}, {"A1", "1"}, {"A", "2"}, {"A", "3"}, {"B", "4"}})
        view.doRecvOrder(order(account, localID));
    QHeaderView* header = view.tableView()->horizontalHeader();
    const struct
    {
        Qt::SortOrder order;
        const char* current;
    } cases[] = {{Qt::DescendingOrder, "1"}, {Qt::AscendingOrder, "3"}};
    for (const auto& c : cases) {
        header->setSortIndicator(VOrderModel::LocalID, c.order);
        emit header->sectionClicked(VOrderModel::LocalID);
        // Switching to B and back makes the view choose A's current row again under the new sort.
        select("B");
        select("A");
        const QModelIndex currentIndex = view.tableView()->currentIndex();
        // The current row belongs to A itself, not to A1 below it.
        EXPECT_EQ(currentIndex.siblingAtColumn(VOrderModel::Account).data().toString(), "A") << c.order;
        EXPECT_EQ(currentIndex.siblingAtColumn(VOrderModel::LocalID).data().toString(), QString(c.current)) << c.order;
    }
}

TEST_F(OrderViewTest, RefreshEmptiesTheTableAndShowsAFailedRequest)
{
    VBZRisk risk;
    // A risk object with no link, so any query fails; it is detached again at the end of the test.
    VDispatcher::instance()->setBZRisk(&risk);
    view.doRecvOrder(order("A", "1"));
    // Collects the message boxes the view would show, with their texts and close settings.
    ModalBoxes boxes;
    // No link: the request fails, the table stays empty. The first call of
    // the panel queries, a second one does nothing.
    view.queryOnce();
    // The table is emptied even though the request then fails.
    EXPECT_EQ(view.model()->rowCount(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1);
    // The failure text carries empty account and instrument fields.
    EXPECT_TRUE(boxes.texts.first().startsWith("请求查询报单失败-->账号:，合约: 失败,错误码;")) << boxes.texts.first().toStdString();
    // An autoClose of 0 on the failure box.
    EXPECT_EQ(boxes.boxes.first().autoClose, 0);
    view.doRecvOrder(order("A", "1"));
    view.queryOnce();
    // The second call neither queries nor clears, so the new row stays and no second box appears.
    EXPECT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(boxes.boxes.size(), 1);
    VDispatcher::instance()->setBZRisk(nullptr);
}

} // namespace
