// SIGTERM to a logged-in desk with a panel the user floated: the signal closes
// every window in an order of its own, the floating panel maybe before the
// main window, yet the layout saved is the one on the screen at the signal, so
// the next start shows the panel floating.

#include "StartupDriver.h"
#include "StartupServer.h"
#include "StartupTestMain.h"
#include "VDeskMain.h"

#include <QApplication>
#include <QDockWidget>
#include <QToolButton>

#include <csignal>

using D = VDockArrangement;

TEST(Startup, SigtermKeepsAFloatedPanelForTheNextStart)
{
    StartupServer server;
    QFile::remove("UserLayoutData.lyt");
    bool floated = false;
    StartupDriver driver([](StartupDriver& d) { d.login("风控员01", "pw"); },
                         [&](StartupDriver& d) {
                             QDockWidget* dock = d.dispatcher()->mainForm()->dock(D::WaitOrder);
                             dock->findChild<QToolButton*>("btnDockFloat")->click();
                             floated = dock->isFloating() && dock->isVisible();
                             ::raise(SIGTERM);
                         });
    VDeskMain desk;
    const int result = desk.run(*static_cast<VApplication*>(qApp));

    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(floated);
    EXPECT_EQ(driver.destroyed, kReleaseOrder);

    // The next start, from what the release saved.
    VMainForm form;
    form.loadSysData();
    form.show();
    const QDockWidget* dock = form.dock(D::WaitOrder);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isVisible());
}

TOLLEN_STARTUP_TEST_MAIN
