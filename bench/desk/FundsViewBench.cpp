// The funds panel over 10,000 accounts on three levels: a burst of market
// statistics and records, a repaint of the visible rows, a change of the
// selection, the statistics dialog over every account and the export.

#include "FieldCopy.h"
#include "MExportExcel.h"
#include "VBZData.h"
#include "VTdAcctDlg.h"
#include "VTdAcctModel.h"
#include "VTdAcctView.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 10 main accounts, 30 agents under each, 32 or 33 clients under each agent.
struct Tree
{
    Tree()
    {
        for (int i = 0; i < 10; ++i)
            add(QStringLiteral("M%1").arg(i), QString());
        for (int i = 0; i < 300; ++i)
            add(QStringLiteral("G%1").arg(i), QStringLiteral("M%1").arg(i / 30));
        for (int i = 0; ids.size() < 10000; ++i)
            add(QStringLiteral("C%1").arg(i), QStringLiteral("G%1").arg(i % 300));
        for (const QString& id : ids)
            for (QString up = parents.value(id); !up.isEmpty(); up = parents.value(up))
                below[up] << id;
    }
    void add(const QString& id, const QString& parent)
    {
        ids << id;
        parents.insert(id, parent);
    }
    VTdAcctView::AccountTree seam()
    {
        return {[this] { return current; }, [this](const QString& a) { return below.value(a); },
                [this](const QString& a, const QString& b) {
                    for (QString up = parents.value(a); !up.isEmpty(); up = parents.value(up))
                        if (up == b)
                            return true;
                    return false;
                }};
    }
    QStringList ids;
    QHash<QString, QString> parents;
    QHash<QString, QStringList> below;
    QString current;
};

kuno::risk::TradingAccount record(const QString& id, int n)
{
    kuno::risk::TradingAccount r{};
    copyToField(r.AccountID, id, FieldUse::Identifier, "AccountID");
    r.PreBalance = 100000 + n;
    r.CurrMargin = 5000;
    r.Deposit = n;
    r.Shares = 1000;
    return r;
}

// The panel after the login: every account's first record, under one agent
// selected or, without one, all shown.
struct Panel
{
    explicit Panel(const QString& selected = QStringLiteral("G7"))
    {
        tree.current = selected;
        view.setAccountTree(tree.seam());
        view.resize(1200, 400);
        view.show();
        for (int i = 0; i < tree.ids.size(); ++i) {
            const kuno::risk::TradingAccount r = record(tree.ids[i], i);
            g_pBZData->setTradingAccount(r);
            view.doRecvTradingAccountData(r);
        }
        if (!selected.isEmpty())
            view.doCurrentAccountChange(selected);
        QApplication::processEvents();
    }
    Tree tree;
    VTdAcctView view;
};

void BM_LoginRecords(benchmark::State& state)
{
    for (auto _ : state) {
        Panel panel;
        benchmark::DoNotOptimize(panel.view.model()->rowCount());
    }
}
BENCHMARK(BM_LoginRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 statistics and 1,000 records, then the events that repaint.
void BM_Burst(benchmark::State& state)
{
    Panel panel;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < 10000; ++i)
            panel.view.doStatistic(panel.tree.ids[i], 0, 0, i + round, i * 2.0);
        for (int i = 0; i < 1000; ++i) {
            const kuno::risk::TradingAccount r = record(panel.tree.ids[i * 10], round);
            g_pBZData->setTradingAccount(r);
            panel.view.doRecvTradingAccountData(r);
        }
        QApplication::processEvents();
    }
}
BENCHMARK(BM_Burst)->Unit(benchmark::kMillisecond)->Iterations(10);

// One repaint of the rows on screen, after a burst changed them all.
void BM_RepaintVisibleRows(benchmark::State& state)
{
    Panel panel;
    panel.view.doCurrentAccountChange("M1");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (const QString& id : panel.tree.below.value("M1"))
            panel.view.doStatistic(id, 0, 0, round, round);
        state.ResumeTiming();
        panel.view.tableView()->viewport()->repaint();
    }
}
BENCHMARK(BM_RepaintVisibleRows)->Unit(benchmark::kMillisecond);

// From an agent's ~33 rows to a main account's ~1,000 and back.
void BM_SelectionChange(benchmark::State& state)
{
    Panel panel;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        panel.view.doCurrentAccountChange(wide ? "M3" : "G7");
    }
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMillisecond);

// Every account shown, each handed to the dialog with the totals.
void BM_DialogOverAllAccounts(benchmark::State& state)
{
    Panel panel{QString()};
    for (auto _ : state) {
        VTdAcctDlg dialog(&panel.view);
        panel.view.fillStatistics(dialog, false);
        benchmark::DoNotOptimize(dialog.model()->rowCount());
    }
}
BENCHMARK(BM_DialogOverAllAccounts)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Export10000Rows(benchmark::State& state)
{
    Panel panel{QString()};
    QTemporaryDir out;
    for (auto _ : state) {
        MExportExcel exporter(out.filePath("funds.xlsx"), "TradingAccount", panel.view.tableView());
        for (int column = 0; column < VTdAcctModel::ColumnCount; ++column)
            exporter.addColumn(column, VTdAcctModel::headerText(column),
                               VTdAcctModel::isTextColumn(column) ? "char(20)" : "double");
        benchmark::DoNotOptimize(exporter.exportTable());
    }
}
BENCHMARK(BM_Export10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The panel keeps its header state in ../config of its program folder.
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("bin");
    QDir(folder.path()).mkpath("config");
    QDir::setCurrent(folder.filePath("bin"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
