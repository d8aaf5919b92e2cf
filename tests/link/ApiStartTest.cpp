/*
 * Checks that starting the API in a folder without an error table returns 1002, leaves later
 * requests failing and never connects to the server.
 */
#include "CTestRiskServer.h"
#include "KUNORiskApi.h"

#include <gtest/gtest.h>

// This program's folder holds no error table.
TEST(ApiStart, WithoutTheErrorFileTheStartFailsAndStartsNothing)
{
    CTestRiskServer server;
    KUNORiskApi* api = KUNORiskApi::createApi();
    api->registerServers({{server.Address(), "", ""}});
    EXPECT_EQ(api->reqStartKunoRiskSevr(), 1002);
    EXPECT_NE(api->reqQryMdLogin(1), 0);
    api->release();
    EXPECT_EQ(server.Connections(), 0u);
}
