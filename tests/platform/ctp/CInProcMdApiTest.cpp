/*
 * Tests an in-process version of the market data API that needs no network. The test queues
 * callbacks with the raise methods, and the API's own callback thread delivers them to the
 * registered sink in the order raised. RecordingSpi turns each callback into a short text with the
 * thread it came on, and each test waits on waitDelivered before comparing. Further tests cover
 * the API's record of calls made on it, its answers when set to answer, Release while a joiner
 * waits or from inside a callback, and the swappable maker behind CreateFtdcMdApi.
 */
#include "CInProcMdApi.h"
#include "CNetMdApi.h"
#include "CtpMdApiMaker.h"
#include "FieldText.h"
#include "RecordingSpi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

CThostFtdcRspInfoField info(int id, const char* text)
{
    // The field starts zeroed. The text must fit ErrorMsg together with its terminator.
    CThostFtdcRspInfoField field{};
    field.ErrorID = id;
    std::strcpy(field.ErrorMsg, text);
    return field;
}

CThostFtdcSpecificInstrumentField instrument(const char* id)
{
    CThostFtdcSpecificInstrumentField field{};
    std::strcpy(field.InstrumentID, id);
    return field;
}

struct Released
{
    // The API object is freed through Release, so unique_ptr gets a deleter that calls it.
    void operator()(CInProcMdApi* api) const { api->Release(); }
};
using ApiPtr = std::unique_ptr<CInProcMdApi, Released>;

} // namespace

TEST(CInProcMdApi, RaisesEveryCallbackInOrderOnItsOwnThread)
{
    RecordingSpi spi;
    ApiPtr api(CInProcMdApi::create());
    api->RegisterSpi(&spi);
    // Raised before RegisterFront and Init, it still comes first among the expected texts.
    api->raiseFrontConnected();  // waits for Init
    std::string front = "tcp://127.0.0.1:41213";
    api->RegisterFront(front.data());
    api->Init();

    CThostFtdcRspUserLoginField login{};
    std::strcpy(login.UserID, "md001");
    api->raiseRspUserLogin(login, info(0, ""), 7, true);
    // std::nullopt stands for a null pointer in the callback. The recorder writes - for a missing
    // field and noinfo for missing info, as in login - noinfo 8.
    api->raiseRspUserLogin(std::nullopt, std::nullopt, 8, false);
    api->raiseRspError(info(3, "bad"), 9, true);
    api->raiseRspSubMarketData(instrument("IF2406"), info(0, ""), 0, false);
    api->raiseRspSubMarketData(std::nullopt, info(16, "no such"), 0, true);
    api->raiseRspUnSubMarketData(instrument("IF2406"), std::nullopt, 0, true);
    CThostFtdcDepthMarketDataField tick{};
    std::strcpy(tick.InstrumentID, "IF2406");
    tick.LastPrice = 3521;
    api->raiseDepthMarketData(tick);
    api->raiseHeartBeatWarning(12);
    api->raiseFrontDisconnected(4097);
    // Must report true before the texts are read, or the comparison below could see only part of
    // the list.
    ASSERT_TRUE(api->waitDelivered());

    // Each text reads callback, field, ErrorID:ErrorMsg, request id, and last when the last flag
    // was set. For example, login md001 0: 7 last.
    const std::vector<std::string> expected = {
        "connected",          "login md001 0: 7 last", "login - noinfo 8",   "error 3:bad 9 last",
        "sub IF2406 0:",      "sub - 16:no such last", "unsub IF2406 noinfo last", "tick IF2406 3521",
        "heartbeat 12",       "disconnected 4097",
    };
    EXPECT_EQ(spi.texts(), expected);
    // Every callback ran on the API's own thread, never on the test's.
    for (const auto& seen : spi.seen()) {
        EXPECT_NE(seen.thread, std::this_thread::get_id());
        EXPECT_EQ(seen.thread, api->callbackThread());
    }
}

TEST(CInProcMdApi, RecordsEveryCallAndAnswersAsAWillingFront)
{
    RecordingSpi spi;
    ApiPtr api(CInProcMdApi::create());
    // With answering on, Init and each accepted request get the replies a front would give, as the
    // texts at the end show.
    api->setAnswering(true);
    api->RegisterSpi(&spi);
    std::string front = "tcp://10.0.0.8:41213";
    api->RegisterFront(front.data());
    // The recorded front below is still the original text, so RegisterFront kept a copy.
    front.assign(front.size(), 'x');  // the caller frees its buffer after the call
    api->Init();

    CThostFtdcReqUserLoginField login{};
    std::strcpy(login.BrokerID, "9999");
    std::strcpy(login.UserID, "md001");
    std::strcpy(login.Password, "pw");
    EXPECT_EQ(api->ReqUserLogin(&login, 31), 0);
    std::string a = "IF2406", b = "rb2410";
    char* ids[] = {a.data(), b.data()};
    EXPECT_EQ(api->SubscribeMarketData(ids, 2), 0);
    // setResult makes the named call return -2. The call is still recorded but gets no answer.
    api->setResult("UnSubscribeMarketData", -2);
    EXPECT_EQ(api->UnSubscribeMarketData(ids, 1), -2);
    // Both null calls return -1. The names below show that the null SubscribeMarketData is not
    // recorded, while the null ReqUserLogin is.
    EXPECT_EQ(api->SubscribeMarketData(nullptr, 1), -1);
    EXPECT_EQ(api->ReqUserLogin(nullptr, 32), -1);
    ASSERT_TRUE(api->waitDelivered());

    const auto calls = api->calls();
    std::vector<std::string> names;
    for (const auto& call : calls)
        names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"RegisterSpi", "RegisterFront", "Init", "ReqUserLogin",
                                               "SubscribeMarketData", "UnSubscribeMarketData", "ReqUserLogin"}));
    EXPECT_EQ(calls[1].args, std::vector<std::string>{"tcp://10.0.0.8:41213"});
    EXPECT_EQ(calls[3].requestId, 31);
    // The record keeps the whole login field, password included.
    EXPECT_STREQ(calls[3].login.Password, "pw");
    EXPECT_EQ(calls[4].args, (std::vector<std::string>{"IF2406", "rb2410"}));

    // The refused unsubscription is not answered.
    EXPECT_EQ(spi.texts(), (std::vector<std::string>{"connected", "login md001 0: 31 last", "sub IF2406 0:",
                                                     "sub rb2410 0: last"}));
}

TEST(CInProcMdApi, ReleaseEndsJoinAndStopsCallbacks)
{
    RecordingSpi spi;
    CInProcMdApi* api = CInProcMdApi::create();
    api->RegisterSpi(&spi);
    api->Init();
    // Join runs on its own thread and must return 0 once Release lets it go.
    std::thread joiner([api] { EXPECT_EQ(api->Join(), 0); });
    // Join must be under way before the object goes.
    for (int wait = 0; wait < 5000 && api->joiners() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above polls for up to about five seconds, so Release comes while Join is already
    // waiting.
    ASSERT_EQ(api->joiners(), 1);
    // A backlog of callbacks, many of which may still be queued when Release drops them.
    for (int i = 0; i < 100; ++i)
        api->raiseHeartBeatWarning(i);
    api->Release();  // pending callbacks are dropped, the joiner is let go
    joiner.join();
    const auto count = spi.seen().size();
    // Any number up to 100 may have arrived. What counts is that the number stays the same 20 ms
    // after Release.
    EXPECT_LE(count, 100u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(spi.seen().size(), count);
}

// A sink may release the API from inside a callback.
TEST(CInProcMdApi, ReleaseFromACallback)
{
    // The sink releases the API from its first callback, which runs on the API's own thread. The
    // promise is set only if Release returns there.
    struct ReleasingSpi final : CThostFtdcMdSpi
    {
        CInProcMdApi* api = nullptr;
        std::promise<void> done;
        void OnFrontConnected() override
        {
            api->Release();
            done.set_value();
        }
    } spi;
    spi.api = CInProcMdApi::create();
    spi.api->RegisterSpi(&spi);
    spi.api->Init();
    auto released = spi.done.get_future();
    spi.api->raiseFrontConnected();
    EXPECT_EQ(released.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(CInProcMdApi, TheMakerChoosesWhatCreateReturns)
{
    CInProcMdApi* made = nullptr;
    std::string flowPath;
    // setCtpMdApiMaker returns the maker it replaces, kept so it can be put back. The lambda
    // records the flow path and hands out an in-process API.
    const CtpMdApiMaker before = setCtpMdApiMaker([&](const char* path, bool, bool) {
        flowPath = path;
        made = CInProcMdApi::create();
        return made;
    });
    // CreateFtdcMdApi goes through the installed maker and passes its arguments on.
    CThostFtdcMdApi* api = CThostFtdcMdApi::CreateFtdcMdApi("flow/", false, false);
    EXPECT_EQ(api, made);
    EXPECT_EQ(flowPath, "flow/");
    api->Release();

    setCtpMdApiMaker(before);
    // With the previous maker restored, the defaults give the network API.
    api = CThostFtdcMdApi::CreateFtdcMdApi();
    ASSERT_NE(api, nullptr);
    EXPECT_NE(dynamic_cast<CNetMdApi*>(api), nullptr);  // the built-in maker reaches fronts over the network
    api->Release();
}
