// The positions view with 100,000 rows (2,000 accounts, 25 instruments, long
// and short): a burst of 20,000 ticks applied to the model, a repaint of the
// visible rows, the account filter switched between two accounts, each with
// 50 descendants, a sort by text, and the 100,000 records arriving one by
// one.

#include "FieldCopy.h"
#include "VBZData.h"
#include "VInvPstModel.h"
#include "VInvPstView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>

#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kAccounts = 2000;
constexpr int kInstruments = 25;
// One row per account, instrument and direction: 2,000 × 25 × 2 = 100,000.
constexpr int kRows = kAccounts * kInstruments * 2;
constexpr int kBurst = 20000;

QString accountId(int k)
{
    // The account number is zero-padded to six digits after an "8", so accountId(42) is "8000042".
    return QString("8%1").arg(k, 6, 10, QChar('0'));
}

QString instrumentId(int i)
{
    // For example, instrumentId(7) is "ag2607".
    return QString("ag26%1").arg(i, 2, 10, QChar('0'));
}

// Accounts 0 and 1 each head 50 of the others: 0 heads 2, 4, .., 100 and 1
// heads 3, 5, .., 101.
QStringList childrenOf(const QString& account)
{
    // mid(1) drops the leading "8", so "8000003" gives 3. Any id whose rest is not a number gives
    // 0 and so gets account 0's children.
    const int k = account.mid(1).toInt();
    QStringList children;
    if (k > 1)
        return children;
    for (int child = 2 + k; child <= 101; child += 2)
        children << accountId(child);
    return children;
}

// One record for each of the 100,000 positions, in account order.
void receiveAll(VInvPstView& view, kuno::risk::InvestorPosition p)
{
    // p comes by value, and only its ids and direction are overwritten here. The other fields stay
    // as each caller set them.
    for (int k = 0; k < kAccounts; ++k) {
        copyToField(p.InvestorID, accountId(k), FieldUse::Identifier, "InvestorID");
        for (int i = 0; i < kInstruments; ++i) {
            copyToField(p.InstrumentID, instrumentId(i), FieldUse::Identifier, "InstrumentID");
            for (char direction : {'2', '3'}) {
                p.PosiDirection = direction;
                view.doRecvInvPstData(p);
            }
        }
    }
}

struct Fixture
{
    Fixture()
    {
        // The program runs from bin inside a temporary folder that also holds config and log, so
        // relative paths next to the program stay in this folder.
        QDir root(dir.path());
        root.mkpath("bin");
        root.mkpath("config");
        root.mkpath("log");
        QDir::setCurrent(root.filePath("bin"));
        // The instruments are in g_pBZData before the view is made and before any position
        // arrives.
        for (int i = 0; i < kInstruments; ++i) {
            CThostFtdcInstrumentField instrument{};
            copyToField(instrument.InstrumentID, instrumentId(i), FieldUse::Identifier, "InstrumentID");
            instrument.VolumeMultiple = 15;
            instrument.PriceTick = 0.5;
            g_pBZData->setInstrument(instrument);
        }
        view = std::make_unique<VInvPstView>();
        VInvPstView::AccountTree tree;
        // With no current account at the start, every row is received unfiltered.
        tree.currentAccount = [] { return QString(); };
        tree.childAccounts = childrenOf;
        view->setAccountTree(tree);
        view->resize(1200, 600);
        view->show();
        QApplication::processEvents();

        kuno::risk::InvestorPosition p{};
        p.HedgeFlag = '1';
        p.PositionDate = '1';
        p.Position = 3;
        p.TodayPosition = 1;
        receiveAll(*view, p);
        // kRows / kBurst is 5, so the burst takes rows 0, 5, 10, ... 99,995. These rows exist in
        // the model, and each is named in the text form that doUpdatePositionProfit takes.
        for (int n = 0; n < kBurst; ++n) {
            const int row = n * (kRows / kBurst);
            const VInvPstModel::Row& r = view->model()->row(row);
            burst.append({r.account, r.instrument, VInvPstModel::charText(r.direction)});
        }
    }

    struct Key
    {
        QString account, instrument, direction;
    };
    // As the first member, dir is destroyed last, after the view.
    QTemporaryDir dir;
    std::unique_ptr<VInvPstView> view;
    QVector<Key> burst;
};

// Made by the first benchmark that runs, released before the application.
std::unique_ptr<Fixture> g_fixture;

// Every benchmark shares this one view, so a filter, tree or sort left by one carries into the
// next.
Fixture& fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void BM_TickBurst20000(benchmark::State& state)
{
    Fixture& f = fixture();
    // The price rises 0.5 each iteration, so every update carries new values. Event handling is
    // left out of the timing.
    double price = 5000;
    for (auto _ : state) {
        price += 0.5;
        for (const Fixture::Key& key : f.burst)
            f.view->doUpdatePositionProfit(key.account, key.instrument, key.direction, 12.5, price, price * 45, -3);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = f.view->model()->rowCount();
}
BENCHMARK(BM_TickBurst20000)->Unit(benchmark::kMillisecond);

void BM_RepaintVisibleRows(benchmark::State& state)
{
    Fixture& f = fixture();
    // The selection and tree are cleared and every account is made visible, so the repaint draws
    // the full table whatever an earlier benchmark filtered.
    f.view->doCurrentAccountChange(QString());
    f.view->setAccountTree({});
    f.view->model()->setVisibility([](const QString&) { return true; });
    f.view->filterModel()->refilter();
    for (auto _ : state)
        f.view->tableView()->viewport()->repaint();
    state.counters["shown"] = f.view->tableView()->model()->rowCount();
}
BENCHMARK(BM_RepaintVisibleRows)->Unit(benchmark::kMillisecond);

void BM_FilterSwitchTwoAccounts(benchmark::State& state)
{
    Fixture& f = fixture();
    // This tree has only childAccounts and no currentAccount.
    VInvPstView::AccountTree tree;
    tree.childAccounts = childrenOf;
    f.view->setAccountTree(tree);
    int turn = 0;
    for (auto _ : state) {
        // The filter alternates between account 0 and account 1, each showing its 50 descendants.
        f.view->doCurrentAccountChange(accountId(turn++ % 2));
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["shown"] = f.view->tableView()->model()->rowCount();
}
BENCHMARK(BM_FilterSwitchTwoAccounts)->Unit(benchmark::kMillisecond);

void BM_SortByClosableVolume(benchmark::State& state)
{
    Fixture& f = fixture();
    int turn = 0;
    for (auto _ : state) {
        // The order alternates between descending and ascending, so each sort reorders the rows.
        f.view->model()->sort(VInvPstModel::ClosableVolume, turn++ % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortByClosableVolume)->Unit(benchmark::kMillisecond);

// Bytes allocated, whether glibc took them from an arena or mapped them on
// their own (as it does with the rows' array, depending on what was freed
// before).
std::size_t heapBytes()
{
    // uordblks counts bytes in use inside arenas, and hblkhd counts bytes in separately mapped
    // blocks.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_Receive100000Records(benchmark::State& state)
{
    // The fixture is built only for its setup here: the working folder and the instruments in
    // g_pBZData. Its view is not used.
    fixture();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh view with no account tree is built while the timer is paused, and the heap
        // baseline is taken after it is shown.
        auto view = std::make_unique<VInvPstView>();
        view->resize(1200, 600);
        view->show();
        QApplication::processEvents();
        const std::size_t before = heapBytes();
        state.ResumeTiming();
        // Apart from Position, every field is zero, unlike the fixture's records.
        kuno::risk::InvestorPosition p{};
        p.Position = 3;
        receiveAll(*view, p);
        // The heap is read before events run, so the figure covers what the 100,000 records
        // allocated, divided per row.
        state.counters["bytes_per_row"] = double(heapBytes() - before) / kRows;
        QApplication::processEvents();
        benchmark::DoNotOptimize(view->model()->rowCount());
        state.PauseTiming();
        // The view is destroyed with the timer paused, so teardown is not part of the result.
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Receive100000Records)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is used unless the environment already chooses a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_fixture.reset();
    return 0;
}
