// The test risk server playing the demo desk grown to 10,000 accounts and
// 100,000 positions (make-demo.py --accounts 10000 --positions 100000), asked
// through the link as the desk asks. BM_FirstStatement times the first
// settlement statement (9527) of a fresh server at the client, from the API
// call to its answer; its counters are the server's start (loading and
// playing the file, start_s), the process's memory after the start and after
// the statements (rss_start_mb, rss_mb), and the mean time of the next
// statements of other accounts (next_ms). Target: the first statement under
// 0.5 s, as quick as the next.
//
// The file is made once per run (a few seconds of Python).

#include "CTestRiskServer.h"
#include "CTestScenario.h"
#include "KUNORiskApi.h"
#include "MyZeptApiSpi.h"

#include <benchmark/benchmark.h>
#include <boost/date_time/posix_time/posix_time_duration.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace kuno::risk;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

double RssMb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

// The grown desk's file, made on first use and removed at the end.
const std::string& GrownDesk()
{
    static const struct File {
        std::string path;
        File()
        {
            char pattern[] = "/tmp/tollen-grown-desk-XXXXXX";
            const int fd = ::mkstemp(pattern);
            if (fd < 0)
                return;
            ::close(fd);
            const std::string command = std::string("python3 ") + TOLLEN_MAKE_DEMO
                                        + " --accounts 10000 --positions 100000 --out " + pattern + " > /dev/null";
            if (std::system(command.c_str()) == 0)
                path = pattern;
            else
                std::remove(pattern);
        }
        ~File()
        {
            if (!path.empty())
                std::remove(path.c_str());
        }
    } file;
    return file.path;
}

class AnswerSpi final : public KUNORiskSpi
{
public:
    void onConnected(const ConnectedField&, const RspInfo&) override { Note([&] { ++m_Connected; }); }
    void onSettlementData(const Settlement_Data& line, const RspInfo&, int) override
    {
        Note([&] { m_Day = line.TradingDay; });
    }
    void onBZData(const ReqBZDataInfo& answer, const RspInfo&, int) override
    {
        Note([&] { m_Answer = answer.jsonData; });
    }

    bool WaitConnected() { return Wait([&] { return m_Connected > 0; }); }
    // The settlement line's day, empty when none came.
    std::string WaitDay()
    {
        std::string day;
        Wait([&] { return !m_Day.empty(); });
        std::swap(day, m_Day);
        return day;
    }
    bool WaitStatement(std::string& statement)
    {
        const bool came = Wait([&] { return !m_Answer.empty(); });
        std::swap(statement, m_Answer);
        m_Answer.clear();
        return came;
    }

private:
    template <class F>
    void Note(F change)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            change();
        }
        m_Changed.notify_all();
    }
    template <class P>
    bool Wait(P done)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(60), done);
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Connected = 0;
    std::string m_Day;
    std::string m_Answer;
};

void BM_FirstStatement(benchmark::State& state)
{
    const std::string& file = GrownDesk();
    if (file.empty()) {
        state.SkipWithError("make-demo.py did not make the grown desk");
        return;
    }
    for (auto _ : state) {
        const Clock::time_point starting = Clock::now();
        CTestRiskServer server;
        CTestScenario scenario;
        std::string error;
        if (!scenario.LoadFile(file, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        scenario.Play(server);
        const double started = Seconds(Clock::now() - starting);
        const double rssStart = RssMb();

        AnswerSpi spi;
        KUNORiskApi* api = KUNORiskApi::createApi();
        auto* impl = dynamic_cast<MyZeptApiSpi*>(api);
        impl->ConnectManager().SetMonitorPeriod(boost::posix_time::milliseconds(20));
        impl->ConnectManager().SetNetworkTest([](int&) { return true; });
        api->registerSpi(&spi);
        api->registerServers({{server.Address(), "", ""}});
        if (api->reqStartKunoRiskSevr() != 0 || !spi.WaitConnected()) {
            api->release();
            state.SkipWithError("no link to the test server");
            return;
        }
        // One statement of a client, timed from the ask to the answer.
        int id = 0;
        const auto statement = [&](int client) {
            char account[16];
            std::snprintf(account, sizeof account, "8%05d", client % 100000);
            Settlement_Data asked{};
            std::strcpy(asked.InvestorID, account);
            api->reqSettlementData(asked, ++id);
            const std::string day = spi.WaitDay();
            ReqBZDataInfo query;
            query.reqNo = ++id;
            query.bzNo = 9527;
            query.account = account;
            query.jsonData = R"({"begin":")" + day + R"(","end":")" + day + R"("})";
            const Clock::time_point asking = Clock::now();
            api->reqBZData(query, id);
            std::string answer;
            const bool came = spi.WaitStatement(answer);
            return came && answer.find("\"Settlement\"") != std::string::npos ? Seconds(Clock::now() - asking) : -1.0;
        };
        const double first = statement(1);
        constexpr int kNext = 20;
        double next = 0;
        for (int client = 2; client < 2 + kNext && first >= 0; ++client) {
            const double took = statement(client * 37);
            if (took < 0) {
                next = -1;
                break;
            }
            next += took;
        }
        api->release();
        if (first < 0 || next < 0) {
            state.SkipWithError("a statement did not come");
            return;
        }
        state.SetIterationTime(first);
        state.counters["start_s"] = started;
        state.counters["rss_start_mb"] = rssStart;
        state.counters["rss_mb"] = RssMb();
        state.counters["next_ms"] = next / kNext * 1000;
    }
}
BENCHMARK(BM_FirstStatement)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
