#pragma once

// One QApplication for a GoogleTest program of widget tests, with the
// program's resources registered. Include it in every source of the program;
// the platform comes from QT_QPA_PLATFORM (offscreen under ctest).

#include "TollenResources.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

class WidgetTestEnv final : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "widget_tests";
        static char* argv[] = {name, nullptr};
        m_pApp = std::make_unique<QApplication>(argc, argv);
        initTollenResources();
    }
    void TearDown() override { m_pApp.reset(); }

private:
    std::unique_ptr<QApplication> m_pApp;
};

inline const bool g_bWidgetTestEnvRegistered = (::testing::AddGlobalTestEnvironment(new WidgetTestEnv), true);
