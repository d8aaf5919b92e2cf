#include "CoreFixtures.h"
#include "FileDialogDriver.h"
#include "FundsFixture.h"
#include "ModalBoxes.h"
#include "TradingFormulas.h"
#include "VInvPstModel.h"
#include "VInvPstView.h"
#include "VMainForm.h"
#include "VTdAcctDlg.h"
#include "XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include <functional>

using M = VTdAcctModel;

namespace {

class FundsExportTest : public FundsFixture
{
protected:
    void SetUp() override
    {
        FundsFixture::SetUp();
        files.folder = out.path();
    }

    QTemporaryDir out;
    ModalBoxes boxes;
    FileDialogDriver files{boxes};
};

TEST_F(FundsExportTest, EmptyTableAndCancelWriteNothing)
{
    VTdAcctView view;
    files.answer = "funds.xlsx";
    view.doExportToExcel();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, "没有数据可以导出");
    EXPECT_EQ(boxes.boxes[0].autoClose, 5000);
    EXPECT_EQ(files.dialogs, 0);

    // Hidden rows count as data: the question comes, and the cancel ends it.
    tree.current = "A";
    view.setAccountTree(tree.seam());
    arrive(view, fundsRecord("X"));
    files.answer.clear();
    view.doExportToExcel();
    EXPECT_EQ(files.dialogs, 1);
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
    files.answer = "funds";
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
    files.answer = "rounded.xlsx";
    view.doExportToExcel();

    const XlsxBook book = readXlsx(out.filePath("rounded.xlsx"));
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
    files.answer = "stat.xlsx";
    QList<int> progress;
    QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, [&](int value) { progress << value; });
    dialog.on_btn_excel_clicked();

    EXPECT_EQ(boxes.texts, QStringList{"导出完成，共3条数据"});
    EXPECT_EQ(dialog.progressBar()->maximum(), 3);
    EXPECT_EQ(progress, (QList<int>{0, 3}));
    EXPECT_TRUE(dialog.progressBar()->isHidden());
    const XlsxRows rows = readXlsx(out.filePath("stat.xlsx")).sheets.value("TradingAccount");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3][M::AccountID].value.toString(), "合计:");
    EXPECT_EQ(rows[3][M::AccountName].value.toString(), "...");
    EXPECT_EQ(rows[3][M::AccountType].value.toString(), "---");
    EXPECT_EQ(rows[3][M::PreBalance].value.toDouble(), 200);
}

// A failed export says why, in the program's words, in a box that waits for
// the user, never that it is done: the user would open what is there as the
// export. The full disk and the read-only folder are in SaveFailureTest.
TEST_F(FundsExportTest, AFailedExportSaysWhyAndNotThatItIsDone)
{
    VTdAcctView view;
    arrive(view, fundsRecord("A"));
    QFile old(out.filePath("keep.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QFile regular(out.filePath("regular"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    for (const char* answer : {"regular/funds.xlsx", "missing/funds.xlsx"}) {
        SCOPED_TRACE(answer);
        files.answer = answer;
        boxes.boxes.clear();
        view.doExportToExcel();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, "导出失败:文件夹不存在,未建文件");
        EXPECT_EQ(boxes.boxes[0].autoClose, 0);
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"keep.xlsx", "regular"}));
    }
}

// A name typed without ".xlsx" is asked about as the workbook it names, in
// the panel and in the statistics dialog: a "No" keeps the workbook and
// exports nothing, a "Yes" replaces it.
TEST_F(FundsExportTest, ANameWithoutItsSuffixIsAskedAboutBeforeItsWorkbookIsReplaced)
{
    VTdAcctView view;
    arrive(view, fundsRecord("A"));
    VTdAcctDlg dialog;
    TradingAccountStat stat{};
    copyToField(stat.AccountID, QString("A"), FieldUse::Identifier, "AccountID");
    dialog.addStatRow(stat);
    const std::function<void()> panel = [&] { view.doExportToExcel(); };
    const std::function<void()> statistics = [&] { dialog.on_btn_excel_clicked(); };
    struct Case
    {
        const char* what;
        const std::function<void()>& run;
        bool replace;
        QStringList boxes;
    };
    const Case cases[] = {
        {"panel, no", panel, false, {}},
        {"panel, yes", panel, true, {"导出完成，共1条数据"}},
        {"statistics, no", statistics, false, {}},
        {"statistics, yes", statistics, true, {"导出完成，共1条数据"}},
    };
    // The name typed alone, and typed as a whole path through a folder with a
    // dot in its name, which is no suffix of the name.
    ASSERT_TRUE(QDir(out.path()).mkdir("my.exports"));
    const QString dotted = out.filePath("my.exports");
    const std::pair<QString, QString> typings[] = {{out.path(), "book"}, {dotted, dotted + "/book"}};
    for (const auto& [folder, typed] : typings) {
        files.folder = folder;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + (" typed as " + typed).toStdString());
            const QString workbook = QDir(folder).filePath("book.xlsx");
            QFile book(workbook);
            ASSERT_TRUE(book.open(QIODevice::WriteOnly) && book.write("the user's") == 10);
            book.close();
            files.answer = typed;
            files.replace = c.replace;
            files.questions.clear();
            boxes.texts.clear();
            c.run();
            ASSERT_EQ(files.questions.size(), 1);
            EXPECT_TRUE(files.questions[0].contains("book.xlsx")) << qPrintable(files.questions[0]);
            EXPECT_EQ(boxes.texts, c.boxes);
            EXPECT_EQ(readXlsx(workbook).read, c.replace);
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});
        }
    }
}

// What the funds row takes from the positions follows them as they close, to
// zero once the account holds nothing: on screen, in the cache the statistics
// dialog reads and in the export. What the server's funds answer gave (the
// margin here) stays; another account's row keeps its own figures.
TEST_F(FundsExportTest, AnAccountsFundsFollowItsPositionsClosingToZero)
{
    VMainForm form;
    VTdAcctView* funds = form.tdAcctView();
    const CThostFtdcInstrumentField instrument = makeInstrument("rb2605", 10, 1);
    g_pBZData->setInstrument(instrument);
    const CThostFtdcDepthMarketDataField tick = makeTick("rb2605", 3500);
    g_pBZData->setDepthMarketData(tick);
    for (const char* id : {"8001", "8002"}) {
        g_pBZData->setTradingAccount(fundsRecord(id));
        emit rsp.onRecvTradingAccountData(fundsRecord(id));
    }
    const auto push = [&](const char* account, char direction, int volume, double cost) {
        InvPstRecord position = makePosition(account, "rb2605", direction, volume, cost, cost);
        position.UseMargin = cost / 10;
        rsp.onSubscribeInvestorPosition(position, kuno::risk::RspInfo(), 1);
    };
    push("8001", '2', 3, 102000);
    push("8001", '3', 1, 34500);
    push("8002", '2', 1, 34000);
    // A tick as the feed hands it over: every held position's figures, then
    // each account's sums.
    for (const AccountMarks& account : g_pBZData->markInstrument(tick, instrument)) {
        for (int i = 0; i < account.count; ++i) {
            const PositionMark& mark = account.marks[i];
            form.invPstView()->doUpdatePositionProfit(account.account, "rb2605", QString(QLatin1Char(mark.PosiDirection)),
                                                      mark.positionProfit, mark.lastPrice, mark.marketValue,
                                                      mark.floatProfit);
        }
        funds->doStatistic(account.account, account.useMargin, account.commission, account.positionProfit,
                           account.marketValue);
    }

    const struct
    {
        char closed;
        double positionProfit;
        double marketValue;
    } steps[] = {{0, 3000 - 500, 105000 + 35000}, {'3', 3000, 105000}, {'2', 0, 0}};
    for (const auto& step : steps) {
        if (step.closed != 0)
            push("8001", step.closed, 0, 0);
        const std::string at = step.closed == 0 ? "before a close" : std::string("after the close of ") + step.closed;
        kuno::risk::TradingAccount expected = fundsRecord("8001");
        expected.PositionProfit = step.positionProfit;
        const double equity = dynamicEquity(expected);
        EXPECT_EQ(cell(*funds, "8001", M::PositionProfit).toDouble(), step.positionProfit) << at;
        EXPECT_EQ(cell(*funds, "8001", M::MarketValue).toDouble(), step.marketValue) << at;
        EXPECT_EQ(cell(*funds, "8001", M::DynamicEquity).toDouble(), equity) << at;
        EXPECT_EQ(cell(*funds, "8001", M::NetProfit).toDouble(), netProfit(expected)) << at;
        EXPECT_EQ(cell(*funds, "8001", M::ClientFunds).toDouble(), equity - expected.Credit) << at;
        EXPECT_EQ(cell(*funds, "8001", M::RiskDegree).toDouble(), riskDegree(expected.CurrMargin, equity)) << at;
        EXPECT_EQ(cell(*funds, "8001", M::NetValue).toDouble(), netValue(expected)) << at;
        EXPECT_EQ(cell(*funds, "8001", M::CurrMargin).toDouble(), expected.CurrMargin) << at << ": the server's";
        EXPECT_EQ(cachedStat("8001").MarketValue, step.marketValue) << at;
        EXPECT_EQ(cachedStat("8001").PositionProfit, step.positionProfit) << at;
        EXPECT_EQ(cell(*funds, "8002", M::MarketValue).toDouble(), 35000) << at;
        EXPECT_EQ(cell(*funds, "8002", M::PositionProfit).toDouble(), 1000) << at;
    }
    EXPECT_EQ(form.invPstView()->model()->rowCount(), 1);

    files.answer = "closed.xlsx";
    funds->doExportToExcel();
    const XlsxRows rows = readXlsx(out.filePath("closed.xlsx")).sheets.value("TradingAccount");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1][M::AccountID].value.toString(), "8001");
    EXPECT_EQ(rows[1][M::MarketValue].value.toDouble(), 0);
    EXPECT_EQ(rows[1][M::PositionProfit].value.toDouble(), 0);
    EXPECT_EQ(rows[2][M::MarketValue].value.toDouble(), 35000);
}

} // namespace
