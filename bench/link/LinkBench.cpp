// The link library end to end over loopback against the test risk server:
// BM_RoundTrip is one request from the API call to its answer's callback;
// BM_ReceiveWorkers is how many pushed answers per second the four receive
// workers deliver to the callback object (items_per_second).

#include "CTestRiskServer.h"
#include "KUNORiskApi.h"
#include "MyZeptApiSpi.h"

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_duration.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace kuno::risk;

namespace {

class CountingSpi final : public KUNORiskSpi
{
public:
    void onConnected(const ConnectedField&, const RspInfo&) override { Bump(m_Connected); }
    void onQryTradingAccount(const TradingAccount&, const RspInfo&, int) override { Bump(m_Answers); }
    void onRtnCash(const RiskAcctInfo&, const RspInfo&, int) override { Bump(m_Answers); }

    bool WaitAnswers(long count) { return Wait(m_Answers, count); }
    bool WaitConnected() { return Wait(m_Connected, 1); }

private:
    void Bump(long& counter)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++counter;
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
    for (auto _ : state) {
        session.m_Api->reqQryTradingAccount(query, static_cast<int>(answers));
        if (!session.m_Spi.WaitAnswers(++answers)) {
            state.SkipWithError("answer lost");
            break;
        }
    }
}
BENCHMARK(BM_RoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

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

} // namespace
