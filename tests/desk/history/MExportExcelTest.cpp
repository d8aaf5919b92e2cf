/*
 * Checks the exporter that writes the rows a QTableView shows into an xlsx workbook with one named
 * sheet. Each case builds a model and a view (the Table helper, or a sorted proxy), registers
 * columns with addColumn, calls exportTable and reads the file back with readXlsx; one case also
 * converts it to CSV with the ssconvert tool as a second reader. exportTable returns either the
 * number of rows written or one of the exporter's failure codes. Every output goes into the
 * fixture's temporary folder, and files() lists everything there, so a case can check that no
 * draft or scratch entry is left behind. Columns must be added before exportTable is called, or
 * nothing is written at all.
 */
#include "MExportExcel.h"
#include "WidgetTestEnv.h"
#include "XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A table of n rows: column 0 "Ann", column 1 the row index as a number.
struct Table
{
    // Column 0 holds the text "A<row>" and column 1 holds the row index as a number, so Table(3)
    // gives A0/0, A1/1 and A2/2. The model is filled before the view gets it.
    explicit Table(int rows)
    {
        for (int row = 0; row < rows; ++row)
            model.appendRow({new QStandardItem(QStringLiteral("A%1").arg(row)), number(row)});
        view.setModel(&model);
    }
    // The value goes in under EditRole as a double, so the exporter sees a numeric QVariant rather
    // than text. appendRow gives the model ownership of the new item.
    static QStandardItem* number(double value)
    {
        auto* item = new QStandardItem;
        item->setData(value, Qt::EditRole);
        return item;
    }
    // The model is declared before the view, so the view is destroyed first and never outlives the
    // model it shows.
    QStandardItemModel model;
    QTableView view;
};

class ExportTest : public ::testing::Test
{
protected:
    // With no argument this is out.xlsx inside the temporary folder; a name containing a folder
    // gives a path below it.
    QString path(const QString& name = QStringLiteral("out.xlsx")) const { return dir.filePath(name); }
    // Hidden entries are included and only . and .. are left out, so a dot-named draft left by a
    // failed or replaced export would show up here.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot); }

    // Model column 0 is declared as the text type char(20) and column 1 as double; the declared
    // type decides each cell's kind, as CellsKeepTheirKindAndNoRowIsDropped shows.
    static void twoColumns(MExportExcel& exporter)
    {
        exporter.addColumn(0, QStringLiteral("账号"), QStringLiteral("char(20)"));
        exporter.addColumn(1, QStringLiteral("份额"), QStringLiteral("double"));
    }

    // A file that cannot be opened yields an empty array, so a missing file compares the same as
    // an empty one.
    static QByteArray bytes(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(ExportTest, WithoutColumnsNothingIsCreated)
{
    Table table(3);
    MExportExcel exporter(path(), QStringLiteral("TradingAccount"), &table.view);
    // With no column registered, the export stops before touching the disk; the empty listing
    // shows that not even a temporary file was made.
    EXPECT_EQ(exporter.exportTable(), MExportExcel::NoColumns);
    EXPECT_TRUE(files().isEmpty());
}

// Progress carries the index of each shown row that is a multiple of 10,
// then the count reached; the result counts the rows written.
TEST_F(ExportTest, ProgressAndCountFollowTheShownRows)
{
    struct Case
    {
        int rows;
        QList<int> hidden;
        QList<int> progress;
        int written;
    };
    QList<int> allHidden;
    for (int row = 0; row < 5; ++row)
        allHidden << row;
    // The last progress value is the number of rows the model has, not the number written. For
    // example, 25 rows with row 10 hidden report 0, 20 and 25 and write 24. Five rows that are all
    // hidden report only 5, and an empty model reports 0.
    const Case cases[] = {
        {25, {}, {0, 10, 20, 25}, 25},
        {25, {10}, {0, 20, 25}, 24},
        {5, allHidden, {5}, 0},
        {0, {}, {0}, 0},
    };
    // Every case writes to the same path, so each export replaces the workbook left by the case
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Table table(c.rows);
        for (int row : c.hidden)
            table.view.setRowHidden(row, true);
        MExportExcel exporter(path(), QStringLiteral("TradingAccount"), &table.view);
        twoColumns(exporter);
        QList<int> progress;
        QObject::connect(&exporter, &MExportExcel::exportedRowCount, [&](int rows) { progress << rows; });
        EXPECT_EQ(exporter.exportTable(), c.written);
        EXPECT_EQ(progress, c.progress);

        const XlsxBook book = readXlsx(path());
        ASSERT_TRUE(book.read) << book.error.toStdString();
        const XlsxRows rows = book.sheets.value("TradingAccount");
        // One header row plus one row for each row written.
        ASSERT_EQ(rows.size(), 1 + c.written);
        EXPECT_EQ(xlsxRowTexts(rows[0]), (QStringList{"账号", "份额"}));
        // sheetRow moves on only for shown rows, so hidden rows must be absent and the shown rows
        // must keep their order.
        for (int row = 0, sheetRow = 1; row < c.rows; ++row)
            if (!c.hidden.contains(row))
                EXPECT_EQ(rows[sheetRow++][0].value.toString(), QStringLiteral("A%1").arg(row));
    }
}

// Numbers land as number cells; whatever is no number in a number column,
// texts of any length and Chinese as text cells, and every such row counts.
TEST_F(ExportTest, CellsKeepTheirKindAndNoRowIsDropped)
{
    QStandardItemModel model;
    // Seven characters repeated ten times, 70 in all, which is longer than the char(20) declared
    // for its column; the declared length must not cut it.
    const QString longText = QStringLiteral("很长的账号名称").repeated(10);
    // NaN and infinity are doubles but not finite; the checks below expect them written as text
    // cells.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    model.appendRow({new QStandardItem("甲"), Table::number(1.25), new QStandardItem(longText)});
    model.appendRow({new QStandardItem("乙"), new QStandardItem("--"), Table::number(7)});
    model.appendRow({new QStandardItem("丙"), Table::number(nan), Table::number(-3)});
    model.appendRow({new QStandardItem("丁"), Table::number(inf), new QStandardItem("")});
    // Shown in the view's order, not the model's.
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    // The proxy compares QStrings, which goes by code point, so the ascending order is 丁, 丙, 乙, 甲.
    // That is the reverse of the model's order, so the check shows the export follows the view.
    sorted.sort(0, Qt::AscendingOrder);
    QTableView view;
    view.setModel(&sorted);

    MExportExcel exporter(path(), QStringLiteral("TradingAccount"), &view);
    exporter.addColumn(0, "账号", "char(20)");
    exporter.addColumn(1, "总市值", "double");
    exporter.addColumn(2, "账号名称", "char(20)");
    // All four rows count, including those whose number column holds text or non-finite values.
    ASSERT_EQ(exporter.exportTable(), 4);

    const XlsxBook book = readXlsx(path());
    ASSERT_TRUE(book.read) << book.error.toStdString();
    EXPECT_EQ(book.sheetNames, QStringList{"TradingAccount"});
    const XlsxRows rows = book.sheets.value("TradingAccount");
    ASSERT_EQ(rows.size(), 5);
    QStringList order;
    for (int row = 1; row < rows.size(); ++row)
        order << rows[row][0].value.toString();
    EXPECT_EQ(order, (QStringList{"丁", "丙", "乙", "甲"}));

    QMap<QString, QList<XlsxCell>> byAccount;
    for (int row = 1; row < rows.size(); ++row)
        byAccount.insert(rows[row][0].value.toString(), rows[row]);
    // In the xlsx format, "n" marks a number cell and "s" marks a string cell.
    EXPECT_EQ(byAccount["甲"][1].type, "n");
    EXPECT_DOUBLE_EQ(byAccount["甲"][1].value.toDouble(), 1.25);
    EXPECT_EQ(byAccount["甲"][2].value.toString(), longText);
    EXPECT_EQ(byAccount["乙"][1].type, "s");
    EXPECT_EQ(byAccount["乙"][1].value.toString(), "--");
    // A number in a text column is text.
    EXPECT_EQ(byAccount["乙"][2].type, "s");
    EXPECT_EQ(byAccount["乙"][2].value.toString(), "7");
    EXPECT_EQ(byAccount["丙"][1].type, "s");
    EXPECT_EQ(byAccount["丁"][1].type, "s");

    // A second reader agrees on the contents.
    const QString csv = path("out.csv");
    // This needs ssconvert on PATH. It gets 60 seconds, and a non-zero exit prints the tool's
    // error output.
    QProcess ssconvert;
    ssconvert.start("ssconvert", {path(), csv});
    ASSERT_TRUE(ssconvert.waitForFinished(60000));
    ASSERT_EQ(ssconvert.exitCode(), 0) << ssconvert.readAllStandardError().toStdString();
    // SkipEmptyParts drops the trailing newline, so five lines are the header plus four rows.
    const QStringList lines = QString::fromUtf8(bytes(csv)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "账号,总市值,账号名称");
    EXPECT_TRUE(lines.contains("乙,--,7")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("甲,1.25," + longText)) << lines.join('|').toStdString();
}

// The export writes a whole new workbook and puts it in the place of the old
// one; a replaced workbook keeps the old file's mode all the same (one kept
// private stays private), and a new one gets the mode of any new file,
// neither the scratch draft's nor a fixed one.
TEST_F(ExportTest, AReplacedWorkbookKeepsItsModeAndANewOneGetsANewFilesMode)
{
    // oldMode -1 means no file exists beforehand. Traced: a 0600 file replaced under umask 022
    // stays 0600, although a new file would get 0644. A 0604 file under 077 stays 0604, where a
    // new file would get 0600. New files get 0666 masked, giving 0644 under 022 and 0640 under
    // 027.
    const struct
    {
        const char* what;
        int oldMode; // -1: no file there before
        mode_t umask;
        int mode;
    } cases[] = {
        {"a private workbook replaced", 0600, 022, 0600},
        {"a workbook others may read replaced", 0604, 077, 0604},
        {"a new workbook under umask 022", -1, 022, 0644},
        {"a new workbook under umask 027", -1, 027, 0640},
    };
    Table table(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, so the new-workbook cases start with no file at that path.
        QFile::remove(path());
        if (c.oldMode >= 0) {
            QFile old(path());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old contents");
            old.close();
            // The mode is set after writing, because open creates the file with the mode the
            // current umask allows.
            ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), c.oldMode), 0);
        }
        MExportExcel exporter(path(), QStringLiteral("TradingAccount"), &table.view);
        twoColumns(exporter);
        // umask returns the previous mask, which is put back right after the export, so only
        // exportTable runs under the case's mask.
        const mode_t mask = ::umask(c.umask);
        const int written = exporter.exportTable();
        ::umask(mask);
        ASSERT_EQ(written, 2);
        // Every xlsx workbook is a zip archive and starts with the zip signature, so this shows
        // the old text file was replaced by a workbook.
        EXPECT_TRUE(bytes(path()).startsWith("PK\x03\x04")) << "a workbook in place";
        EXPECT_EQ(files(), QStringList{"out.xlsx"});

        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
        // Only the permission bits are compared; on a mismatch, std::oct prints the actual mode in
        // octal.
        EXPECT_EQ(info.st_mode & 0777, static_cast<mode_t>(c.mode)) << std::oct << (info.st_mode & 0777);
    }
}

// Every failure returns its code, keeps the file that was there byte for
// byte and leaves no temporary file behind.
TEST_F(ExportTest, FailuresKeepTheOldFileAndLeaveNoTemporary)
{
    const QByteArray oldBytes("the previous workbook");
    QFile old(path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(oldBytes);
    old.close();
    // 2000 rows make the workbook larger than the 4096-byte file-size limit set below.
    Table table(2000);

    {
        SCOPED_TRACE("a write cut short");
        struct rlimit limit {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        // SIGXFSZ is ignored because its default action ends the process; while ignored, a write
        // past the limit fails instead.
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = limit;
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        MExportExcel exporter(path(), QStringLiteral("TradingAccount"), &table.view);
        twoColumns(exporter);
        const int result = exporter.exportTable();
        // The limit and the signal handler are restored before the expectation, so a failed check
        // cannot leave them in place for later cases.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, MExportExcel::CannotWrite);
    }
    {
        SCOPED_TRACE("a sheet name the format refuses");
        // xlsx sheet names may not contain square brackets, so the exporter is expected to refuse
        // this name with CannotMakeSheet.
        MExportExcel exporter(path(), QStringLiteral("Trading[Account]"), &table.view);
        twoColumns(exporter);
        EXPECT_EQ(exporter.exportTable(), MExportExcel::CannotMakeSheet);
    }
    // After both failures, the old file is still there byte for byte and nothing else was added to
    // the folder.
    EXPECT_EQ(bytes(path()), oldBytes);
    EXPECT_EQ(files(), QStringList{"out.xlsx"});

    // This folder is the target of the first case below and must stay empty through all of them.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // The cases are a directory as the target, a regular file standing where a folder should be, a
    // folder that does not exist (the exporter does not create it) and an empty name. Each one
    // must fail with CannotWrite.
    const struct
    {
        const char* what;
        QString target;
    } cases[] = {
        {"a directory at the target", path("folder")},
        {"a file as the target's folder", path("out.xlsx/inner.xlsx")},
        {"a missing folder", path("missing/inner.xlsx")},
        {"no name", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MExportExcel exporter(c.target, QStringLiteral("TradingAccount"), &table.view);
        twoColumns(exporter);
        EXPECT_EQ(exporter.exportTable(), MExportExcel::CannotWrite);
        // The folder still holds only what it held before, so no failed attempt left a draft
        // behind.
        EXPECT_EQ(files(), (QStringList{"folder", "out.xlsx"}));
        EXPECT_TRUE(QDir(path("folder")).isEmpty());
    }
    EXPECT_EQ(bytes(path()), oldBytes);
}

} // namespace
