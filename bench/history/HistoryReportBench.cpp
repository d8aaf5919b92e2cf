// A 10,000-row history answer from the panel's answer slot to the PDF file,
// through a logged-in session and a panel on screen (offscreen platform, the
// program's style sheet):
// - trades: 10,000 trades (12 columns), on the default printer page;
// - settlement: 10,000 rows over the five arrays (1 funds row, 199 transfers,
//   6,000 trades, which the report shows three times split into all, opening
//   and closing, 3,000 position details, 800 positions), on A2.
//
// Each iteration times the answer slot (decode, parse, HTML, filling the
// report area until the panel has been drawn) and the PDF file; parse_s and
// html_s time those two steps alone on the same answer, fill_s is the rest of
// the slot. Target: total_s under 3 s. peak_rss_MB is the process's peak
// (getrusage), rss_growth_MB the resident memory after the last report less
// that after the first (/proc/self/statm), over at least five reports.

#include "CThostFtdcMdApi.h"
#include "HistorySession.h"
#include "MJson.h"
#include "MLogMgr.h"
#include "RiskMetaTypes.h"
#include "TollenResources.h"
#include "VBZData.h"
#include "VQryMoreFrame.h"
#include "VQryMoreSettement.h"
#include "VQryMoreTrading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

void makeApplication()
{
    static int argc = 1;
    static char name[] = "bench_HistoryReport";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication instance(argc, argv);
    static const bool styled = [] {
        initTollenResources();
        QFile style(QStringLiteral(":/img/style/kuno_tollen_desk.qss"));
        if (style.open(QIODevice::ReadOnly))
            qApp->setStyleSheet(fromGbk(style.readAll()));
        for (const auto& [id, tick] : {std::pair{"rb2505", 1.0}, {"au2506", 0.02}, {"sc2506", 0.1}, {"TA505", 0.002}}) {
            CThostFtdcInstrumentField instrument{};
            std::strcpy(instrument.InstrumentID, id);
            instrument.PriceTick = tick;
            g_pBZData->setInstrument(instrument);
        }
        return true;
    }();
    (void)styled;
}

double residentMB()
{
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

const char* const kInstruments[] = {"rb2505", "au2506", "sc2506", "TA505", "m2505"};

QString trade(int i)
{
    return QStringLiteral(R"({"BrokerID":"9999","InvestorID":"1000%1","InstrumentID":"%2","TradingDay":"20261211",)"
                          R"("TradeDate":"20261211","TradeTime":"%3","Direction":"%4","OffsetFlag":"%5",)"
                          R"("Price":%6,"Volume":%7,"Commission":%8,"CloseProfit":%9})")
        .arg(i % 100, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kInstruments[i % 5]))
        .arg(QTime(9, 0).addSecs(i % 20000).toString(QStringLiteral("hh:mm:ss")))
        .arg(i % 2)
        .arg(i % 3 == 0 ? 0 : i % 7)
        .arg(3000 + (i % 997) * 1.5, 0, 'f', 1)
        .arg(1 + i % 20)
        .arg(2.5 + (i % 13) * 0.37, 0, 'f', 2)
        .arg((i % 2 ? -1 : 1) * (i % 211) * 10.5, 0, 'f', 1);
}

QString rows(int count, const std::function<QString(int)>& row)
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list << row(i);
    return QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString tradesAnswer()
{
    return rows(10000, trade);
}

QString settlementAnswer()
{
    const QString funds = QStringLiteral(
        R"([{"PreBalance":5000000.0,"Balance":5012345.67,"Available":3900000.5,"WithdrawQuota":3890000.0,)"
        R"("WithdrawCredit":0,"WithdrawCust":3890000.0,"Deposit":200000,"Withdraw":0,"CloseProfit":15000.0,)"
        R"("PositionProfit":-32000.0,"Commission":820.5,"DynamicProfit":4980000.0,"PreMargin":1250000.0}])");
    const QString transfers = rows(199, [](int i) {
        return QStringLiteral(R"({"TradeAmount":%1,"BrokerID":"9999","AccountID":"100001","TradingDay":"20261211",)"
                              R"("InsertDT":"2026-12-11T09:%2:00","TID":"T%3","CurrencyID":"CNY","CreditAmount":0})")
            .arg(i % 2 ? -5000.5 : 12000.0, 0, 'f', 1)
            .arg(i % 60, 2, 10, QLatin1Char('0'))
            .arg(i);
    });
    const QString details = rows(3000, [](int i) {
        return QStringLiteral(R"({"InstrumentID":"%1","BrokerID":"9999","InvestorID":"100001","HedgeFlag":"1",)"
                              R"("Direction":"%2","OpenDate":"20261210","Volume":%3,"OpenPrice":%4,)"
                              R"("TradingDay":"20261211","ExchangeID":"SHFE","Margin":%5,"ExchMargin":%5,)"
                              R"("LastSettlementPrice":3500.0,"SettlementPrice":3521.0})")
            .arg(QLatin1String(kInstruments[i % 5]))
            .arg(i % 2)
            .arg(1 + i % 9)
            .arg(3400 + i % 300 * 1.0, 0, 'f', 1)
            .arg(12000 + i % 77 * 3.25, 0, 'f', 2);
    });
    const QString positions = rows(800, [](int i) {
        return QStringLiteral(R"({"InstrumentID":"%1","BrokerID":"9999","InvestorID":"100001","PosiDirection":"%2",)"
                              R"("HedgeFlag":"1","PositionDate":"%3","Position":%4,"TodayPosition":2,"YdPosition":%5,)"
                              R"("TradingDay":"20261211","OpenCost":138000.0,"PositionCost":137500.5,)"
                              R"("PositionProfit":-1200.0,"UseMargin":16560.0,"Commission":24.0,)"
                              R"("PreSettlementPrice":3500.0,"SettlementPrice":3521.0})")
            .arg(QLatin1String(kInstruments[i % 5]))
            .arg(2 + i % 2)
            .arg(1 + i % 2)
            .arg(4 + i % 30)
            .arg(2 + i % 28);
    });
    return QStringLiteral(R"({"Settlement":%1,"TransTrading":%2,"TradRecord":%3,"InvPstDetail":%4,"InvPst":%5})")
        .arg(funds, transfers, rows(6000, trade), details, positions);
}

template <class Panel>
void runReports(benchmark::State& state, int bzNo, const QString& json)
{
    makeApplication();
    MLogMgr::instance()->setInfo(false);
    HistorySession session;
    std::string why;
    if (!session.login(std::string(), &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    Panel panel;
    panel.resize(1600, 900);
    panel.show();
    auto* frame = panel.template findChild<VQryMoreFrame*>();
    panel.addAccount(QStringLiteral("100001"));
    frame->btn_ok->click();
    if (!frame->sentQuery().sent) {
        state.SkipWithError("the query did not go out");
        return;
    }
    kuno::risk::ReqBZDataInfo answer;
    answer.reqNo = frame->sentQuery().reqNo;
    answer.bzNo = bzNo;
    answer.jsonData = toGbk(json).toStdString();
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));

    double parse = 0, html = 0, fill = 0, print = 0;
    double afterFirst = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        QVariant parsed;
        MJson::parse(fromGbk(QByteArray::fromStdString(answer.jsonData)).toUtf8(), parsed);
        const double parsed_s = clock.nsecsElapsed() / 1e9;
        clock.restart();
        const QString report = Panel::report(parsed, frame->sentQuery().header, VQryMoreFrame::now());
        const double html_s = clock.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(report);

        clock.restart();
        QMetaObject::invokeMethod(&panel, "doRescJsonData", Qt::DirectConnection,
                                  Q_ARG(kuno::risk::ReqBZDataInfo, answer));
        // Until the report is on screen: the queued scroll-bar changes and the paint.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        frame->tb_content->viewport()->repaint();
        const double reply_s = clock.nsecsElapsed() / 1e9;

        clock.restart();
        if (!frame->writePdf(pdf)) {
            state.SkipWithError("no PDF written");
            break;
        }
        const double pdf_s = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(reply_s + pdf_s);

        parse += parsed_s;
        html += html_s;
        fill += reply_s - parsed_s - html_s;
        print += pdf_s;
        if (afterFirst == 0)
            afterFirst = residentMB();
    }
    const double n = double(state.iterations());
    state.counters["parse_s"] = parse / n;
    state.counters["html_s"] = html / n;
    state.counters["fill_s"] = fill / n;
    state.counters["pdf_s"] = print / n;
    state.counters["total_s"] = (parse + html + fill + print) / n;
    state.counters["rss_growth_MB"] = residentMB() - afterFirst;
    state.counters["pdf_MB"] = QFileInfo(pdf).size() / (1024.0 * 1024.0);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
}

void BM_TradeReport10000(benchmark::State& state)
{
    runReports<VQryMoreTrading>(state, 9530, tradesAnswer());
}
BENCHMARK(BM_TradeReport10000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_SettlementReport10000(benchmark::State& state)
{
    runReports<VQryMoreSettement>(state, 9527, settlementAnswer());
}
BENCHMARK(BM_SettlementReport10000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace
