// The waiting orders panel, shown offscreen, over 100,000 waiting orders of
// 10,000 accounts: the first load; a burst of 10,000 records (8,000
// rewrites, 1,000 final statuses spread over the table, 1,000 new orders)
// applied at once and as ten refreshes of 1,000 records; a change of the
// selected account. Range 0: nothing selected (every row shown); 1: an
// account whose subtree holds a tenth of the accounts.
//
// Targets: the burst under 200 ms, a refresh of the visible rows under
// 16 ms, a selection change under 200 ms; the first load is reported. Last,
// a sort by a column of numbers and by one of texts.

#include "OffscreenBenchApp.h"
#include "VWaitOrderModel.h"
#include "VWaitOrderView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

using kuno::risk::CThostFtdcOrderField;

namespace {

const int kOrders = 100000;
const int kAccounts = 10000;

void app()
{
    offscreenBenchApp("bench_WaitOrderView");
}

CThostFtdcOrderField waiting(int number, char status = '3')
{
    CThostFtdcOrderField o{};
    std::strcpy(o.BrokerID, "9999");
    std::snprintf(o.InvestorID, sizeof o.InvestorID, "A%04d", number % kAccounts);
    std::snprintf(o.OrderLocalID, sizeof o.OrderLocalID, "%012d", number);
    std::strcpy(o.InstrumentID, "rb2605");
    std::snprintf(o.OrderRef, sizeof o.OrderRef, "%d", number);
    std::strcpy(o.CombOffsetFlag, "0");
    std::strcpy(o.InsertTime, "09:30:01");
    std::strcpy(o.StatusMsg, "未成交");
    o.Direction = '0';
    o.OrderStatus = status;
    o.VolumeTotalOriginal = 1 + number % 20;
    o.LimitPrice = 3500 + number % 100;
    o.FrontID = 1;
    o.SessionID = number % 7;
    return o;
}

std::vector<CThostFtdcOrderField> initialOrders()
{
    std::vector<CThostFtdcOrderField> orders;
    orders.reserve(kOrders);
    for (int i = 0; i < kOrders; ++i)
        orders.push_back(waiting(i));
    return orders;
}

// 8,000 rewrites and 1,000 final statuses spread over the table, 1,000 new.
std::vector<CThostFtdcOrderField> burst()
{
    std::vector<CThostFtdcOrderField> records;
    for (int i = 0; i < 10000; ++i) {
        if (i % 10 == 0)
            records.push_back(waiting(i * 10 + 5, '0'));
        else if (i % 10 == 1)
            records.push_back(waiting(kOrders + i));
        else
            records.push_back(waiting((i * 37) % kOrders, '1'));
    }
    return records;
}

// "G3" covers the accounts A3000 to A3999.
struct Panel
{
    explicit Panel(bool selected) : current(selected ? "G3" : "")
    {
        view.setAccountScope({[this] { return current; },
                              [](const QString& account, const QString& ancestor) {
                                  return ancestor.size() == 2 && account.size() == 5 && account[1] == ancestor[1];
                              }});
        view.resize(900, 600);
        view.show();
        QApplication::processEvents();
        if (selected)
            view.doCurrentAccountChange(current);
    }
    void receive(const std::vector<CThostFtdcOrderField>& records, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            view.doRecvOrder(records[i]);
        view.applyReceived();
        view.tableView()->viewport()->repaint();
    }

    QString current;
    VWaitOrderView view;
};

void BM_InitialLoad(benchmark::State& state)
{
    app();
    const std::vector<CThostFtdcOrderField> orders = initialOrders();
    for (auto _ : state) {
        Panel panel(state.range(0) != 0);
        QElapsedTimer clock;
        clock.start();
        panel.receive(orders, 0, orders.size());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["shown"] = panel.view.model()->rowCount();
    }
}
BENCHMARK(BM_InitialLoad)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Burst(benchmark::State& state)
{
    app();
    const std::vector<CThostFtdcOrderField> orders = initialOrders();
    const std::vector<CThostFtdcOrderField> records = burst();
    for (auto _ : state) {
        state.PauseTiming();
        Panel panel(state.range(0) != 0);
        panel.receive(orders, 0, orders.size());
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        panel.receive(records, 0, records.size());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["rows"] = panel.view.model()->totalCount();
    }
}
BENCHMARK(BM_Burst)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The same burst arriving over ten turns of the event loop: the time of the
// slowest refresh.
void BM_BurstPerRefresh(benchmark::State& state)
{
    app();
    const std::vector<CThostFtdcOrderField> orders = initialOrders();
    const std::vector<CThostFtdcOrderField> records = burst();
    for (auto _ : state) {
        state.PauseTiming();
        Panel panel(state.range(0) != 0);
        panel.receive(orders, 0, orders.size());
        state.ResumeTiming();
        double slowest = 0;
        for (size_t from = 0; from < records.size(); from += 1000) {
            QElapsedTimer clock;
            clock.start();
            panel.receive(records, from, from + 1000);
            slowest = std::max(slowest, double(clock.nsecsElapsed()) / 1e9);
        }
        state.SetIterationTime(slowest);
    }
}
BENCHMARK(BM_BurstPerRefresh)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SelectionChange(benchmark::State& state)
{
    app();
    const std::vector<CThostFtdcOrderField> orders = initialOrders();
    Panel panel(true);
    panel.receive(orders, 0, orders.size());
    int turn = 0;
    for (auto _ : state) {
        panel.current = turn++ % 2 == 0 ? "G7" : "G3";
        QElapsedTimer clock;
        clock.start();
        panel.view.doCurrentAccountChange(panel.current);
        panel.view.tableView()->viewport()->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SelectionChange)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// A header click on 100,000 shown orders, from the same scrambled order
// each time (a sort by price, every price its own): by the local order
// number and the order reference (numbers) and by the account (a text).
// Target: a column of numbers costs no more than the column of texts.
void BM_SortByColumn(benchmark::State& state)
{
    app();
    std::vector<CThostFtdcOrderField> orders = initialOrders();
    for (int i = 0; i < kOrders; ++i)
        orders[i].LimitPrice = 1000 + (i * 7919 % 100003) / 100.0;
    Panel panel(false);
    panel.receive(orders, 0, orders.size());
    const int column = int(state.range(0));
    QHeaderView* header = panel.view.tableView()->horizontalHeader();
    auto click = [&](int section) {
        header->setSortIndicator(section, Qt::AscendingOrder);
        emit header->sectionClicked(section);
        panel.view.tableView()->viewport()->repaint();
    };
    for (auto _ : state) {
        click(VWaitOrderModel::Price);
        QElapsedTimer clock;
        clock.start();
        click(column);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(VWaitOrderModel::headerText(column).toStdString());
}
BENCHMARK(BM_SortByColumn)
    ->Arg(VWaitOrderModel::LocalID)
    ->Arg(VWaitOrderModel::OrderRef)
    ->Arg(VWaitOrderModel::Account)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
