// The live market-data path under a full load: the test market front streams
// 5,000 instruments, each ticking twice a second, over loopback to our network
// API; the feed stores every tick and the delayed-task thread revalues
// 100,000 positions held by 10,000 accounts; the signals reach receivers on
// the GUI thread, as the views would get them. Reports the CPU each of the
// three threads used (as a share of one core) and the latency from a tick's
// send to the first position signal carrying its price or a newer one
// (median and 99th percentile). TOLLEN_BENCH_SECONDS shortens the 30 seconds.

#include "CNetMdApi.h"
#include "CTestMarketFront.h"
#include "CtpMarket.h"
#include "DeleyedHDThread.h"
#include "PositionBook.h"
#include "VDispatcher.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

using namespace PositionBook;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBasePrice = 3000;
constexpr int kMaxRounds = 1024;

// CPU time (user and system) a thread of this process has used, in seconds.
double threadCpu(long tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // Fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// The thread of this process with the given name, 0 when there is none.
long threadNamed(const QString& name)
{
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && QString::fromLatin1(comm.readAll()).trimmed() == name)
            return task.toLong();
    }
    return 0;
}

std::int64_t nanos(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

double percentile(std::vector<double>& values, double share)
{
    if (values.empty())
        return 0;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// When each tick of each instrument was sent, by round; a round's price is
// the base price plus the round.
class SendLog final
{
public:
    SendLog() : m_oSent(static_cast<std::size_t>(kInstruments) * kMaxRounds)
    {
        for (int i = 0; i < kInstruments; ++i)
            m_oIndex.emplace(instrumentId(i).toStdString(), i);
    }

    void sent(const std::string& id, double price, Clock::time_point time)
    {
        const auto found = m_oIndex.find(id);
        const long round = std::lround(price - kBasePrice);
        if (found != m_oIndex.end() && round >= 0 && round < kMaxRounds)
            slot(found->second, static_cast<int>(round)).store(nanos(time), std::memory_order_release);
    }

    std::int64_t sentAt(int instrument, int round)
    {
        return slot(instrument, round).load(std::memory_order_acquire);
    }

private:
    std::atomic<std::int64_t>& slot(int instrument, int round)
    {
        return m_oSent[static_cast<std::size_t>(instrument) * kMaxRounds + static_cast<std::size_t>(round)];
    }

    std::unordered_map<std::string, int> m_oIndex;
    std::vector<std::atomic<std::int64_t>> m_oSent;
};

// Receives the feed's signals on the GUI thread, as the views do.
class Receiver final : public QObject
{
public:
    explicit Receiver(SendLog& log) : m_oLog(log), m_oResolved(kInstruments, -1)
    {
        for (int i = 0; i < kInstruments; ++i)
            m_oIndex.insert(QString::fromLatin1(instrumentId(i)), i);
        connect(CtpMarket::instance(), &CtpMarket::onUpdatePositionProfit, this,
                [this](const QString&, const QString& id, const QString&, double, double lastPrice, double, double) {
                    onProfit(id, lastPrice);
                });
        connect(CtpMarket::instance(), &CtpMarket::statistic, this,
                [this](const QString&, const double&, const double&, const double&, const double&) { ++m_nSums; });
    }

    void measureFrom(Clock::time_point start) { m_nStart = nanos(start); }
    std::vector<double>& latenciesMs() { return m_oLatencies; }
    long profits() const { return m_nProfits; }
    long sums() const { return m_nSums; }

private:
    void onProfit(const QString& id, double lastPrice)
    {
        ++m_nProfits;
        const int instrument = m_oIndex.value(id, -1);
        const long round = std::lround(lastPrice - kBasePrice);
        if (instrument < 0 || round < 0 || round >= kMaxRounds || round <= m_oResolved[instrument])
            return;
        // Every tick up to this price is now shown.
        const std::int64_t now = nanos(Clock::now());
        for (long r = m_oResolved[instrument] + 1; r <= round; ++r) {
            const std::int64_t sent = m_oLog.sentAt(instrument, static_cast<int>(r));
            if (sent != 0 && m_nStart != 0 && sent >= m_nStart)
                m_oLatencies.push_back(static_cast<double>(now - sent) / 1e6);
        }
        m_oResolved[instrument] = static_cast<int>(round);
    }

    SendLog& m_oLog;
    QHash<QString, int> m_oIndex;
    std::vector<int> m_oResolved;
    std::vector<double> m_oLatencies;
    std::int64_t m_nStart = 0;
    long m_nProfits = 0;
    long m_nSums = 0;
};

void runEventLoop(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(time.count()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_LiveMarketFeed(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_MarketFeed";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const char* secondsText = std::getenv("TOLLEN_BENCH_SECONDS");
    const int seconds = secondsText ? std::max(1, std::atoi(secondsText)) : 30;

    fill(*g_pBZData);
    std::vector<std::string> ids;
    for (int i = 0; i < kInstruments; ++i)
        ids.push_back(instrumentId(i).toStdString());

    DeleyedHDThread delayed;
    VDispatcher::instance()->setDelayedThread(&delayed);
    delayed.start();
    CtpMarket* market = CtpMarket::instance();
    SendLog sendLog;
    Receiver receiver(sendLog);
    CTestMarketFront front(0, std::chrono::milliseconds(0));
    CThostFtdcMdApi* api = CNetMdApi::create();
    api->RegisterSpi(market);
    market->setMdApi(api);
    std::string address = front.Address();
    api->RegisterFront(address.data());
    api->Init();

    for (auto _ : state) {
        front.StartStream(ids, 2.0, kBasePrice,
                          [&](const std::string& id, double price, Clock::time_point sent) {
                              sendLog.sent(id, price, sent);
                          });
        // Warm up: the login, the first ticks and the first recomputations.
        runEventLoop(std::chrono::seconds(3));
        const long feedThread = threadNamed(QStringLiteral("ctp-md-link"));
        const long delayedThread = threadNamed(QStringLiteral("DeleyedHDThread"));
        const long guiThread = static_cast<long>(::syscall(SYS_gettid));
        if (feedThread == 0 || delayedThread == 0) {
            state.SkipWithError("the feed's or the delayed-task thread was not found");
            break;
        }
        const double feedBefore = threadCpu(feedThread);
        const double delayedBefore = threadCpu(delayedThread);
        const double guiBefore = threadCpu(guiThread);
        const std::uint64_t ticksBefore = front.TicksSent();
        const auto start = Clock::now();
        receiver.measureFrom(start);
        runEventLoop(std::chrono::seconds(seconds));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        const double feed = (threadCpu(feedThread) - feedBefore) / wall;
        const double delayedShare = (threadCpu(delayedThread) - delayedBefore) / wall;
        const double gui = (threadCpu(guiThread) - guiBefore) / wall;
        front.StopStream();
        state.counters["ticks_per_s"] = static_cast<double>(front.TicksSent() - ticksBefore) / wall;
        state.counters["cpu_feed"] = feed;
        state.counters["cpu_delayed"] = delayedShare;
        state.counters["cpu_gui"] = gui;
        state.counters["cpu_total"] = feed + delayedShare + gui;
        auto& latencies = receiver.latenciesMs();
        state.counters["latency_median_ms"] = percentile(latencies, 0.5);
        state.counters["latency_p99_ms"] = percentile(latencies, 0.99);
        state.counters["latencies"] = static_cast<double>(latencies.size());
        state.counters["profit_signals_per_s"] = static_cast<double>(receiver.profits()) / (wall + 3);
        state.counters["statistic_signals_per_s"] = static_cast<double>(receiver.sums()) / (wall + 3);
        if (latencies.empty())
            state.SkipWithError("no tick reached a position signal");
    }

    market->clearMdApi();
    api->Release();
    delayed.stop();
    VDispatcher::instance()->setDelayedThread(nullptr);
}
BENCHMARK(BM_LiveMarketFeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
