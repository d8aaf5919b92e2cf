/*
 * Tests VBanOpenView: its form, columns, delegates and context menu, and how doRecvBanOpenData
 * adds, rewrites or removes rows keyed by account, type and rule. It also checks the local date
 * the ban-day delegate shows and the message boxes and signals behind the remove and refresh
 * actions. Last, column widths must be saved to a file and restored. Records come from ban, which
 * fixes the broker and varies the rest.
 */
#include "FieldCopy.h"
#include "ModalBoxes.h"
#include "VBanOpenView.h"
#include "VItemDelegates.h"
#include "ViewsFixture.h"

#include "EventLoopWait.h"

#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <ctime>

using kuno::risk::BanOpenInfo;

namespace {

// opCode 2 makes a record a removal in the steps below; the default 0 adds or updates.
BanOpenInfo ban(const char* account, int type, int rule, long long time = 1765411200000LL, int opCode = 0)
{
    BanOpenInfo b;
    b.AcctID = account;
    b.BrokerID = "9999";
    b.BanOpenType = type;
    b.detail = rule;
    b.Time = time;
    b.opCode = opCode;
    return b;
}

// Answers each message box as it runs, with OK or cancel, and keeps its text.
class AnswerBoxes final
{
public:
    // Unlike Answering, this closes each box with done(1) or done(0) and records every non-empty
    // plain-text label, not only the last.
    explicit AnswerBoxes(bool ok)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, ok] {
            if (auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget())) {
                for (QLabel* label : box->findChildren<QLabel*>())
                    if (label->textFormat() == Qt::PlainText && !label->text().isEmpty())
                        texts << label->text();
                box->done(ok ? 1 : 0);
            }
        });
        m_timer.start(5);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

class BanOpenViewTest : public ViewsFixture
{
protected:
    // The rows as "account/type/time/rule", in table order.
    QStringList rows(const VBanOpenView& view) const
    {
        // Cells are read as item text, so raw values are compared, not what the delegates draw.
        QStringList texts;
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            QStringList cells;
            for (int column : {VBanOpenView::Account, VBanOpenView::Type, VBanOpenView::Time, VBanOpenView::Rule})
                cells << view.model()->item(row, column)->text();
            texts << cells.join('/');
        }
        return texts;
    }
};

TEST_F(BanOpenViewTest, FormTableAndMenuAreSetUp)
{
    VBanOpenView view;
    EXPECT_EQ(view.objectName(), "VBanOpenView");
    EXPECT_EQ(view.size(), QSize(400, 300));
    EXPECT_EQ(view.windowTitle(), "禁止开仓信息");
    QTableView* table = view.findChild<QTableView*>("tb_view");
    // tableView must return the child named tb_view, and that table shows the view's own model.
    ASSERT_EQ(table, view.tableView());
    EXPECT_EQ(table->model(), view.model());
    QStringList headers;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        headers << view.model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"禁止开仓账号", "禁止开仓账号公司代码", "禁止开仓类型", "交易日", "风控规则ID"}));
    EXPECT_NE(qobject_cast<VBanOpenTypeDelegate*>(table->itemDelegateForColumn(2)), nullptr);
    EXPECT_NE(qobject_cast<VBanOpenTimeDelegate*>(table->itemDelegateForColumn(3)), nullptr);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    // Each column must be at least as wide as its header's hint, so no title is cut.
    for (int column = 0; column < view.model()->columnCount(); ++column)
        EXPECT_GE(table->horizontalHeader()->sectionSize(column), table->horizontalHeader()->sectionSizeHint(column))
            << "the title of column " << column << " is cut";
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(view.menu()->parent(), table);
    EXPECT_EQ(view.removeAction()->text(), "解除");
    EXPECT_EQ(view.updateAction()->text(), "刷新");
    // menuAccount and menuBanType stay empty and 0 until a row is clicked.
    EXPECT_TRUE(view.menuAccount().isEmpty());
    EXPECT_EQ(view.menuBanType(), 0);
}

TEST_F(BanOpenViewTest, RowsAreKeyedByAccountTypeAndRule)
{
    struct Step
    {
        BanOpenInfo record;
        QStringList rows;
    };
    const long long day1 = 1765411200000LL;
    // One day later: 86400000 ms is 24 × 3600 × 1000.
    const long long day2 = day1 + 86400000LL;
    const Step steps[] = {
        {ban("A", 1, 7), {"A/1/1765411200000/7"}},
        // A second rule of the account, then a server ban on the same rule.
        {ban("A", 1, 8), {"A/1/1765411200000/7", "A/1/1765411200000/8"}},
        {ban("A", 0, 7), {"A/1/1765411200000/7", "A/1/1765411200000/8", "A/0/1765411200000/7"}},
        // A new trading day rewrites its row in place.
        {ban("A", 1, 7, day2), {"A/1/1765497600000/7", "A/1/1765411200000/8", "A/0/1765411200000/7"}},
        // Removal takes exactly its row; one matching nothing is ignored.
        {ban("A", 1, 8, day1, 2), {"A/1/1765497600000/7", "A/0/1765411200000/7"}},
        {ban("A", 1, 9, day1, 2), {"A/1/1765497600000/7", "A/0/1765411200000/7"}},
        {ban("a", 1, 7, day1, 2), {"A/1/1765497600000/7", "A/0/1765411200000/7"}},
        // An empty account is ignored, a removal too.
        {ban("", 1, 7), {"A/1/1765497600000/7", "A/0/1765411200000/7"}},
        {ban("B", 1, 7, day1, 2), {"A/1/1765497600000/7", "A/0/1765411200000/7"}},
        {ban("A", 0, 7, day1, 2), {"A/1/1765497600000/7"}},
    };
    VBanOpenView view;
    int at = 0;
    for (const Step& step : steps) {
        // The whole table is compared after each record, so a step also checks that no other row
        // moved or changed.
        view.doRecvBanOpenData(step.record);
        EXPECT_EQ(rows(view), step.rows) << "step " << at;
        ++at;
    }
    // The broker column shows BrokerID.
    EXPECT_EQ(view.model()->item(0, VBanOpenView::Broker)->text(), "9999");
}

TEST_F(BanOpenViewTest, TradingDayIsTheLocalDate)
{
    // TZ is saved and restored because the cases change the process time zone; tzset makes the C
    // library reread it.
    const QByteArray saved = qgetenv("TZ");
    struct Case
    {
        const char* zone;
        long long time;
        const char* shown;
    };
    // Midnight UTC of 2026-12-11, and a minute before the next midnight.
    const Case cases[] = {{"UTC-8", 1796947200000LL, "2026-12-11"},
                          {"UTC-8", 1797033540000LL, "2026-12-12"},
                          {"UTC0", 1797033540000LL, "2026-12-11"},
                          {"UTC-8", 0, "1970-01-01"}};
    // In POSIX TZ syntax UTC-8 lies eight hours east of UTC, so the minute before UTC midnight
    // already falls on the next local day there, while UTC0 keeps it on the same day.
    for (const Case& c : cases) {
        qputenv("TZ", c.zone);
        tzset();
        // words takes the milliseconds as text, the form the model cell holds.
        EXPECT_EQ(VBanOpenTimeDelegate::words(QString::number(c.time)), c.shown) << c.zone << " " << c.time;
    }
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST_F(BanOpenViewTest, MenuOnARowOrBesideTheRows)
{
    VBanOpenView view;
    view.doRecvBanOpenData(ban("A", 1, 7));
    view.doRecvBanOpenData(ban("B", 0, 7));
    view.show();
    QTableView* table = view.tableView();
    ASSERT_TRUE(waitUntil([&] { return table->isVisible(); }));

    const QRect second = table->visualRect(view.model()->index(1, 0));
    // The signal is emitted as the table would emit it for a point in the second row, so the menu
    // takes that row's account and type.
    table->customContextMenuRequested(second.center());
    EXPECT_EQ(view.menuAccount(), "B");
    EXPECT_EQ(view.menuBanType(), 0);
    EXPECT_TRUE(view.removeAction()->isEnabled());
    EXPECT_TRUE(view.menu()->isVisible());
    view.menu()->hide();

    // This point lies below both rows: the menu still opens, with remove disabled and refresh
    // enabled.
    table->customContextMenuRequested(QPoint(5, table->viewport()->height() - 5));
    EXPECT_FALSE(view.removeAction()->isEnabled());
    EXPECT_TRUE(view.updateAction()->isEnabled());
    EXPECT_TRUE(view.menu()->isVisible());
    // The account of the last row clicked stays.
    EXPECT_EQ(view.menuAccount(), "B");
    view.menu()->hide();
}

TEST_F(BanOpenViewTest, LiftingAServerBanOnlyInformsAClientBanAsksFirst)
{
    struct Case
    {
        int type;
        bool yes;
        const char* text;
        bool lifted;
    };
    // Type 0 only shows a notice and never emits onRemoveBanOpen. Other types ask first, and only
    // a yes emits it with the account name.
    const Case cases[] = {{0, true, "该限制只能通过网页柜台取消！", false},
                          {1, true, "确定解除账号：期货A,的禁止开仓限制吗？", true},
                          {1, false, "确定解除账号：期货A,的禁止开仓限制吗？", false},
                          {3, true, "确定解除账号：期货A,的禁止开仓限制吗？", true}};
    for (const Case& c : cases) {
        VBanOpenView view;
        view.doRecvBanOpenData(ban(gbkBytes("期货A").c_str(), c.type, 7));
        view.show();
        // The menu is opened on row 0 to pick the row the remove action acts on, then hidden so
        // that only the message box is modal.
        view.tableView()->customContextMenuRequested(view.tableView()->visualRect(view.model()->index(0, 0)).center());
        view.menu()->hide();
        QSignalSpy lifts(&view, &VBanOpenView::onRemoveBanOpen);
        AnswerBoxes boxes(c.yes);
        view.removeAction()->trigger();
        EXPECT_EQ(boxes.texts, QStringList({QString::fromUtf8(c.text)})) << c.type;
        EXPECT_EQ(lifts.size(), c.lifted ? 1 : 0) << c.type;
        if (c.lifted)
            EXPECT_EQ(lifts.first().first().toString(), "期货A");
        // The row waits for the server's removal record.
        EXPECT_EQ(view.model()->rowCount(), 1);
    }
}

TEST_F(BanOpenViewTest, RefreshEmptiesAtOnceAndAsks)
{
    VBanOpenView view;
    view.doRecvBanOpenData(ban("A", 1, 7));
    QSignalSpy asks(&view, &VBanOpenView::onQryBanOpen);
    // Refresh empties the table and emits onQryBanOpen without waiting for an answer.
    view.updateAction()->trigger();
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_EQ(asks.size(), 1);
}

TEST_F(BanOpenViewTest, ColumnWidthsOutliveTheView)
{
    {
        VBanOpenView view;
        // Destroying the view writes the widths to ../config/VBanOpenView.view; a new view reads
        // them back.
        view.tableView()->horizontalHeader()->resizeSection(1, 177);
    }
    EXPECT_FALSE(readFile("../config/VBanOpenView.view").isEmpty());
    VBanOpenView again;
    EXPECT_EQ(again.tableView()->horizontalHeader()->sectionSize(1), 177);
}

} // namespace
