// A manual check of the link library: connects to the given risk servers,
// logs in once a link is up and prints every callback until the time is up.
//
//   tollen_link_probe [--user NAME] [--seconds N] host:port [host:port ...]
//
// The password comes from the environment (TOLLEN_PROBE_PASSWORD), never the
// command line, where other users of the machine could read it. Texts from the
// servers arrive in GBK and are printed in UTF-8. The library's log goes to
// "log/" beside the probe, wherever it is started from. Exits 1 when no link
// came up.

#include "KUNORiskApi.h"
#include "StringFuns.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kuno::risk;

namespace {

// Prints every callback on one line, and records the first connection so that main can wait for
// it.
class PrintingSpi final : public KUNORiskSpi
{
public:
    // m_Connected is never cleared, so a later disconnect does not undo a connection that
    // WaitConnected has already seen.
    void onConnected(const ConnectedField& f, const RspInfo& i) override
    {
        Print("onConnected", i, 0, f.LinkInfo);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Connected = true;
        m_Changed.notify_all();
    }
    void onDisConnected(const DisConnectedField& f, const RspInfo& i) override
    {
        Print("onDisConnected", i, 0, f.LinkInfo);
    }
    void onRspErrorInfo(const RspInfo& i, int id) override { Print("onRspErrorInfo", i, id); }
    void onLoginKunoRiskServ(const LoginResult& r, const RspInfo& i, int id) override
    {
        Print("onLoginKunoRiskServ", i, id, r.UserLoginName);
    }
    void onSubscribeChildAcct(const RiskAcctInfo& r, const RspInfo& i, int id) override
    {
        Print("onSubscribeChildAcct", i, id, r.AcctID);
    }
    void onSubscribeChildAcctData(const RiskAcctInfoData&, const RspInfo& i, int id) override
    {
        Print("onSubscribeChildAcctData", i, id);
    }
    void onSubscribeInvestorPosition(const InvestorPosition&, const RspInfo& i, int id) override
    {
        Print("onSubscribeInvestorPosition", i, id);
    }
    void onSubscribeRiskInfo(const RiskInfo& r, const RspInfo& i, int id) override
    {
        Print("onSubscribeRiskInfo", i, id, r.AccountID);
    }
    void onInputOrder(const InputOrder&, const RspInfo& i, int id) override { Print("onInputOrder", i, id); }
    void onInputOrderBanOpen(const InputOrder&, const RspInfo& i, int id) override
    {
        Print("onInputOrderBanOpen", i, id);
    }
    void onQryBanOpen(const BanOpenInfo& r, const RspInfo& i, int id) override
    {
        Print("onQryBanOpen", i, id, r.AcctID);
    }
    void onRemoveBanOpen(const RiskAcctInfo& r, const RspInfo& i, int id) override
    {
        Print("onRemoveBanOpen", i, id, r.AcctID);
    }
    void onSettlementData(const Settlement_Data&, const RspInfo& i, int id) override
    {
        Print("onSettlementData", i, id);
    }
    void onBZData(const ReqBZDataInfo& r, const RspInfo& i, int id) override { Print("onBZData", i, id, r.account); }
    void onQryTradingAccount(const TradingAccount&, const RspInfo& i, int id) override
    {
        Print("onQryTradingAccount", i, id);
    }
    void onQryMdLogin(const RiskMdLoginData& r, const RspInfo& i, int id) override
    {
        Print("onQryMdLogin", i, id, r.IPPort);
    }
    void onQryMdInstruments(const RiskInstruments& r, const RspInfo& i, int id) override
    {
        Print("onQryMdInstruments", i, id, r.Instruments);
    }
    void onRtnTrad(const CThostFtdcTradeField&, const RspInfo& i, int id) override { Print("onRtnTrad", i, id); }
    void onRtnCash(const RiskAcctInfo& r, const RspInfo& i, int id) override { Print("onRtnCash", i, id, r.AcctID); }
    void onRspQryOrder(const CThostFtdcOrderField&, const RspInfo& i, int id) override
    {
        Print("onRspQryOrder", i, id);
    }
    void onRtnOrder(const CThostFtdcOrderField&, const RspInfo& i, int id) override { Print("onRtnOrder", i, id); }

    // Returns true once any link has connected and false if the deadline passes first; the
    // predicate also covers a connection that arrived before the wait began.
    bool WaitConnected(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_until(lock, until, [this] { return m_Connected; });
    }

private:
    // One line per callback, whole, though callbacks come on several threads.
    void Print(const char* name, const RspInfo& info, int requestID, const std::string& detail = "")
    {
        std::lock_guard<std::mutex> lock(m_PrintMutex);
        std::printf("%s requestID=%d ID=%d Msg=%s %s\n", name, requestID, info.ID, GbkToUtf8(info.Msg).c_str(),
                    GbkToUtf8(detail).c_str());
        // Flushing each line lets a pipe reader, such as a test capturing the output, see
        // callbacks as they happen rather than when the program exits.
        std::fflush(stdout);
    }

    // m_Mutex guards only m_Connected; printing has its own mutex, so a slow print cannot delay
    // the connection signal.
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Connected = false;
    std::mutex m_PrintMutex;
};

int Usage()
{
    std::fprintf(stderr, "usage: tollen_link_probe [--user NAME] [--seconds N] host:port [host:port ...]\n");
    // Exit code 2 keeps bad usage apart from exit code 1, which means no link came up.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string user;
    int seconds = 30;
    std::vector<ServerEntry> servers;
    for (int i = 1; i < argc; ++i) {
        // A trailing "--user" or "--seconds" with no value fails the i + 1 < argc check and falls
        // to the '-' branch, which returns Usage.
        if (std::strcmp(argv[i], "--user") == 0 && i + 1 < argc)
            user = argv[++i];
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (argv[i][0] == '-')
            return Usage();
        else
            servers.push_back({argv[i], "", ""});
    }
    if (servers.empty() || seconds <= 0)
        return Usage();

    // The library logs into "log/" of the current folder: the probe's own.
    std::error_code ignored;
    // Errors are ignored: if the link cannot be read, the path is empty, current_path fails
    // quietly and the working folder stays as it was.
    std::filesystem::current_path(std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path(), ignored);

    PrintingSpi spi;
    KUNORiskApi* api = KUNORiskApi::createApi();
    api->registerSpi(&spi);
    api->registerServers(servers);
    // A nonzero result is an error code; it is printed with its message, and the api is released
    // before exiting.
    const int started = api->reqStartKunoRiskSevr();
    if (started != 0) {
        std::fprintf(stderr, "start failed: %d %s\n", started, api->getErrorMsg(started, "").c_str());
        api->release();
        return 1;
    }
    // One deadline covers both the wait and the run. With --seconds 30 and a link up after 4 s,
    // callbacks print for about 26 s more.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const bool connected = spi.WaitConnected(until);
    if (connected) {
        Login login;
        login.UserName = user;
        // If the variable is unset, the password stays empty and the login is still sent.
        if (const char* password = std::getenv("TOLLEN_PROBE_PASSWORD"))
            login.PassWord = password;
        // Request ID 1 is why the login answer prints as requestID=1.
        const int sent = api->reqLoginKunoRiskServ(login, 1);
        std::printf("reqLoginKunoRiskServ -> %d\n", sent);
        std::fflush(stdout);
        // The main thread sleeps while callbacks arrive and print on the library's threads.
        std::this_thread::sleep_until(until);
    } else {
        std::fprintf(stderr, "no server link came up in %d seconds\n", seconds);
    }
    api->release();
    // The exit code reports only whether a link came up, so a refused login still exits 0.
    return connected ? 0 : 1;
}
