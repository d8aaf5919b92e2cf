// The orders panel and the risk message panel under bursts, offscreen and
// shown: 50,000 order records (a tenth of them final states of orders already
// listed, which rewrite their rows) with a current account whose subtree
// holds a tenth of the accounts; and 1,000 unread risk messages.
//
// ms_per_1000 is the time per 1,000 records including the repaint after the
// burst (target: under 50 ms for orders); rss_mb is the process's resident
// memory after the burst (target for the messages: under 100 MB). Last, a
// sort of the orders panel by a column of numbers and by one of texts.

#include "FieldCopy.h"
#include "OffscreenBenchApp.h"
#include "VDispatcher.h"
#include "VMsgItem.h"
#include "VMsgView.h"
#include "VOrderModel.h"
#include "VOrderView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using kuno::risk::CThostFtdcOrderField;

namespace {

const int kOrders = 50000;
const int kAccounts = 100;

void app()
{
    offscreenBenchApp("bench_Orders");
}

double residentMb()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The records of one burst: new orders, and every tenth record the final
// state of an order listed before.
std::vector<CThostFtdcOrderField> orderBurst()
{
    std::vector<CThostFtdcOrderField> records;
    records.reserve(kOrders);
    int listed = 0;
    for (int i = 0; i < kOrders; ++i) {
        CThostFtdcOrderField o{};
        const bool change = i % 10 == 9;
        const int number = change ? (i * 7) % listed : listed++;
        std::snprintf(o.InvestorID, sizeof o.InvestorID, "A%03d", number % kAccounts);
        std::snprintf(o.OrderLocalID, sizeof o.OrderLocalID, "%012d", number);
        std::strcpy(o.InstrumentID, "rb2505");
        std::strcpy(o.CombOffsetFlag, "0");
        std::strcpy(o.InsertTime, "09:30:01");
        std::strcpy(o.StatusMsg, change ? "全部成交" : "未成交");
        o.Direction = '0';
        o.OrderStatus = change ? '0' : '3';
        o.VolumeTotalOriginal = 1 + number % 20;
        o.LimitPrice = 3500 + number % 100;
        records.push_back(o);
    }
    return records;
}

void BM_OrderBurst(benchmark::State& state)
{
    app();
    const std::vector<CThostFtdcOrderField> records = orderBurst();
    double ms = 0;
    for (auto _ : state) {
        VOrderView view;
        // A01 is current; every tenth account lies below it.
        view.setAccountScope({[] { return QStringLiteral("A001"); },
                              [](const QString& account, const QString&) { return account.endsWith('1'); }});
        view.resize(900, 600);
        view.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        for (const CThostFtdcOrderField& o : records)
            view.doRecvOrder(o);
        view.repaint();
        QApplication::processEvents();
        ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        state.counters["rows"] = view.model()->rowCount();
        state.counters["rss_mb"] = residentMb();
    }
    state.counters["ms_per_1000"] = ms / (kOrders / 1000.0);
}
BENCHMARK(BM_OrderBurst)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RiskMessages(benchmark::State& state)
{
    app();
    const int count = int(state.range(0));
    double ms = 0;
    for (auto _ : state) {
        const double before = residentMb();
        VMsgView view;
        view.reminder().setPolicy(5);
        view.resize(758, 532);
        view.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i) {
            kuno::risk::RiskInfo risk;
            risk.ID = i + 1;
            risk.Item = gbkBytes(QStringLiteral("保证金"));
            risk.Details = gbkBytes(QStringLiteral("账号A%1风险度超过90%").arg(i % kAccounts));
            view.recvData(risk);
        }
        QApplication::processEvents();
        view.repaint();
        ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        state.counters["rss_mb"] = residentMb();
        state.counters["grown_mb"] = residentMb() - before;
    }
    state.counters["ms_per_1000"] = ms / (count / 1000.0);
}
BENCHMARK(BM_RiskMessages)->Arg(1000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// A header click on 100,000 shown orders of 10,000 accounts, from the same
// scrambled order each time (a sort by price, every price its own): by the
// local order number (numbers) and by the account (a text). Target: the
// column of numbers costs no more than the column of texts.
void BM_OrderSortByColumn(benchmark::State& state)
{
    app();
    const int orders = 100000;
    VOrderView view;
    view.setAccountScope({[] { return QString(); }, [](const QString&, const QString&) { return false; }});
    for (int i = 0; i < orders; ++i) {
        CThostFtdcOrderField o{};
        std::snprintf(o.InvestorID, sizeof o.InvestorID, "A%04d", i % 10000);
        std::snprintf(o.OrderLocalID, sizeof o.OrderLocalID, "%d", i);
        std::strcpy(o.InstrumentID, "rb2505");
        std::strcpy(o.CombOffsetFlag, "0");
        std::strcpy(o.InsertTime, "09:30:01");
        std::strcpy(o.StatusMsg, "未成交");
        o.Direction = '0';
        o.OrderStatus = '3';
        o.VolumeTotalOriginal = 1 + i % 20;
        o.LimitPrice = 1000 + (i * 7919 % 100003) / 100.0;
        view.doRecvOrder(o);
    }
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    const int column = int(state.range(0));
    QHeaderView* header = view.tableView()->horizontalHeader();
    auto click = [&](int section) {
        header->setSortIndicator(section, Qt::AscendingOrder);
        emit header->sectionClicked(section);
        view.tableView()->viewport()->repaint();
    };
    for (auto _ : state) {
        click(VOrderModel::Price);
        QElapsedTimer clock;
        clock.start();
        click(column);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = view.tableView()->model()->rowCount();
    state.SetLabel(view.model()->headerData(column, Qt::Horizontal).toString().toStdString());
}
BENCHMARK(BM_OrderSortByColumn)
    ->Arg(VOrderModel::LocalID)
    ->Arg(VOrderModel::Account)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
