#include "FundsFixture.h"
#include "ModalBoxes.h"
#include "TdAcctExport.h"
#include "VTdAcctDlg.h"
#include "XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

using M = VTdAcctModel;

namespace {

class FundsExportTest : public FundsFixture
{
protected:
    void SetUp() override
    {
        FundsFixture::SetUp();
        setExportFileQuestion([this](QWidget*) {
            ++questions;
            return answer;
        });
    }
    void TearDown() override
    {
        setExportFileQuestion(nullptr);
        FundsFixture::TearDown();
    }

    QTemporaryDir out;
    QString answer;
    int questions = 0;
    ModalBoxes boxes;
};

TEST_F(FundsExportTest, EmptyTableAndCancelWriteNothing)
{
    VTdAcctView view;
    answer = out.filePath("funds.xlsx");
    view.doExportToExcel();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, "没有数据可以导出");
    EXPECT_EQ(boxes.boxes[0].autoClose, 5000);
    EXPECT_EQ(questions, 0);

    // Hidden rows count as data: the question comes, and the cancel ends it.
    tree.current = "A";
    view.setAccountTree(tree.seam());
    arrive(view, fundsRecord("X"));
    answer.clear();
    view.doExportToExcel();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

// The panel writes its shown rows, in the order shown, with the "--" of a
// row still without a market value as text.
TEST_F(FundsExportTest, PanelExportReadsBack)
{
    VTdAcctView view;
    view.setAccountTree(tree.seam());
    for (const char* id : {"A", "B", "C", "X"})
        arrive(view, fundsRecord(id));
    view.doStatistic("A", 0, 0, 120, 4321.5);
    view.doStatistic("C", 0, 0, 0, 10);
    tree.current = "A";
    view.doCurrentAccountChange("A");
    answer = out.filePath("funds");
    view.doExportToExcel();

    EXPECT_EQ(boxes.texts, QStringList{"导出完成，共3条数据"});
    const XlsxBook book = readXlsx(out.filePath("funds.xlsx"));
    ASSERT_TRUE(book.read) << book.error.toStdString();
    EXPECT_EQ(book.sheetNames, QStringList{"TradingAccount"});
    const XlsxRows rows = book.sheets.value("TradingAccount");
    ASSERT_EQ(rows.size(), 4);
    QStringList headers;
    for (int column = 0; column < M::ColumnCount; ++column)
        headers << M::headerText(column);
    EXPECT_EQ(xlsxRowTexts(rows[0]), headers);
    EXPECT_EQ(rows[1][0].value.toString(), "A");
    EXPECT_EQ(rows[2][0].value.toString(), "B");
    EXPECT_EQ(rows[3][0].value.toString(), "C");
    EXPECT_EQ(rows[1][M::MarketValue].type, "n");
    EXPECT_EQ(rows[1][M::MarketValue].value.toDouble(), 4321.5);
    EXPECT_EQ(rows[1][M::PreBalance].type, "n");
    EXPECT_EQ(rows[2][M::MarketValue].type, "s");
    EXPECT_EQ(rows[2][M::MarketValue].value.toString(), "--");
    EXPECT_EQ(rows[1][M::AccountType].type, "s");
}

// Numbers are written as the view shows them: rounded to the decimals of
// their column, with a number format of those decimals.
TEST_F(FundsExportTest, NumbersGoOutRoundedToTheirColumnsDecimals)
{
    VTdAcctView view;
    view.setAccountTree(tree.seam());
    kuno::risk::TradingAccount record = fundsRecord("A");
    record.PreBalance = 50452.76999999918;
    record.Available = 3599.999999999999;
    record.Commission = 0.1 + 0.2;
    record.WithdrawQuota = -0.004999;
    record.NetValue = 1.23456789;
    arrive(view, record);
    tree.current = "A";
    view.doCurrentAccountChange("A");
    answer = out.filePath("rounded.xlsx");
    view.doExportToExcel();

    const XlsxBook book = readXlsx(answer);
    ASSERT_TRUE(book.read) << book.error.toStdString();
    const XlsxRows rows = book.sheets.value("TradingAccount");
    ASSERT_EQ(rows.size(), 2);
    const struct
    {
        int column;
        double value;
        const char* format;
    } cells[] = {
        {M::PreBalance, 50452.77, "0.00"},
        {M::Available, 3600, "0.00"},
        {M::Commission, 0.3, "0.00"},
        {M::WithdrawQuota, -0.0, "0.00"},
        {M::NetValue, 1.2346, "0.0000"},
        {M::Shares, 1000, "0.00"},
    };
    for (const auto& c : cells) {
        const XlsxCell& cell = rows[1][c.column];
        EXPECT_EQ(cell.type, "n") << M::headerText(c.column).toStdString();
        EXPECT_EQ(cell.value.toDouble(), c.value) << M::headerText(c.column).toStdString();
        EXPECT_EQ(cell.format, c.format) << M::headerText(c.column).toStdString();
    }
    EXPECT_EQ(rows[1][M::AccountID].format, "General") << "texts keep the plain format";
}

// The dialog exports its rows and the totals row; the progress bar runs to
// the row count and hides again.
TEST_F(FundsExportTest, DialogExportHoldsTheTotalsRow)
{
    VTdAcctDlg dialog;
    for (const char* id : {"A", "B"}) {
        TradingAccountStat s{};
        copyToField(s.AccountID, QString(id), FieldUse::Identifier, "AccountID");
        s.PreBalance = 100;
        dialog.addStatRow(s);
    }
    dialog.addTotalRow();
    answer = out.filePath("stat.xlsx");
    QList<int> progress;
    QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, [&](int value) { progress << value; });
    dialog.on_btn_excel_clicked();

    EXPECT_EQ(boxes.texts, QStringList{"导出完成，共3条数据"});
    EXPECT_EQ(dialog.progressBar()->maximum(), 3);
    EXPECT_EQ(progress, (QList<int>{0, 3}));
    EXPECT_TRUE(dialog.progressBar()->isHidden());
    const XlsxRows rows = readXlsx(answer).sheets.value("TradingAccount");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3][M::AccountID].value.toString(), "合计:");
    EXPECT_EQ(rows[3][M::AccountName].value.toString(), "...");
    EXPECT_EQ(rows[3][M::AccountType].value.toString(), "---");
    EXPECT_EQ(rows[3][M::PreBalance].value.toDouble(), 200);
}

TEST_F(FundsExportTest, AFailedExportShowsNoSuccess)
{
    VTdAcctView view;
    arrive(view, fundsRecord("A"));
    QFile old(out.filePath("keep.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ASSERT_TRUE(QDir(out.path()).mkdir("dir.xlsx"));
    answer = out.filePath("dir.xlsx");
    view.doExportToExcel();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"dir.xlsx", "keep.xlsx"}));
}

} // namespace
