// History answers from the panel's answer slot to the PDF file, through a
// logged-in session and a panel on screen (offscreen platform, the program's
// style sheet):
// - trades, risk messages, transfers: 10,000 rows each, on the default page;
// - settlement: 10,000 rows over the five arrays (1 funds row, 199 transfers,
//   6,000 trades, which the report shows three times split into all, opening
//   and closing, 3,000 position details, 800 positions), on A2;
// - trades: 100,000 rows.
//
// Targets, per iteration (the answer is posted to the GUI thread as the link
// delivers it):
// - max_gap_ms: the longest gap between two ticks of a 10 ms timer on the GUI
//   thread from the answer until the report is drawn: under 100;
// - first_screen_s: from the answer until the report's first screen is drawn:
//   under 1;
// - pdf_ratio: the PDF file's time over the time of drawing the same cells at
//   fixed places with QPainter on the same pages (plain_pdf_s), in the same
//   run: at most 2;
// - peak_above_idle_MB: the process's peak (getrusage) less the resident
//   memory of the idle desk before the first answer: under 150 for 10,000 rows;
// - rss_growth_MB: resident memory after the last of six reports less that
//   after the first: under 10.

#include "CThostFtdcMdApi.h"
#include "HistorySession.h"
#include "MJson.h"
#include "MLogMgr.h"
#include "RiskMetaTypes.h"
#include "TollenResources.h"
#include "VBZData.h"
#include "VQryMoreFrame.h"
#include "VQryMoreSettement.h"
#include "VQryMoreRiskMsg.h"
#include "VQryMoreTrading.h"
#include "VQryMoreTransTrading.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPainter>
#include <QPrinter>
#include <QThreadPool>
#include <QTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

// The program's style and instruments, once; the application is main's.
void prepareDesk()
{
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

QString riskMessagesAnswer(int count)
{
    return rows(count, [](int i) {
        return QStringLiteral(R"({"MsgLevel":%1,"InvestorID":"1000%2","RiskItem":"保证金不足","RiskDetail":"风险度 %3%",)"
                              R"("InsertDT":"2026-12-11T%4","SendFlag":%5,"RecvUser":"risk01","Remarks":"第 %6 条"})")
            .arg(1 + i % 3)
            .arg(i % 100, 2, 10, QLatin1Char('0'))
            .arg(80 + i % 40)
            .arg(QTime(9, 0).addSecs(i % 20000).toString(QStringLiteral("hh:mm:ss")))
            .arg(i % 2)
            .arg(i);
    });
}

QString transfersAnswer(int count)
{
    return rows(count, [](int i) {
        return QStringLiteral(R"({"TradeAmount":%1,"BrokerID":"9999","AccountID":"100001","TradingDay":"20261211",)"
                              R"("InsertDT":"2026-12-11T%2","TID":"T%3","CurrencyID":"CNY","CreditAmount":0})")
            .arg(i % 2 ? -5000.5 - i : 12000.0 + i, 0, 'f', 1)
            .arg(QTime(9, 0).addSecs(i % 20000).toString(QStringLiteral("hh:mm:ss")))
            .arg(i);
    });
}

// The GUI thread's heartbeat: the longest gap between two ticks of a 10 ms
// timer since the start.
class Heartbeat final
{
public:
    Heartbeat()
    {
        m_oTicker.setInterval(10);
        m_oTicker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_oTicker, &QTimer::timeout, [this] {
            m_dMaxGap = qMax(m_dMaxGap, m_oBeat.nsecsElapsed() / 1e6);
            m_oBeat.restart();
        });
    }
    void start()
    {
        m_dMaxGap = 0;
        m_oTicker.start();
        m_oBeat.start();
    }
    void stop() { m_oTicker.stop(); }
    double maxGap() const { return m_dMaxGap; }

private:
    QTimer m_oTicker;
    QElapsedTimer m_oBeat;
    double m_dMaxGap = 0;
};

// The same cells as the report, drawn at fixed places on the same pages with
// nothing measured: the floor for the PDF file.
double plainPdf(const VQryMoreReport::Document& document, const QString& file, bool settlement, const QFont& font)
{
    QElapsedTimer clock;
    clock.start();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    if (settlement)
        printer.setPageSize(QPageSize(QPageSize::A2));
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter(&printer);
    painter.setFont(font);
    const qreal line = QFontMetricsF(font, &printer).height() + 10;
    const qreal height = printer.pageRect(QPrinter::DevicePixel).height();
    const qreal column = printer.pageRect(QPrinter::DevicePixel).width() / 18;
    qreal y = line;
    for (const VQryMoreReport::Table& table : document.tables) {
        for (int i = 0; i < table.cells.size(); ++i) {
            if (i % table.columns == 0) {
                y += line;
                if (y > height) {
                    printer.newPage();
                    y = line;
                }
            }
            painter.drawText(QPointF((i % table.columns) * column, y),
                             VQryMoreReport::displayText(table.cells[i]));
        }
    }
    painter.end();
    return clock.nsecsElapsed() / 1e9;
}

template <class Panel>
void runReports(benchmark::State& state, int bzNo, const QString& json)
{
    prepareDesk();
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
    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const double idle = residentMB();

    Heartbeat heartbeat;
    double worstGap = 0, screen = 0, worstScreen = 0, print = 0, floor = 0;
    double afterFirst = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        // Only the new report counts as shown.
        frame->tb_content->clear();
        heartbeat.start();
        clock.start();
        // As the link hands it over: a queued call posted, and its record
        // copied, on another thread.
        std::thread poster([&] {
            QMetaObject::invokeMethod(&panel, "doRescJsonData", Qt::QueuedConnection,
                                      Q_ARG(kuno::risk::ReqBZDataInfo, answer));
        });
        QEventLoop loop;
        bool painted = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!frame->building() && frame->tb_content->document() != nullptr) {
                frame->tb_content->viewport()->repaint();
                painted = true;
                loop.quit();
            }
        });
        poll.start(1);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        const double shown_s = clock.nsecsElapsed() / 1e9;
        poster.join();
        // The ticks after the report is up, to catch a late stall.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        heartbeat.stop();
        if (!painted) {
            state.SkipWithError("no report");
            break;
        }

        clock.restart();
        if (!frame->writePdf(pdf)) {
            state.SkipWithError("no PDF written");
            break;
        }
        const double pdf_s = clock.nsecsElapsed() / 1e9;
        const double floor_s = plainPdf(*frame->tb_content->document(), plain, bzNo == 9527,
                                        frame->tb_content->reportFont());
        state.SetIterationTime(shown_s + pdf_s);

        worstGap = qMax(worstGap, heartbeat.maxGap());
        screen += shown_s;
        worstScreen = qMax(worstScreen, shown_s);
        print += pdf_s;
        floor += floor_s;
        if (afterFirst == 0)
            afterFirst = residentMB();
    }
    const double n = double(state.iterations());
    state.counters["max_gap_ms"] = worstGap;
    state.counters["first_screen_s"] = worstScreen;
    state.counters["pdf_s"] = print / n;
    state.counters["plain_pdf_s"] = floor / n;
    state.counters["pdf_ratio"] = floor > 0 ? print / floor : 0;
    state.counters["rss_growth_MB"] = residentMB() - afterFirst;
    state.counters["pdf_MB"] = QFileInfo(pdf).size() / (1024.0 * 1024.0);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_above_idle_MB"] = usage.ru_maxrss / 1024.0 - idle;
}

void BM_TradeReport10000(benchmark::State& state)
{
    runReports<VQryMoreTrading>(state, 9530, rows(10000, trade));
}
BENCHMARK(BM_TradeReport10000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_SettlementReport10000(benchmark::State& state)
{
    runReports<VQryMoreSettement>(state, 9527, settlementAnswer());
}
BENCHMARK(BM_SettlementReport10000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_RiskMessageReport10000(benchmark::State& state)
{
    runReports<VQryMoreRiskMsg>(state, 9528, riskMessagesAnswer(10000));
}
BENCHMARK(BM_RiskMessageReport10000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_TransferReport10000(benchmark::State& state)
{
    runReports<VQryMoreTransTrading>(state, 9529, transfersAnswer(10000));
}
BENCHMARK(BM_TransferReport10000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// Copying all of a 100,000-row trade report, as the user does with Ctrl+A
// and Ctrl+C in the report area:
// - max_gap_ms: the longest gap between two ticks of a 10 ms timer on the GUI
//   thread from the keys until the clipboard holds the text: under 100;
// - copy_s: from the keys until the clipboard holds the text (the slowest).
void BM_CopyTrades100000(benchmark::State& state)
{
    prepareDesk();
    VQryMoreView view;
    view.resize(1600, 900);
    view.show();
    const VQryMoreFrame::Outcome outcome = VQryMoreFrame::makeReport(
        toGbk(rows(100000, trade)).toStdString(), false, &VQryMoreTrading::build,
        VQryMoreHeader{QStringLiteral("100001"), QStringLiteral("2026-12-11"), QStringLiteral("2026-12-11")},
        QDateTime::currentDateTime(), view.reportFont());
    if (!outcome.document) {
        state.SkipWithError("no report");
        return;
    }
    view.setReport(outcome.document, outcome.widths);
    view.setFocus();
    const int lines = VQryMoreReport::lineCount(*outcome.document);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto keys = [&](Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(&view, &press);
    };
    Heartbeat heartbeat;
    double worstGap = 0, worstCopy = 0, copiedMB = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clipboard->clear();
        QEventLoop loop;
        const QMetaObject::Connection changed =
            QObject::connect(clipboard, &QClipboard::dataChanged, &loop, &QEventLoop::quit);
        heartbeat.start();
        clock.start();
        keys(Qt::Key_A);
        keys(Qt::Key_C);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        const double copy_s = clock.nsecsElapsed() / 1e9;
        QObject::disconnect(changed);
        // The ticks after the text is there, to catch a late stall.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        heartbeat.stop();
        const QString text = clipboard->text();
        if (text.count(QLatin1Char('\n')) != lines) {
            state.SkipWithError("the clipboard does not hold the report");
            break;
        }
        state.SetIterationTime(copy_s);
        worstGap = qMax(worstGap, heartbeat.maxGap());
        worstCopy = qMax(worstCopy, copy_s);
        copiedMB = text.size() * 2 / (1024.0 * 1024.0);
    }
    state.counters["max_gap_ms"] = worstGap;
    state.counters["copy_s"] = worstCopy;
    state.counters["copied_MB"] = copiedMB;
}
BENCHMARK(BM_CopyTrades100000)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// Last: its peak is the process's.
void BM_TradeReport100000(benchmark::State& state)
{
    runReports<VQryMoreTrading>(state, 9530, rows(100000, trade));
}
BENCHMARK(BM_TradeReport100000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

// The application lives in main, so that it goes before the process ends and
// after the reports still being freed on the global pool: a static one went
// after Qt's own globals, with a pooled thread still at work.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
