// The link library end to end over loopback against the test risk server:
// BM_RoundTrip is one request from the API call to its answer's callback;
// BM_BareRoundTrip the same request and answer through a bare blocking socket
// on the same server, the floor the library is held to (target: BM_RoundTrip's
// median within twice it, both run with repetitions in one run, e.g.
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true).
// switches is the context switches of every thread of the process (server
// included) per round trip. BM_ReceiveWorkers is how many pushed answers per
// second the four receive workers deliver to the callback object
// (items_per_second). BM_TaskHandOff is the price of one hand-over between
// two threads through a worker task's queue, as the library makes three more
// of them per round trip than the bare client (to the send task, from the
// reactor to a receive worker, from that worker to the caller):
// BM_BareRoundTrip + 3 x hand_off_us is the floor of BM_RoundTrip.

#include "CMyTask.h"
#include "CPacket.h"
#include "CTestRiskServer.h"
#include "KUNORiskApi.h"
#include "MyZeptApiSpi.h"

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_duration.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

using namespace kuno::risk;

namespace {

// Voluntary and forced context switches of every thread of this process.
long ProcessSwitches()
{
    long total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    ::closedir(tasks);
    return total;
}

class CountingSpi final : public KUNORiskSpi
{
public:
    void onConnected(const ConnectedField&, const RspInfo&) override { Bump(m_Connected); }
    void onQryTradingAccount(const TradingAccount&, const RspInfo&, int) override { Bump(m_Answers); }
    void onRtnCash(const RiskAcctInfo&, const RspInfo&, int) override { Bump(m_Answers); }

    bool WaitAnswers(long count) { return Wait(m_Answers, count); }
    bool WaitConnected() { return Wait(m_Connected, 1); }

private:
    // Woken after the lock is let go: a waiter woken under it would only
    // sleep again on the lock, a switch the library is not to be charged.
    void Bump(long& counter)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            ++counter;
        }
        m_Changed.notify_all();
    }
    bool Wait(const long& counter, long count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(30), [&] { return counter >= count; });
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    long m_Connected = 0;
    long m_Answers = 0;
};

// One started API object linked to one test server, released at the end.
class Session final
{
public:
    Session()
    {
        m_Api = KUNORiskApi::createApi();
        auto* impl = dynamic_cast<MyZeptApiSpi*>(m_Api);
        impl->ConnectManager().SetMonitorPeriod(boost::posix_time::milliseconds(20));
        impl->ConnectManager().SetNetworkTest([](int&) { return true; });
        m_Api->registerSpi(&m_Spi);
        m_Api->registerServers({{m_Server.Address(), "", ""}});
        m_Ready = m_Api->reqStartKunoRiskSevr() == 0 && m_Spi.WaitConnected();
    }
    ~Session() { m_Api->release(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CTestRiskServer m_Server;
    CountingSpi m_Spi;
    KUNORiskApi* m_Api = nullptr;
    bool m_Ready = false;
};

void BM_RoundTrip(benchmark::State& state)
{
    Session session;
    TradingAccount account{};
    session.m_Server.On("reqQryTradingAccount", CTestRiskServer::Answer("onQryTradingAccount", account));
    if (!session.m_Ready) {
        state.SkipWithError("no link to the test server");
        return;
    }
    RiskAcctInfo query;
    query.AcctID = "8001";
    long answers = 0;
    const long switches = ProcessSwitches();
    for (auto _ : state) {
        session.m_Api->reqQryTradingAccount(query, static_cast<int>(answers));
        if (!session.m_Spi.WaitAnswers(++answers)) {
            state.SkipWithError("answer lost");
            break;
        }
    }
    state.counters["switches"] = double(ProcessSwitches() - switches) / std::max<long>(1, answers);
}
BENCHMARK(BM_RoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareRoundTrip(benchmark::State& state)
{
    CTestRiskServer server;
    TradingAccount account{};
    server.On("reqQryTradingAccount", CTestRiskServer::Answer("onQryTradingAccount", account));
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval wait{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        state.SkipWithError("no connection to the test server");
        return;
    }
    RiskAcctInfo query;
    query.AcctID = "8001";
    CPacket cutter;
    PacketConnect answer;
    char buffer[65536];
    long answers = 0;
    const long switches = ProcessSwitches();
    for (auto _ : state) {
        const std::string frame = CTestRiskServer::EncodeFrame("reqQryTradingAccount", query, int(answers), "bare");
        bool ok = ::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size());
        while (ok && !cutter.RecvBitStrToPacketConnect(answer, "bare")) {
            const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
            ok = count > 0;
            if (ok)
                cutter.AddRecvBitStr(std::string(buffer, size_t(count)));
        }
        if (!ok) {
            state.SkipWithError("answer lost");
            break;
        }
        ++answers;
    }
    state.counters["switches"] = double(ProcessSwitches() - switches) / std::max<long>(1, answers);
    ::close(socket);
}
BENCHMARK(BM_BareRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReceiveWorkers(benchmark::State& state)
{
    Session session;
    if (!session.m_Ready) {
        state.SkipWithError("no link to the test server");
        return;
    }
    const int batch = 2000;
    RiskAcctInfo cash;
    cash.AcctID = "8001";
    cash.AcctName = "cash push";
    ServerReply pushes;
    for (int i = 0; i < batch; ++i)
        pushes.push_back(CTestRiskServer::Frame("onRtnCash", cash, i, "bench"));
    long answers = 0;
    for (auto _ : state) {
        session.m_Server.Push(pushes);
        answers += batch;
        if (!session.m_Spi.WaitAnswers(answers)) {
            state.SkipWithError("answers lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ReceiveWorkers)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TaskHandOff(benchmark::State& state)
{
    CMyTask task(1);
    std::mutex mutex;
    std::condition_variable ran;
    long done = 0;
    long asked = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++asked;
        // There to the worker, and back to this thread: two hand-overs.
        task.Enqueue([&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++done;
            }
            ran.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        if (!ran.wait_for(lock, std::chrono::seconds(30), [&] { return done >= asked; })) {
            state.SkipWithError("job lost");
            break;
        }
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    state.counters["hand_off_us"] = spent.count() / (2.0 * std::max<long>(1, asked));
}
BENCHMARK(BM_TaskHandOff)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
