#pragma once

#include "CDealMessage.h"
#include "CRecvMessageTask.h"
#include "CTestRiskServer.h"
#include "Eventually.h"
#include "IErrors.h"
#include "KUNORiskApi.h"
#include "MyZeptApiSpi.h"
#include "RecordingSpi.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_duration.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// One API object as the desktop program uses it, against test risk servers:
// the link monitor checks every 20 ms and counts the machine as online.
class ApiTest : public ::testing::Test
{
protected:
    void SetUp() override { Create(); }
    void TearDown() override { Release(); }

    void Create()
    {
        api = KUNORiskApi::createApi();
        impl = dynamic_cast<MyZeptApiSpi*>(api);
        ASSERT_NE(impl, nullptr);
        impl->ConnectManager().SetMonitorPeriod(boost::posix_time::milliseconds(20));
        impl->ConnectManager().SetNetworkTest([](int&) { return true; });
        impl->SetReturnValueWait(300);
        api->registerSpi(&spi);
    }
    void Release()
    {
        if (api)
            api->release();
        api = nullptr;
        impl = nullptr;
    }
    // Starts against the servers and waits until every link is up.
    void Start(const std::vector<const CTestRiskServer*>& servers)
    {
        std::vector<ServerEntry> entries;
        for (const CTestRiskServer* server : servers)
            entries.push_back({server->Address(), "", ""});
        api->registerServers(entries);
        ASSERT_EQ(api->reqStartKunoRiskSevr(), 0);
        for (const CTestRiskServer* server : servers)
            ASSERT_TRUE(server->WaitForConnections(1));
        ASSERT_TRUE(spi.WaitForCount("onConnected", 1));
    }
    void Start() { Start({&server}); }

    static int ErrorID(const char* name) { return g_PIErrors->GetError(name, "")->ID; }

    // The requests of one type name the server has received so far.
    static std::vector<ReceivedRequest> Named(const CTestRiskServer& from, const std::string& name)
    {
        std::vector<ReceivedRequest> found;
        for (const auto& request : from.Requests())
            if (request.TypeName == name)
                found.push_back(request);
        return found;
    }
    static bool WaitForNamed(const CTestRiskServer& from, const std::string& name, size_t count)
    {
        return Eventually([&] { return Named(from, name).size() >= count; });
    }
    static bool IsPending(int requestID) { return g_PCRecvMessageTask->DealMessage().IsPending(requestID); }

    CTestRiskServer server;
    RecordingSpi spi;
    KUNORiskApi* api = nullptr;
    MyZeptApiSpi* impl = nullptr;
};
