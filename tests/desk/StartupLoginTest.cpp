/*
 * Runs a whole start-up against the test risk server. The driver logs in, then at the main window
 * records the title, locks and unlocks the lock screen, posts a late task to the delayed thread
 * and quits. Afterwards the test checks the objects' release order, that the delayed thread had
 * stopped before VBZRisk was deleted, that the late task never ran, the steps logged from the
 * login on, and that the dispatcher is gone.
 */
#include "StartupDriver.h"
#include "StartupServer.h"
#include "StartupTestMain.h"
#include "VDeskMain.h"
#include "VLockWidget.h"

#include <QApplication>

TEST(Startup, AcceptedLoginShowsTheMainWindowAndShutsDownInOrder)
{
    StartupServer server;
    const QString user = "风控员01";
    QString title;
    QString lockedUser;
    bool mainHiddenWhileLocked = false;
    std::atomic<bool> lateTaskRan{false};
    StartupDriver driver(
        [&](StartupDriver& d) { d.login(user, "pw"); },
        [&](StartupDriver& d) {
            title = d.dispatcher()->mainForm()->windowTitle();
            // The user menu's lock command finds the lock screen in the registry.
            if (VLockWidget* lock = d.dispatcher()->lockWidget()) {
                lock->lock();
                lockedUser = lock->findChild<QLabel*>("lb_user")->text();
                mainHiddenWhileLocked = !d.dispatcher()->mainForm()->isVisible();
                lock->unlock();
            }
            // Pending when the event loop ends: it must never run, since its
            // target is deleted in the release.
            VBZRisk* risk = d.dispatcher()->bzRisk();
            // lateTaskRan becomes true only if the task runs while the risk object still holds a
            // logged-in user.
            d.dispatcher()->delayedThread()->post("late", [risk, &lateTaskRan] {
                lateTaskRan = !risk->loginUser().user.isEmpty();
            }, false, 1);
            // Ending the event loop makes desk.run return through the release, which deletes risk.
            QCoreApplication::quit();
        });
    VDeskMain desk;
    const int result = desk.run(*static_cast<VApplication*>(qApp));

    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(title, user);
    EXPECT_EQ(lockedUser, user);
    EXPECT_TRUE(mainHiddenWhileLocked);
    EXPECT_TRUE(driver.marketRunning);
    EXPECT_TRUE(driver.delayedRunning);
    EXPECT_EQ(driver.destroyed, kReleaseOrder);
    // The driver reads isRunning at the moment VBZRisk is destroyed, so false means the delayed
    // thread stopped first.
    EXPECT_FALSE(driver.delayedRunningWhenRiskWent);
    EXPECT_FALSE(lateTaskRan);
    // Starting at the login step leaves out the build steps before it.
    const QStringList afterLogin = desk.steps().mid(desk.steps().indexOf("登陆成功..."));
    EXPECT_EQ(afterLogin, (QStringList{"登陆成功...", "加载系统数据...", "加载主窗口数据...", "初始化锁屏...",
                                       "关闭加载窗口...",
                                       "正在初始化邮件系统...", "..........释放资源开始.............",
                                       "正在关闭邮件系统...", "..........释放资源完成............."}));
    EXPECT_EQ(VDispatcher::instance(), nullptr);
}

TOLLEN_STARTUP_TEST_MAIN
