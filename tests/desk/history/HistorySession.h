#pragma once
// A logged-in risk session for the history panels, outside any test
// framework (tests, the gallery and the benchmark share it): a program tree
// of its own (bin/ current, config/ and data/ with the seeded databases),
// the test risk server on loopback with one user, and the request facade and
// the callback side registered with the dispatcher as the program wires them.
// The error table must lie beside the program.

#include "CTestRiskServer.h"
#include "CTestScenario.h"
#include "EventLoopWait.h"
#include "KUNORiskApi.h"
#include "MFunctions.h"
#include "MyZeptApiSpi.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VUserConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <boost/date_time/posix_time/posix_time_duration.hpp>

#include <memory>
#include <string>

class HistorySession final
{
public:
    HistorySession()
    {
        QDir root(m_oDir.path());
        m_bReady = m_oDir.isValid() && root.mkpath("bin") && root.mkpath("config") && root.mkpath("data")
                   && QFile::copy(TOLLEN_TREE "/config/localdb.db", root.filePath("config/localdb.db"))
                   && QFile::copy(TOLLEN_TREE "/data/systemdb.db", root.filePath("data/systemdb.db"));
        for (const char* file : {"config/localdb.db", "data/systemdb.db"})
            QFile(root.filePath(file)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        m_sOldDir = QDir::currentPath();
        m_bReady = m_bReady && QDir::setCurrent(root.filePath("bin"));

        VDispatcher* dispatcher = VDispatcher::instance();
        dispatcher->setBZRiskRsp(&rsp);
        dispatcher->setBZRisk(risk.get());
        VDispatcher::connectRisk(risk.get(), &rsp);
        // Link checks every 20 ms once the API object exists (between 5 and 10).
        QObject::connect(risk.get(), &VBZRisk::onShowProgressMsg, [](int percent, const QString&) {
            if (percent == 10)
                if (auto* api = dynamic_cast<MyZeptApiSpi*>(ProcessApi::current()))
                    api->ConnectManager().SetMonitorPeriod(boost::posix_time::milliseconds(20));
        });
    }

    ~HistorySession()
    {
        risk.reset();
        VDispatcher* dispatcher = VDispatcher::instance();
        dispatcher->setBZRiskRsp(nullptr);
        dispatcher->setBZRisk(nullptr);
        QDir::setCurrent(m_sOldDir);
    }

    HistorySession(const HistorySession&) = delete;
    HistorySession& operator=(const HistorySession&) = delete;

    // Plays the scenario (its JSON object's inside, without braces; the user
    // "risk01"/"pw01" is added) and logs in. False with a reason on failure.
    bool login(const std::string& inside = std::string(), std::string* why = nullptr)
    {
        std::string error;
        if (!m_bReady)
            error = "no program tree";
        else if (!scenario.Load(R"({"users": [{"user": "risk01", "password": "pw01"}])"
                                    + (inside.empty() ? std::string() : "," + inside) + "}",
                                error))
            error = "scenario: " + error;
        if (error.empty()) {
            scenario.Play(server);
            g_pUserConfig->setIpport(QString::fromStdString(server.Address()));
            risk->doLogin(QStringLiteral("risk01"), QStringLiteral("pw01"), 0);
            if (!waitUntil([&] { return risk->linkUp() && risk->loginUser().online; }))
                error = "no login";
        }
        if (why != nullptr)
            *why = error;
        return error.empty();
    }

    // The history queries the server has received so far, decoded.
    std::vector<kuno::risk::ReqBZDataInfo> queries(std::vector<ReceivedRequest>* requests = nullptr) const
    {
        std::vector<kuno::risk::ReqBZDataInfo> found;
        for (const ReceivedRequest& request : server.Requests()) {
            kuno::risk::ReqBZDataInfo query;
            if (request.TypeName != "reqBZData" || !request.Decode(query) || query.bzNo == 9531)
                continue;
            found.push_back(query);
            if (requests != nullptr)
                requests->push_back(request);
        }
        return found;
    }

    // The answer to a recorded query as the server sends it: the query's id,
    // number and session (or another id), the JSON in GBK.
    static std::string answerFrame(const ReceivedRequest& query, const QString& json, const int* reqNo = nullptr)
    {
        kuno::risk::ReqBZDataInfo answer;
        query.Decode(answer);
        if (reqNo != nullptr)
            answer.reqNo = *reqNo;
        answer.jsonData = toGbk(json).toStdString();
        return CTestRiskServer::EncodeFrame("onBZData", answer, answer.reqNo, query.Header.Session);
    }

    // The server goes last: the scenario and the API object write to it.
    CTestRiskServer server;
    CTestScenario scenario;
    VBZRiskRsp rsp;
    // Deleted before the callback side, as at the program's exit.
    std::unique_ptr<VBZRisk> risk = std::make_unique<VBZRisk>();

private:
    // The process's API object as the library keeps it (null when none).
    struct ProcessApi final : KUNORiskApi
    {
        static KUNORiskApi* current() { return m_ProcessApi; }
    };

    QTemporaryDir m_oDir;
    QString m_sOldDir;
    bool m_bReady = false;
};
