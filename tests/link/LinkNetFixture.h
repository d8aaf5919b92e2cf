/*
 * Gives each link test a recording callback object, init params that point at it, and a reactor
 * loop. SetUp hands those params to the global receive task's message handler and opens the task,
 * and TearDown stops its thread, so every test starts with a fresh recorder behind the task. The
 * helpers make distinguishable cash frames, filter the recorded calls by name or collect the
 * delivered accounts, count the process's open descriptors, and produce loopback addresses with no
 * listener.
 */
#pragma once

#include "CRecvMessageTask.h"
#include "CTestRiskServer.h"
#include "Eventually.h"
#include "InitParams.h"
#include "ReactorLoop.h"
#include "RecordingSpi.h"
#include "SilentListener.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The links' peers are test risk servers; what the links receive goes through
// the receive task to the recording callback object.
class LinkNetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback pointer must be set before the params reach the handler, so frames received
        // from here on are recorded by this test's object.
        params->spi = &spi;
        g_PCRecvMessageTask->DealMessage().SetInitParams(params);
        g_PCRecvMessageTask->Open();
    }
    void TearDown() override { g_PCRecvMessageTask->ExitThread(); }

    // A cash push whose account names the frame, so each delivery can be told apart.
    static std::string CashFrame(const std::string& account)
    {
        kuno::risk::RiskAcctInfo info;
        info.AcctID = account;
        return CTestRiskServer::EncodeFrame("onRtnCash", info, 0, "srv");
    }
    std::vector<RecordingSpi::Call> CallsNamed(const std::string& name)
    {
        std::vector<RecordingSpi::Call> found;
        for (const auto& call : spi.Calls())
            if (call.name == name)
                found.push_back(call);
        return found;
    }
    std::vector<std::string> Delivered()
    {
        std::vector<std::string> accounts;
        for (const auto& call : spi.Calls())
            if (call.name == "onRtnCash")
                accounts.push_back(call.marker);
        return accounts;
    }
    static size_t OpenDescriptors()
    {
        size_t count = 0;
        // The listing also holds "." and ".." and the descriptor opendir itself uses, so the count
        // only means something when compared with another count taken the same way.
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (::readdir(dir))
                ++count;
            ::closedir(dir);
        }
        return count;
    }
    // Distinct addresses on loopback where nothing listens.
    static std::vector<std::string> DeadAddresses(size_t count)
    {
        // All servers stay alive until the loop ends, so no two share an address; they are
        // destroyed on return, which leaves each address with no listener.
        std::vector<std::unique_ptr<CTestRiskServer>> servers;
        std::vector<std::string> addresses;
        for (size_t i = 0; i < count; ++i) {
            servers.push_back(std::make_unique<CTestRiskServer>());
            addresses.push_back(servers.back()->Address());
        }
        return addresses;
    }
    static std::string DeadAddress() { return DeadAddresses(1)[0]; }

    RecordingSpi spi;
    boost::shared_ptr<InitParams> params = boost::make_shared<InitParams>();
    ReactorLoop loop;
};
