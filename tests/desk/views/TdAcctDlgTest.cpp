/*
 * Checks VTdAcctDlg: its form, the totals row, sorting and the number delegates. It also checks
 * how VTdAcctView fills and sizes the dialog it opens. For the panel tests, FundsPanelDialogTest
 * prepares a view with four funds records. ModalBoxes catches the modal dialog, records its row
 * keys, size and maximised state, and closes it, so each action returns and the test can check
 * what the dialog held.
 */
#include "FundsFixture.h"
#include "ModalBoxes.h"
#include "TdAcctExport.h"
#include "VDoubleDelegate.h"
#include "VTdAcctDlg.h"
#include "XlsxReader.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

using kuno::risk::TradingAccount;
using M = VTdAcctModel;

namespace {

// PreBalance is the equity argument. Shares and NetValue are fixed at 10 and 1.5, so two rows sum
// to 20 and 3 in the totals.
TradingAccountStat stat(const QString& id, double equity, double margin, double marketValue = 0)
{
    TradingAccountStat s{};
    copyToField(s.AccountID, id, FieldUse::Identifier, "AccountID");
    s.PreBalance = equity;
    s.CurrMargin = margin;
    s.Shares = 10;
    s.NetValue = 1.5;
    s.MarketValue = marketValue;
    return s;
}

QStringList rowTexts(const QAbstractItemModel& model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.index(row, column).data().toString();
    return texts;
}

using FundsDialogTest = FundsFixture;

TEST_F(FundsDialogTest, FormAndTheTotalsOfNoAccount)
{
    VTdAcctDlg dialog;
    // In Fatal mode the tester ends the test at the first model consistency violation while the
    // dialog fills its model.
    QAbstractItemModelTester tester(dialog.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(dialog.objectName(), "VTdAcctDlg");
    EXPECT_EQ(dialog.windowTitle(), "账号统计");
    EXPECT_EQ(dialog.size(), QSize(598, 383));
    auto* button = dialog.findChild<QPushButton*>("btn_excel");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "导出Excel");
    EXPECT_TRUE(dialog.progressBar()->isHidden());

    // With no rows, the totals row still shows: the label, "...", zeros in columns 2 to 16, "---"
    // in column 17 and zeros in the last two.
    dialog.addTotalRow();
    ASSERT_EQ(dialog.model()->rowCount(), 1);
    QStringList expected{"合计:", "..."};
    for (int column = 2; column <= 16; ++column)
        expected << "0";
    expected << "---" << "0" << "0";
    EXPECT_EQ(rowTexts(*dialog.model(), 0), expected);
}

// The totals are plain sums but for the risk degree, which is the total
// margin over the total equity.
TEST_F(FundsDialogTest, TotalsSumTheRowsAndRecomputeTheRisk)
{
    VTdAcctDlg dialog;
    // A's risk degree is 50, margin 50 over equity 100 as a percentage. The totals give 80 over
    // 400, which is 20, not the sum of the two rows' degrees.
    dialog.addStatRow(stat("A", 100, 50, 7));
    dialog.addStatRow(stat("B", 300, 30, 8));
    dialog.addTotalRow();
    const M::Cells& a = dialog.model()->cells(0);
    EXPECT_EQ(a[M::RiskDegree].toDouble(), 50);
    EXPECT_EQ(a[M::MarketValue].toDouble(), 7);
    const M::Cells& total = dialog.model()->cells(2);
    EXPECT_EQ(total[M::AccountID], QVariant("合计:"));
    EXPECT_EQ(total[M::DynamicEquity].toDouble(), 400);
    EXPECT_EQ(total[M::CurrMargin].toDouble(), 80);
    EXPECT_EQ(total[M::RiskDegree].toDouble(), 20);
    EXPECT_EQ(total[M::MarketValue].toDouble(), 15);
    EXPECT_EQ(total[M::NetValue].toDouble(), 3);
    EXPECT_EQ(total[M::Shares].toDouble(), 20);
}

TEST_F(FundsDialogTest, SortingMovesTheTotalsRow)
{
    VTdAcctDlg dialog;
    dialog.addStatRow(stat("A", 100, 50));
    dialog.addStatRow(stat("B", 300, 30));
    dialog.addTotalRow();
    QHeaderView* header = dialog.tableView()->horizontalHeader();
    // doSort reads the header's indicator. Sorted descending by dynamic equity, the totals (400)
    // come first, then B (300), then A (100).
    header->setSortIndicator(M::DynamicEquity, Qt::DescendingOrder);
    dialog.doSort(M::DynamicEquity);
    QAbstractItemModel* shown = dialog.tableView()->model();
    EXPECT_EQ(shown->index(0, 0).data().toString(), "合计:");
    EXPECT_EQ(shown->index(2, 0).data().toString(), "A");
}

TEST_F(FundsDialogTest, DelegatesDrawNumbersWithTheirDecimals)
{
    // The second argument sets the decimals. "--" is drawn as zero, 1.005 becomes "1.00" because
    // its binary value lies just below 1.005, and -0.123456 rounds to "-0.1235".
    const VDoubleDelegate money(nullptr, 2);
    const VDoubleDelegate netValue(nullptr, 4);
    EXPECT_EQ(money.displayText(QVariant("--")), "0.00");
    EXPECT_EQ(netValue.displayText(QVariant("--")), "0.0000");
    EXPECT_EQ(money.displayText(QVariant(1.005)), "1.00");
    EXPECT_EQ(netValue.displayText(QVariant(-0.123456)), "-0.1235");
    // Sums of millions keep their last cents.
    EXPECT_EQ(money.displayText(QVariant(123456789.25)), "123456789.25");
}

class FundsPanelDialogTest : public FundsFixture
{
protected:
    // The fixed width of 1920 keeps the size tests apart from the screen the tests run on. done(0)
    // ends the dialog's modal loop so the action that opened it returns.
    void SetUp() override
    {
        FundsFixture::SetUp();
        view = std::make_unique<VTdAcctView>();
        view->setAccountTree(tree.seam());
        for (const char* id : {"A", "B", "C", "X"})
            arrive(*view, fundsRecord(id));
        VTdAcctView::setAvailableWidth([] { return 1920; });
        boxes.onOtherModal = [this](QWidget* modal) {
            if (auto* dialog = qobject_cast<VTdAcctDlg*>(modal)) {
                seen.clear();
                for (int row = 0; row < dialog->model()->rowCount(); ++row)
                    seen << dialog->model()->key(row);
                size = dialog->size();
                maximised = dialog->frame().isMax();
                dialog->done(0);
            }
        };
    }
    void TearDown() override
    {
        // The width function is reset so later tests do not inherit it, and the view is destroyed
        // before the fixture tears down what it uses.
        VTdAcctView::setAvailableWidth(nullptr);
        view.reset();
        FundsFixture::TearDown();
    }

    std::unique_ptr<VTdAcctView> view;
    ModalBoxes boxes;
    QStringList seen;
    QSize size;
    bool maximised = false;
};

// The dialog's rows: the shown rows in their order that the cache holds,
// the selected account's left out for "统计子账号".
TEST_F(FundsPanelDialogTest, RowsTakenByEachAction)
{
    view->doAllAction();
    EXPECT_EQ(seen, (QStringList{"A", "B", "C", "X", "合计:"}));
    view->doOutCurrAction();
    EXPECT_EQ(seen, (QStringList{"A", "B", "C", "X", "合计:"})) << "nothing selected";

    // Once A is selected, X drops out of both actions' rows, and "统计子账号" also leaves A itself out.
    tree.current = "A";
    view->doCurrentAccountChange("A");
    view->doAllAction();
    EXPECT_EQ(seen, (QStringList{"A", "B", "C", "合计:"}));
    view->doOutCurrAction();
    EXPECT_EQ(seen, (QStringList{"B", "C", "合计:"}));

    // A shown row the cache does not hold is left out.
    VBZData other;
    // A second cache holding only C's statistics is swapped in for one action. The fixture's cache
    // is put back before the check, so nothing after it reads the local one.
    TradingAccountStat kept{};
    g_pBZData->getTradingAccountStat(kept, "C");
    other.setTradingAccountStat(kept);
    QPointer<VBZData> own = g_pBZData;
    g_pBZData = &other;
    view->doAllAction();
    g_pBZData = own;
    EXPECT_EQ(seen, (QStringList{"C", "合计:"}));
}

TEST_F(FundsPanelDialogTest, SizeFollowsTheAvailableWidth)
{
    // A width of 1500 maximises the dialog. At 1501 it opens at a fixed 1500 by 500 instead.
    VTdAcctView::setAvailableWidth([] { return 1500; });
    view->doAllAction();
    EXPECT_TRUE(maximised);
    VTdAcctView::setAvailableWidth([] { return 1501; });
    view->doAllAction();
    EXPECT_FALSE(maximised);
    EXPECT_EQ(size, QSize(1500, 500));
}

} // namespace
