#pragma once

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

// One QApplication for the whole test program, made before the first test.
class DeskTestApp final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "desk_test";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr)
            m_pApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_pApp.reset(); }

private:
    std::unique_ptr<QApplication> m_pApp;
};

// Register with: static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);
