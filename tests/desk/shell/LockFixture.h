#pragma once

#include "SettingsFixture.h"
#include "TollenResources.h"
#include "VApplication.h"
#include "VBZRisk.h"
#include "VDispatcher.h"
#include "VLocalDb.h"
#include "VLockWidget.h"

#include <QLineEdit>
#include <QWidget>

#include <memory>

// The program's application object for the whole test program, with the
// compiled-in images, made before the first test.
class LockTestApp final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "lock_tests";
        static char* argv[] = {name, nullptr};
        m_pApp = std::make_unique<VApplication>(argc, argv);
        initTollenResources();
    }
    void TearDown() override { m_pApp.reset(); }

private:
    std::unique_ptr<VApplication> m_pApp;
};

// A logged-in user, a shown main window and the idle-lock settings in a
// settings database of the test's own; the lock widget is made per case.
class LockFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        VDispatcher::instance()->setBZRisk(&m_risk);
        m_risk.setLoginUser({QStringLiteral("风控员07"), QStringLiteral("Secret-1"), 0, true});
        m_mainWindow.show();
    }

    void TearDown() override
    {
        app()->setLockWidget(nullptr);
        VDispatcher::instance()->setBZRisk(nullptr);
        SettingsFixture::TearDown();
    }

    static VApplication* app() { return static_cast<VApplication*>(qApp); }

    // Writes the two settings; a null text removes the row.
    void setLockSettings(const char* autoLock, const char* minutes)
    {
        VLocalDb db(QStringLiteral("../config"));
        ASSERT_TRUE(db.open());
        const std::pair<const char*, const char*> rows[] = {{"AutoLock", autoLock}, {"AutoLockTime", minutes}};
        for (const auto& row : rows) {
            db.execute("delete from cfgsystem where groupname='System' and paramname=?", {row.first});
            if (row.second != nullptr)
                db.execute("insert into cfgsystem (groupname, paramname, paramvalue) values ('System', ?, ?)",
                           {row.first, QString::fromUtf8(row.second)});
        }
        db.close();
    }

    std::unique_ptr<VLockWidget> makeLock(const char* autoLock, const char* minutes)
    {
        setLockSettings(autoLock, minutes);
        return std::make_unique<VLockWidget>(&m_mainWindow);
    }

    static void tick(VLockWidget& lock, int times)
    {
        for (int i = 0; i < times; ++i)
            lock.onTimer();
    }

    static QLineEdit* passwordField(VLockWidget& lock) { return lock.findChild<QLineEdit*>("ld_input_pwd"); }

    VBZRisk m_risk;
    QWidget m_mainWindow;
};
