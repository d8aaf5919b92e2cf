/*
 * Starts the desk application under StartupDriver, cancels at the login dialog, and checks that
 * run returns 0 after building and then releasing everything. While the login form is up, the
 * driver's callback builds Qt's own save button and a non-native file dialog to read their
 * translated labels, then rejects the form. The checks then cover the recorded steps and the
 * release order, that no worker thread started, that the dispatcher is gone, and the application
 * name, locale, style sheet and translations that start-up set.
 */
#include "StartupDriver.h"
#include "StartupTestMain.h"
#include "VDeskMain.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

TEST(Startup, CancelledLoginReturnsZeroAndReleasesInOrder)
{
    // Qt's own dialogs, as the program would open them once started.
    QString saveButton;
    QString lookIn;
    StartupDriver driver([&](StartupDriver& d) {
        QDialogButtonBox buttons(QDialogButtonBox::Save);
        saveButton = buttons.button(QDialogButtonBox::Save)->text();
        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        if (auto* label = files.findChild<QLabel*>("lookInLabel"))
            lookIn = label->text();
        d.dispatcher()->loginForm()->reject();
    });
    VDeskMain desk;
    const int result = desk.run(*static_cast<VApplication*>(qApp));

    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(driver.startupMessage, "风控系统启动...");
    EXPECT_FALSE(driver.startupInputVisible);
    // TOLLEN_SCREENSHOT_DIR=<folder> keeps a picture of the start-up state.
    if (qEnvironmentVariableIsSet("TOLLEN_SCREENSHOT_DIR"))
        driver.startupImage.save(qEnvironmentVariable("TOLLEN_SCREENSHOT_DIR") + "/startup.png");
    EXPECT_EQ(desk.steps(), kBuildSteps + kReleaseSteps);
    EXPECT_EQ(driver.destroyed, kReleaseOrder);
    EXPECT_FALSE(driver.marketEverStarted);
    EXPECT_FALSE(driver.delayedEverStarted);
    EXPECT_EQ(VDispatcher::instance(), nullptr);
    EXPECT_EQ(QApplication::applicationName(), "Tollen");
    EXPECT_EQ(QLocale().country(), QLocale::China);
    // The style sheet came from the resources, read as GBK.
    EXPECT_TRUE(qApp->styleSheet().contains("测试用样式表"));
    EXPECT_EQ(saveButton, "保存");
    EXPECT_EQ(lookIn, "查找范围：");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TOLLEN_STARTUP_TEST_MAIN
