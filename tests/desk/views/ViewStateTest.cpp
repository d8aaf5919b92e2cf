/*
 * Tests that a table header's layout survives between runs in a pair of files under ../config: a
 * state file and its backup, each named as the given base path plus ".view". A view restores the
 * layout when it is built and saves it when it is destroyed; each save moves the previous state
 * into the backup. Reading falls back from the state file to the backup and then to the header's
 * built-in layout, logging each failed file at INFO. A failed write is only logged, returned to
 * the caller and leaves the backup as it was.
 */
#include "LogTail.h"
#include "ModalBoxes.h"
#include "VBanOpenView.h"
#include "VInvPstView.h"
#include "VSettlementView.h"
#include "VTdAcctView.h"
#include "ViewState.h"
#include "ViewsFixture.h"

#include <QDir>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// Written when a VSettlementView is destroyed and read when one is built, so every view made in
// these cases touches these two files.
const QString kState = "../config/VSettlementView.view";
const QString kBackup = "../config/VSettlementView.bac.view";

// The header state of a table with the settlement view's columns and the
// first section at the given width.
QByteArray headerState(int firstWidth)
{
    // Gives the table the view's column count, so the bytes describe a header of the view's shape.
    QStandardItemModel model(0, VSettlementView::ColumnCount);
    QTableView table;
    table.setModel(&model);
    table.horizontalHeader()->resizeSection(0, firstWidth);
    return table.horizontalHeader()->saveState();
}

// The first section's width the bytes give, -1 when the header refuses them.
int firstWidthOf(const QByteArray& state)
{
    QStandardItemModel model(0, VSettlementView::ColumnCount);
    QTableView table;
    table.setModel(&model);
    // The -1 separates refused bytes from every real width.
    return table.horizontalHeader()->restoreState(state) ? table.horizontalHeader()->sectionSize(0) : -1;
}

int firstWidth(const VSettlementView& view)
{
    return view.tableView()->horizontalHeader()->sectionSize(0);
}

using ViewStateTest = ViewsFixture;

// A panel's own two members write and read its table's header under the
// paths given.
template <class View>
void membersKeepTheHeader(const QString& name)
{
    const QString path = "../config/members-" + name;
    // Removed first, so the existence check below proves that this save wrote the file.
    QFile::remove(path + ".view");
    {
        View view;
        view.tableView()->horizontalHeader()->resizeSection(0, 171);
        // The inner scope destroys this view before the second is built. The widths 171 and 50
        // differ, so only a restore can produce 171.
        view.saveViewSatate(path, path + ".bac");
    }
    ASSERT_TRUE(QFile::exists(path + ".view")) << name.toStdString();
    View view;
    view.tableView()->horizontalHeader()->resizeSection(0, 50);
    view.readViewSatate(path, path + ".bac");
    EXPECT_EQ(view.tableView()->horizontalHeader()->sectionSize(0), 171) << name.toStdString();
}

TEST_F(ViewStateTest, EachTablePanelHasTheTwoMembers)
{
    membersKeepTheHeader<VInvPstView>("VInvPstView");
    membersKeepTheHeader<VBanOpenView>("VBanOpenView");
    membersKeepTheHeader<VSettlementView>("VSettlementView");
    membersKeepTheHeader<VTdAcctView>("VTdAcctView");
}

TEST_F(ViewStateTest, ThreeRunsLeaveTheThirdStateAndTheSecondAsBackup)
{
    // Each pass builds a view, which restores the run before it, and destroys it, which saves. The
    // second run expects 222 − 111 = 111 and the third expects 333 − 111 = 222. The first run is
    // not checked, because it restores whatever an earlier case left.
    for (int width : {111, 222, 333}) {
        VSettlementView view;
        if (width != 111) {
            EXPECT_EQ(firstWidth(view), width - 111) << "run of " << width << " restores the run before";
        }
        view.tableView()->horizontalHeader()->resizeSection(0, width);
    }
    // The last save wrote 333 and moved the 222 state into the backup.
    EXPECT_EQ(firstWidthOf(readFile(kState)), 333);
    EXPECT_EQ(firstWidthOf(readFile(kBackup)), 222);
}

TEST_F(ViewStateTest, FirstStartLogsBothMissingFilesAndKeepsTheBuiltInState)
{
    // The temporary view is destroyed at the end of this statement and saves again, so the files
    // are removed only after it.
    const int builtIn = VSettlementView().tableView()->horizontalHeader()->defaultSectionSize();
    QFile::remove(kState);
    QFile::remove(kBackup);
    // Started before the view, so the log lines of its constructor are caught.
    LogTail log;
    VSettlementView view;
    EXPECT_EQ(log.texts("INFO "), QStringList({"加载配置文件失败:No such file or directory",
                                                "加载备份配置文件失败:No such file or directory"}));
    EXPECT_EQ(firstWidth(view), builtIn);
}

TEST_F(ViewStateTest, AnEmptyOrRejectedStateFileFallsBackToTheBackup)
{
    struct Case
    {
        const char* name;
        QByteArray state;   // null: no file
        QByteArray backup;  // null: no file
        int restored;       // 0: the built-in state
        QStringList logged;
    };
    // Bytes that restoreState refuses.
    const QByteArray garbage("not a header state");
    const Case cases[] = {
        {"state file wins", headerState(150), headerState(90), 150, {}},
        {"missing state", QByteArray(), headerState(90), 90, {"加载配置文件失败:No such file or directory"}},
        {"empty state", QByteArray(""), headerState(90), 90, {"加载备份配置文件失败:Unknown error"}},
        {"rejected state", garbage, headerState(90), 90, {"加载备份配置文件失败:restoreState == false"}},
        {"both rejected", garbage, garbage, 0,
         {"加载备份配置文件失败:restoreState == false", "加载备份配置文件失败:restoreState == false"}},
        {"empty state, no backup", QByteArray(""), QByteArray(), 0,
         {"加载备份配置文件失败:Unknown error", "加载备份配置文件失败:No such file or directory"}},
    };
    for (const Case& c : cases) {
        QFile::remove(kState);
        QFile::remove(kBackup);
        // A null array means no file at all, while QByteArray("") is empty but not null and writes
        // an empty file.
        if (!c.state.isNull()) {
            ASSERT_TRUE(writeFile(kState, c.state)) << c.name;
        }
        if (!c.backup.isNull()) {
            ASSERT_TRUE(writeFile(kBackup, c.backup)) << c.name;
        }
        LogTail log;
        // A bare table instead of the view, so no view constructor or destructor reads or writes
        // the files behind the case's back.
        QStandardItemModel model(0, VSettlementView::ColumnCount);
        QTableView table;
        table.setModel(&model);
        const int builtIn = table.horizontalHeader()->sectionSize(0);
        readViewSatate(table.horizontalHeader(), "../config/VSettlementView", "../config/VSettlementView.bac");
        // A restored value of 0 stands for the width this table had before the read.
        EXPECT_EQ(table.horizontalHeader()->sectionSize(0), c.restored == 0 ? builtIn : c.restored) << c.name;
        EXPECT_EQ(log.texts("INFO "), c.logged) << c.name;
    }
}

TEST_F(ViewStateTest, AStateFileThatCannotBeWrittenIsLoggedWithoutABoxAndKeepsTheBackup)
{
    // Set to 90 here, so the end of the case can prove the failed save never touched the backup.
    ASSERT_TRUE(writeFile(kBackup, headerState(90)));
    // A folder at the state file's path makes opening it for writing fail.
    ASSERT_TRUE(QDir().mkpath(kState));   // a folder where the file goes: even root cannot write it
    ModalBoxes boxes;
    LogTail log;
    QString returned;
    {
        // Saved at the main window's close: the text comes back for its box.
        VSettlementView view;
        view.tableView()->horizontalHeader()->resizeSection(0, 180);
        returned = view.saveHeaderState();
    }
    {
        // Saved by the destructor, which may only log.
        VSettlementView view;
    }
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // Both views' failed saves together must log exactly two lines, and the first of them is the
    // text saveHeaderState returned.
    const QStringList logged = log.texts("INFO ").filter("保存布局失败:");
    ASSERT_EQ(logged.size(), 2) << qPrintable(log.texts("INFO ").join('\n'));
    EXPECT_EQ(logged[0], returned);
    EXPECT_TRUE(returned.contains("未建文件")) << qPrintable(returned);
    EXPECT_EQ(firstWidthOf(readFile(kBackup)), 90);
    EXPECT_TRUE(QFileInfo(kState).isDir());
    // Removed so that later cases can write the state file again.
    QDir(kState).removeRecursively();
}

} // namespace
