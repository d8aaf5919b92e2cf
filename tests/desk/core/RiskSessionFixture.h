#pragma once
// A risk session as the program runs it: the request facade and the callback
// side wired as the dispatcher wires them, the real link library, and the
// test risk server on loopback playing a scenario. The settings live in a
// program tree of the test's own; the delayed tasks run when the test says.

#include "CTestRiskServer.h"
#include "CTestScenario.h"
#include "DeleyedHDThread.h"
#include "FieldCopy.h"
#include "IErrors.h"
#include "KUNORiskApi.h"
#include "MyZeptApiSpi.h"
#include "RiskSignalTrace.h"
#include "SettingsFixture.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VLocalDb.h"
#include "VUserConfig.h"

#include <boost/date_time/posix_time/posix_time_duration.hpp>

#include <QMap>

#include <chrono>
#include <string>
#include <vector>

// The process's API object as the library keeps it (null when none).
struct ProcessApi final : KUNORiskApi
{
    static KUNORiskApi* current() { return m_ProcessApi; }
};

class RiskSession : public SettingsFixture
{
protected:
    static constexpr const char* kUsers = R"("users": [{"user": "risk01", "password": "pw01"},
                                                        {"user": "risk02", "password": "pw02"},
                                                        {"user": "期货01", "password": "pw03"}])";

    void SetUp() override
    {
        SettingsFixture::SetUp();
        VDispatcher* dispatcher = VDispatcher::instance();
        dispatcher->setBZRiskRsp(&rsp);
        dispatcher->setBZRisk(risk);
        dispatcher->setDelayedThread(&delayed);
        VDispatcher::connectRisk(risk, &rsp);
        delayed.setClock([this] { return m_now; });
        watchApi(*risk);
    }

    void TearDown() override
    {
        VDispatcher* dispatcher = VDispatcher::instance();
        dispatcher->setBZRiskRsp(nullptr);
        dispatcher->setBZRisk(nullptr);
        dispatcher->setDelayedThread(nullptr);
        SettingsFixture::TearDown();
    }

    // The API object is made between progress 5 and 10: the test settings
    // are made there, before the start (link checks every 20 ms, return
    // values waited for 300 ms).
    void watchApi(VBZRisk& facade)
    {
        QObject::connect(&facade, &VBZRisk::onShowProgressMsg, [this](int percent, const QString&) {
            if (percent != 10)
                return;
            impl = dynamic_cast<MyZeptApiSpi*>(ProcessApi::current());
            impl->ConnectManager().SetMonitorPeriod(boost::posix_time::milliseconds(20));
            impl->SetReturnValueWait(300);
        });
    }

    // Plays the scenario (its JSON object's inside, without braces) on the
    // server and makes the server the default address.
    void play(const std::string& inside)
    {
        std::string error;
        ASSERT_TRUE(scenario.Load("{" + inside + "}", error)) << error;
        scenario.Play(server);
        g_pUserConfig->setIpport(QString::fromStdString(server.Address()));
    }

    void addConnection(const QString& address, int port, int netspeed, int status)
    {
        VLocalDb db("../config");
        ASSERT_TRUE(db.open());
        ASSERT_EQ(db.execute("insert into cfgconnect (connname, address, port, netspeed, netdelayed, status, remark) "
                             "values (?, ?, ?, ?, 0, ?, '')",
                             {QStringLiteral("c%1").arg(port), address, port, netspeed, status}),
                  1);
        db.close();
    }

    // Logs in and waits for the answer and the requests that follow it.
    void login(const QString& user, const QString& password, int loginType = 0)
    {
        // The state display hears of the success last.
        const int done = trace.lines.count(QStringLiteral("state 0 登录成功"));
        const size_t bans = named("reqQryBanOpen").size();
        risk->doLogin(user, password, loginType);
        ASSERT_TRUE(RiskSignalTrace::waitFor([&] {
            return trace.lines.count(QStringLiteral("state 0 登录成功")) > done && named("reqQryBanOpen").size() > bans;
        })) << trace.lines.join('\n').toStdString();
    }

    std::vector<ReceivedRequest> named(const std::string& type) const
    {
        std::vector<ReceivedRequest> found;
        for (const auto& request : server.Requests())
            if (request.TypeName == type)
                found.push_back(request);
        return found;
    }
    bool waitForNamed(const std::string& type, size_t count) const
    {
        return RiskSignalTrace::waitFor([&] { return named(type).size() >= count; });
    }
    // How often the server got each account's positions subscription
    // ("reqSubscribeInvestorPosition") or funds query ("reqQryTradingAccount").
    QMap<QString, int> perAccount(const std::string& type) const
    {
        QMap<QString, int> counts;
        for (const auto& request : named(type)) {
            if (type == "reqQryTradingAccount") {
                kuno::risk::RiskAcctInfo asked;
                if (request.Decode(asked))
                    ++counts[gbkText(asked.AcctID)];
            } else {
                kuno::risk::InvestorPosition asked{};
                if (request.Decode(asked))
                    ++counts[fieldText(asked.InvestorID)];
            }
        }
        return counts;
    }

    // Moves the delayed tasks' clock on and runs those that are due.
    void runDelayed(std::chrono::seconds later)
    {
        m_now += later;
        delayed.processDue();
    }

    static int errorId(const char* name) { return g_PIErrors->GetError(name, "")->ID; }
    // The error table's text, as the API object gives it.
    static QString errorText(int code) { return gbkText(g_PIErrors->GetErrorMsg(code, std::string())); }

    // The server goes last: the scenario and the API object write to it.
    CTestRiskServer server;
    CTestScenario scenario;
    DeleyedHDThread delayed;
    VBZRiskRsp rsp;
    // Deleted before the callback side, as at the program's exit.
    std::unique_ptr<VBZRisk> owned = std::make_unique<VBZRisk>();
    VBZRisk* risk = owned.get();
    RiskSignalTrace trace{*risk, rsp};
    MyZeptApiSpi* impl = nullptr;

private:
    DelayedHandle::TimePoint m_now = DelayedHandle::Clock::now();
};
