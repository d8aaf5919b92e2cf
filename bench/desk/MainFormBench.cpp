// The main window at its size, shown offscreen, with the landed panels full:
// 10,000 accounts in the tree (100 main accounts, 900 agents, 9,000 clients),
// a funds record and a settlement answer for each, 100,000 positions and
// 100,000 orders (ten of each per account), all of them waiting, so the
// waiting-orders panel holds them too until the burst's final states remove
// 10,000.
//
// BM_BurstThenRefresh: a burst through the callback side from a library-like
// thread (20,000 position updates, 10,000 order changes, 10,000 funds records,
// 10,000 settlement answers; each queued to the GUI thread as a signal), then
// one repaint of the window, which refreshes the visible rows of the docks in
// front. refresh_ms is that repaint (target: under 16 ms); burst_ms is the
// time from the first callback to the last signal delivered.
//
// BM_SelectionChange: the tree's current account moves to another agent, each
// panel that follows it is told in turn, then the window is repainted;
// change_ms is the whole, *_share each step's part of it (target: under
// 30 ms). Its argument is the orders per account: run on a desk with a tenth
// of the orders first, the full desk then reports to_tenth, its cost over the
// tenth's (target: at most 1.5, a change costs what is shown, not the book).

#include "FieldCopy.h"
#include "VAccountView.h"
#include "VBZData.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VInvPstModel.h"
#include "VInvPstView.h"
#include "VMainForm.h"
#include "VOrderModel.h"
#include "VOrderView.h"
#include "VWaitOrderModel.h"
#include "VWaitOrderView.h"
#include "VSettlementView.h"
#include "VTdAcctView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <thread>

using namespace kuno::risk;

namespace {

const int kAccounts = 10000;
const int kMains = 100;
const int kAgents = 900;
const int kInstruments = 5;
const int kOrdersPerAccount = 10;
// The selection change's cost on the desk with one order per account.
double g_tenthChangeMs = 0;

QString accountId(int k)
{
    return QString::number(800000 + k);
}

// Mains 0-99, agents 100-999 under the mains, clients under the agents.
int parentOf(int k)
{
    if (k < kMains)
        return -1;
    if (k < kMains + kAgents)
        return k % kMains;
    return kMains + k % kAgents;
}

RiskAccount accountRecord(int k)
{
    RiskAccount account;
    account.key = account.AcctID = accountId(k);
    account.AcctName = QStringLiteral("账户%1").arg(k);
    QStringList path;
    for (int up = k; up >= 0; up = parentOf(up))
        path.prepend(accountId(up));
    account.ParentAcctID = parentOf(k) >= 0 ? accountId(parentOf(k)) : QString();
    account.BIDS = path.join('|');
    return account;
}

QString instrumentId(int i)
{
    return QString("rb25%1").arg(i, 2, 10, QChar('0'));
}

InvestorPosition positionRecord(int k, int instrument, bool longSide, int volume)
{
    InvestorPosition p{};
    copyToField(p.InvestorID, accountId(k), FieldUse::Identifier, "InvestorID");
    copyToField(p.InstrumentID, instrumentId(instrument), FieldUse::Identifier, "InstrumentID");
    p.PosiDirection = longSide ? '2' : '3';
    p.HedgeFlag = '1';
    p.PositionDate = '1';
    p.Position = volume;
    p.TodayPosition = volume / 2;
    return p;
}

CThostFtdcOrderField orderRecord(int k, int n, bool done)
{
    CThostFtdcOrderField o{};
    std::snprintf(o.InvestorID, sizeof o.InvestorID, "%d", 800000 + k);
    std::snprintf(o.OrderLocalID, sizeof o.OrderLocalID, "%07d%02d", k, n);
    std::snprintf(o.InstrumentID, sizeof o.InstrumentID, "rb25%02d", n % kInstruments);
    std::strcpy(o.CombOffsetFlag, "0");
    std::strcpy(o.InsertTime, "09:30:01");
    std::strcpy(o.StatusMsg, done ? "全部成交" : "未成交");
    o.Direction = n % 2 ? '1' : '0';
    o.OrderStatus = done ? '0' : '3';
    o.VolumeTotalOriginal = 1 + n;
    o.LimitPrice = 3500 + n;
    return o;
}

TradingAccount fundsRecord(int k, double shift)
{
    TradingAccount r{};
    copyToField(r.AccountID, accountId(k), FieldUse::Identifier, "AccountID");
    r.PreBalance = 1000000 + k + shift;
    r.CurrMargin = 5000 + shift;
    r.Deposit = k;
    return r;
}

Settlement_Data settlementRecord(int k)
{
    Settlement_Data data{};
    std::snprintf(data.InvestorID, sizeof data.InvestorID, "%d", 800000 + k);
    std::memcpy(data.TradingDay, "20261211", 9);
    data.PreBalance = 1000000.0 + k;
    data.Balance = 1000500.25 + k;
    data.Equity = 1001000.5;
    return data;
}

struct Desk
{
    explicit Desk(int ordersPerAccount) : orders(ordersPerAccount)
    {
        // Header-state and layout files go to a folder of our own.
        QDir(folder.path()).mkpath("bin");
        QDir(folder.path()).mkpath("config");
        QDir(folder.path()).mkpath("log");
        QDir::setCurrent(folder.path() + "/bin");
        for (int i = 0; i < kInstruments; ++i) {
            CThostFtdcInstrumentField instrument{};
            copyToField(instrument.InstrumentID, instrumentId(i), FieldUse::Identifier, "InstrumentID");
            instrument.VolumeMultiple = 10;
            instrument.PriceTick = 1;
            g_pBZData->setInstrument(instrument);
        }
        VDispatcher::instance()->setBZRiskRsp(&rsp);
        form = new VMainForm;
        form->loadSysData();
        form->show();
        QApplication::processEvents();

        // Everything the panels hold after the login, delivered as the
        // callback side signals it on the GUI thread.
        QElapsedTimer fillClock;
        fillClock.start();
        for (int k = 0; k < kAccounts; ++k)
            emit rsp.onRecvAccountData(accountRecord(k));
        accountsMs = fillClock.nsecsElapsed() / 1e6;
        for (int k = 0; k < kAccounts; ++k) {
            emit rsp.onRecvTradingAccountData(fundsRecord(k, 0));
            for (int i = 0; i < kInstruments; ++i)
                for (bool longSide : {true, false})
                    emit rsp.onRecvInvPstData(positionRecord(k, i, longSide, 4));
            for (int n = 0; n < orders; ++n)
                emit rsp.onRecvOrder(orderRecord(k, n, false));
        }
        emit rsp.onRecvSettlementData(settlementRecord(0));
        selectAccount(kMains);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    ~Desk()
    {
        delete form;
        VDispatcher::instance()->setBZRiskRsp(nullptr);
    }

    // The tree's current row, without telling the panels.
    void selectAccount(int k)
    {
        VAccountView* tree = form->accountView();
        auto* view = tree->findChild<QTreeView*>("treeView");
        const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                                           accountId(k), 1, Qt::MatchExactly | Qt::MatchRecursive);
        const bool blocked = tree->blockSignals(true);
        tree->doCurrentRowChanged(found.value(0), QModelIndex());
        tree->blockSignals(blocked);
    }

    const int orders;
    // The accounts' arrival into the window and its panels.
    double accountsMs = 0;
    QTemporaryDir folder;
    VBZRiskRsp rsp;
    VMainForm* form = nullptr;
};

std::unique_ptr<Desk> g_desk;

Desk& desk(int ordersPerAccount = kOrdersPerAccount)
{
    if (g_desk && g_desk->orders != ordersPerAccount)
        g_desk.reset();
    if (!g_desk)
        g_desk = std::make_unique<Desk>(ordersPerAccount);
    return *g_desk;
}

void BM_BurstThenRefresh(benchmark::State& state)
{
    Desk& d = desk();
    const RspInfo ok{};
    double slowestBurst = 0, slowestRefresh = 0, refreshSum = 0;
    int turn = 0;
    for (auto _ : state) {
        const int volume = 5 + turn++ % 7;
        QElapsedTimer burst;
        burst.start();
        std::thread library([&] {
            for (int n = 0; n < 20000; ++n) {
                const int k = (n * 7) % kAccounts;
                d.rsp.onSubscribeInvestorPosition(positionRecord(k, n % kInstruments, n % 2, volume), ok, 0);
            }
            for (int n = 0; n < 10000; ++n)
                d.rsp.onRtnOrder(orderRecord((n * 13) % kAccounts, n % kOrdersPerAccount, true), ok, 0);
            for (int k = 0; k < kAccounts; ++k) {
                d.rsp.onQryTradingAccount(fundsRecord(k, volume), ok, 0);
                d.rsp.onSettlementData(settlementRecord(k), ok, k);
            }
        });
        library.join();
        QApplication::processEvents();
        const double burstMs = burst.nsecsElapsed() / 1e6;

        QElapsedTimer refresh;
        refresh.start();
        d.form->repaint();
        const double refreshMs = refresh.nsecsElapsed() / 1e6;
        state.SetIterationTime((burstMs + refreshMs) / 1000.0);
        slowestBurst = std::max(slowestBurst, burstMs);
        slowestRefresh = std::max(slowestRefresh, refreshMs);
        refreshSum += refreshMs;
    }
    state.counters["burst_ms"] = slowestBurst;
    state.counters["refresh_ms"] = slowestRefresh;
    state.counters["refresh_mean_ms"] = refreshSum / std::max<benchmark::IterationCount>(1, state.iterations());
    state.counters["positions"] = d.form->invPstView()->model()->rowCount();
    state.counters["orders"] = d.form->orderView()->model()->rowCount();
    state.counters["waiting_orders_shown"] = d.form->waitOrderView()->model()->rowCount();
}

// The selection change as the tree delivers it, step by step: the tree's own
// row, then each panel that follows the tree in the order they are
// connected, then the repaint that shows the result.
void BM_SelectionChange(benchmark::State& state)
{
    Desk& d = desk(static_cast<int>(state.range(0)));
    VMainForm& f = *d.form;
    enum Step { Tree, Settlement, Orders, WaitingOrders, Positions, Funds, Repaint, StepCount };
    const char* const names[StepCount] = {"tree",      "settlement", "orders", "waiting_orders",
                                          "positions", "funds",      "repaint"};
    double ns[StepCount] = {};
    int turn = 0;
    for (auto _ : state) {
        // Agents in turn: each heads ten clients of its own.
        const int k = kMains + (turn++ * 37) % kAgents;
        const QString account = accountId(k);
        QElapsedTimer clock;
        const auto step = [&](Step s, auto&& run) {
            clock.restart();
            run();
            ns[s] += clock.nsecsElapsed();
        };
        step(Tree, [&] { d.selectAccount(k); });
        step(Settlement, [&] { f.settlementView()->doCurrentAccountChange(account); });
        step(Orders, [&] { f.orderView()->doCurrentAccountChange(account); });
        step(WaitingOrders, [&] { f.waitOrderView()->doCurrentAccountChange(account); });
        step(Positions, [&] { f.invPstView()->doCurrentAccountChange(account); });
        step(Funds, [&] { f.tdAcctView()->doCurrentAccountChange(account); });
        step(Repaint, [&] {
            QApplication::processEvents();
            f.repaint();
        });
    }
    double total = 0;
    for (double part : ns)
        total += part;
    for (int s = 0; s < StepCount; ++s)
        state.counters[std::string(names[s]) + "_share"] = total > 0 ? ns[s] / total : 0;
    const double changeMs = total / 1e6 / std::max<benchmark::IterationCount>(1, state.iterations());
    state.counters["change_ms"] = changeMs;
    state.counters["orders"] = d.form->orderView()->model()->rowCount();
    state.counters["accounts_ms"] = d.accountsMs;
    if (d.orders != kOrdersPerAccount)
        g_tenthChangeMs = changeMs;
    else if (g_tenthChangeMs > 0)
        state.counters["to_tenth"] = changeMs / g_tenthChangeMs;
}
// The tenth first, so that the full desk can report its ratio to it.
BENCHMARK(BM_SelectionChange)->Arg(kOrdersPerAccount / 10)->Arg(kOrdersPerAccount)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_BurstThenRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_desk.reset();
    return 0;
}
