// Writes the seed corpus of the market frame fuzz target from the market
// scenarios given on the command line (the test market front's, and the
// "market" entries of the risk server's): the frames the front answers them
// with - login, login error, subscription answers, one tick per instrument -
// and a subscription request. Built only with the fuzz target.
//
//   md_fuzz_seeds <folder> <scenario.json>...

#include "CMdFrontProtocol.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

template <std::size_t N>
void Put(char (&field)[N], const std::string& text)
{
    std::strncpy(field, text.c_str(), N - 1);
}

void Write(const std::string& folder, const std::string& name, const std::string& frames)
{
    // Leading byte: 0x80 feeds the rest at once, 0x01 in small chunks.
    std::ofstream(folder + "/" + name + "-whole", std::ios::binary) << '\x80' << frames;
    std::ofstream(folder + "/" + name + "-chunks", std::ios::binary) << '\x01' << frames;
}

void Seeds(const std::string& folder, const std::string& name, const nlohmann::json& market)
{
    using namespace mdfront;
    const nlohmann::json none = nlohmann::json::object();
    const auto& credentials = market.contains("credentials") ? market["credentials"] : none;
    CThostFtdcRspUserLoginField login{};
    Put(login.BrokerID, credentials.value("broker", std::string("9999")));
    Put(login.UserID, credentials.value("user", std::string("md01")));
    CThostFtdcRspInfoField ok{};
    Write(folder, name + "-login", encode(answer(FrameType::RspUserLogin, &login, &ok, 1, true)));

    CThostFtdcRspInfoField error{};
    const auto& loginError = market.contains("loginError") ? market["loginError"] : none;
    error.ErrorID = loginError.value("ID", 3);
    Put(error.ErrorMsg, loginError.value("Msg", std::string("login refused")));
    Write(folder, name + "-login-error", encode(answer(FrameType::RspUserLogin, &login, &error, 1, true)) +
                                          encode(answer<CThostFtdcRspUserLoginField>(FrameType::RspError, nullptr, &error, 2, true)));

    const auto& stream = market.contains("stream") ? market["stream"] : none;
    std::vector<std::string> ids = stream.value("instruments", std::vector<std::string>{});
    std::string answers;
    std::string ticks;
    const double base = stream.value("basePrice", 100.0);
    for (const std::string& id : ids) {
        CThostFtdcSpecificInstrumentField instrument{};
        Put(instrument.InstrumentID, id);
        answers += encode(answer(FrameType::RspSubMarketData, &instrument, &ok, 3, true));
        CThostFtdcDepthMarketDataField tick{};
        Put(tick.InstrumentID, id);
        tick.LastPrice = tick.BidPrice1 = tick.AskPrice1 = base;
        tick.UpperLimitPrice = base * 1.1;
        tick.LowerLimitPrice = base * 0.9;
        Frame frame;
        frame.type = FrameType::RtnDepthMarketData;
        frame.body = recordBytes(tick);
        ticks += encode(frame);
    }
    Write(folder, name + "-subscribed", answers);
    Write(folder, name + "-ticks", ticks);
    Frame request;
    request.type = FrameType::SubscribeMarketData;
    request.requestId = 3;
    if (encodeIds(ids, request.body))
        Write(folder, name + "-subscribe", encode(request));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: md_fuzz_seeds <folder> <scenario.json>...\n";
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::ifstream file(argv[i]);
        const nlohmann::json scenario = nlohmann::json::parse(file, nullptr, false);
        if (scenario.is_discarded() || !scenario.is_object())
            continue;
        // A risk server scenario carries the front's under "market".
        const nlohmann::json& market = scenario.contains("market") ? scenario["market"] : scenario;
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        name = name.substr(0, name.find('.'));
        if (scenario.contains("market"))
            name = "server-" + name;
        Seeds(argv[1], name, market);
    }
    return 0;
}
