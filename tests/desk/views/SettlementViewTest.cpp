/*
 * Checks VSettlementView in four ways: its form and empty table, the conversion of one
 * Settlement_Data into display texts, the rule that the table holds at most one row, and a record
 * emitted on another thread reaching the table. The record helper builds the inputs, and rowTexts
 * reads a row back so it can be compared with cellTexts. Records reach the view by direct calls,
 * except in the last test, where they pass through the fixture's rsp object.
 */
#include "FieldCopy.h"
#include "MFunctions.h"
#include "VSettlementView.h"
#include "ViewsFixture.h"

#include "EventLoopWait.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cstring>
#include <thread>

using kuno::risk::Settlement_Data;

namespace {

// Starts from a zeroed record, so every field but the fixed trading day, the investor and the
// balance is zero; strcpy needs the investor to fit InvestorID with its terminating zero.
Settlement_Data record(const char* investor, double balance = 0)
{
    Settlement_Data data{};
    std::strcpy(data.TradingDay, "20261211");
    std::strcpy(data.InvestorID, investor);
    data.Balance = balance;
    return data;
}

// Reads the display text of every column of one row, in column order, so a whole row can be
// compared with cellTexts in one check.
QStringList rowTexts(const QStandardItemModel& model, int row = 0)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.index(row, column).data().toString();
    return texts;
}

using SettlementViewTest = ViewsFixture;

TEST_F(SettlementViewTest, FormAndTableAreSetUpAsTheDockExpects)
{
    VSettlementView view;
    EXPECT_EQ(view.objectName(), "VSettlementView");
    EXPECT_EQ(view.size(), QSize(400, 300));
    EXPECT_EQ(view.windowTitle(), "昨日结存");
    auto* layout = qobject_cast<QVBoxLayout*>(view.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->objectName(), "verticalLayout");
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QTableView* table = view.findChild<QTableView*>("tb_view");
    ASSERT_EQ(table, view.tableView());
    EXPECT_EQ(table->model(), view.model());
    // The model is a child of the table, so the table's QObject parent chain owns it.
    EXPECT_EQ(view.model()->parent(), table);

    const QStringList headers = {"交易日",   "结算编号", "经纪公司代码", "投资者代码", "序号",
                                 "昨日结存", "当日结存", "可用资金",     "可取资金",   "平仓盈亏",
                                 "持仓盈亏", "手续费",   "客户权益",     "保证金占用"};
    QStringList shown;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        shown << view.model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(shown, headers);
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(table->isSortingEnabled());
}

TEST_F(SettlementViewTest, RecordFieldsBecomeCellTexts)
{
    // Zero-initialised, so a field the test does not set reads as zero.
    Settlement_Data full{};
    // Fields full to their width, with no zero byte: the texts end there.
    std::memcpy(full.TradingDay, "202612119", 9);
    // With the padding after TradingDay filled with 'Z', a read running past the nine bytes would
    // add Z's to the first text.
    std::memset(full.Padding1, 'Z', sizeof full.Padding1);
    std::memcpy(full.InvestorID, "1234567890123", 13);
    full.SettlementID = -7;
    full.SequenceNo = 2147483647;
    // BrokerID is written as GBK bytes, and the expected text "华泰期货" shows that cellTexts decodes
    // them back.
    const QByteArray broker = toGbk("华泰期货");
    std::memcpy(full.BrokerID, broker.constData(), broker.size());
    full.PreBalance = 3;
    full.Balance = 1234.5;
    full.Available = -0.25;
    full.WithdrawQuota = 1e9;
    full.CloseProfit = 0.004;
    full.PositionProfit = -32000;
    full.Commission = 820.5;
    full.Equity = 0;
    full.CurrMargin = 1250000.999;

    // Integers show in plain decimal, -7 and 2147483647 included, and every double shows with two
    // decimals: 1e9 gives "1000000000.00", 0.004 rounds to "0.00" and 1250000.999 rounds up to
    // "1250001.00".
    EXPECT_EQ(VSettlementView::cellTexts(full),
              QStringList({"202612119", "-7", "华泰期货", "1234567890123", "2147483647", "3.00", "1234.50", "-0.25",
                           "1000000000.00", "0.00", "-32000.00", "820.50", "0.00", "1250001.00"}));

    VSettlementView view;
    // The row the view adds must match cellTexts cell for cell, so the table and the helper share
    // one conversion.
    view.doRecvSettlementData(full);
    ASSERT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(rowTexts(*view.model()), VSettlementView::cellTexts(full));
}

TEST_F(SettlementViewTest, OneRowAtMostAndAnEmptyAccountEmptiesIt)
{
    // One call and the table it should leave: a record when investor is set, otherwise a change of
    // the selected account.
    struct Step
    {
        const char* investor;   // nullptr: the selection changes
        double balance;
        int rows;
        const char* shownInvestor;
        const char* shownBalance;
    };
    // Any record for a non-empty account fills the single row, replacing it whole. A record with
    // an empty account clears the table. A selection change clears it even when the next record
    // belongs to the new account.
    const Step steps[] = {
        {"", 1, 0, nullptr, nullptr},              // empty account, empty table: nothing
        {"100001", 3, 1, "100001", "3.00"},        // first record: the row
        {"100002", 1234.5, 1, "100002", "1234.50"}, // another account replaces every cell
        {"100002", 10, 1, "100002", "10.00"},
        {"", 5, 0, nullptr, nullptr},              // empty account with a row: emptied
        {"100003", 7, 1, "100003", "7.00"},
        {nullptr, 0, 0, nullptr, nullptr},         // a new selection empties at once
        {"100004", 8, 1, "100004", "8.00"},
    };
    VSettlementView view;
    int index = 0;
    for (const Step& step : steps) {
        if (step.investor == nullptr)
            view.doCurrentAccountChange("100004");
        else
            view.doRecvSettlementData(record(step.investor, step.balance));
        ASSERT_EQ(view.model()->rowCount(), step.rows) << "step " << index;
        if (step.rows == 1) {
            EXPECT_EQ(view.model()->index(0, VSettlementView::InvestorID).data().toString(), step.shownInvestor)
                << "step " << index;
            EXPECT_EQ(view.model()->index(0, VSettlementView::Balance).data().toString(), step.shownBalance)
                << "step " << index;
        }
        ++index;
    }
    // An update naming the account already selected leaves the shown row in place.
    view.doCurrentAccountUpdate("100004");
    EXPECT_EQ(view.model()->rowCount(), 1);
}

TEST_F(SettlementViewTest, ARecordEmittedOnALibraryThreadArrives)
{
    VSettlementView view;
    // Both records are emitted from a plain std::thread: the first carries RspInfo ID 3, and the
    // second carries a zeroed RspInfo and investor 100001.
    std::thread worker([this] {
        kuno::risk::RspInfo failed{};
        failed.ID = 3;
        rsp.onSettlementData(record("100009", 1), failed, 1);
        rsp.onSettlementData(record("100001", 42), kuno::risk::RspInfo{}, 2);
    });
    worker.join();
    // waitUntil runs the event loop until a row shows. processEvents then delivers anything still
    // queued, so the checks see the final row, which must be 100001 with 42.00.
    ASSERT_TRUE(waitUntil([&] { return view.model()->rowCount() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.model()->index(0, VSettlementView::InvestorID).data().toString(), "100001");
    EXPECT_EQ(view.model()->index(0, VSettlementView::Balance).data().toString(), "42.00");
}

} // namespace
