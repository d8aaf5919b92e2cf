#pragma once

#include "VApplication.h"

#include <gtest/gtest.h>

// The start-up runs once per process and needs the program's own application
// object: each start-up test program has its own main. Test discovery runs it
// too, outside ctest's environment, hence the default platform.
#define TOLLEN_STARTUP_TEST_MAIN                               \
    int main(int argc, char* argv[])                           \
    {                                                          \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))     \
            qputenv("QT_QPA_PLATFORM", "offscreen");           \
        VApplication app(argc, argv);                          \
        ::testing::InitGoogleTest(&argc, argv);                \
        return RUN_ALL_TESTS();                                \
    }
