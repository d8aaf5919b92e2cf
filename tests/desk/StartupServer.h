#pragma once

#include "CTestRiskServer.h"
#include "CTestScenario.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

// The risk server a start-up logs in to: the test risk server on loopback
// with the users of the start-up tests, made the default address of the
// program folder's settings, beside a copy of the seeded settings database.
class StartupServer final
{
public:
    StartupServer()
    {
        std::string error;
        const bool loaded = m_scenario.Load(R"({"users": [{"user": "风控员01", "password": "pw"}]})", error);
        EXPECT_TRUE(loaded) << error;
        m_scenario.Play(m_server);

        const QDir tree(QCoreApplication::applicationDirPath() + "/..");
        EXPECT_TRUE(tree.mkpath("config"));
        const QString settings = tree.filePath("config/localdb.db");
        if (!QFile::exists(settings)) {
            EXPECT_TRUE(QFile::copy(TOLLEN_TREE "/config/localdb.db", settings));
            QFile(settings).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        QSettings ini(tree.filePath("config/guiconfig_se.ini"), QSettings::IniFormat);
        ini.setValue("IpPort", QString::fromStdString(m_server.Address()));
    }

    CTestRiskServer& server() { return m_server; }

private:
    CTestRiskServer m_server;   // goes last: the scenario writes to it
    CTestScenario m_scenario;
};
