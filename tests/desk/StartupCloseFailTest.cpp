// The close of a logged-in desk whose header states and layout cannot be
// written (a folder stands where each file goes: file modes stop nothing for
// root). Built twice: closed by the window's close button, and by SIGTERM.

#include "LogTail.h"
#include "ModalBoxes.h"
#include "StartupDriver.h"
#include "StartupServer.h"
#include "StartupTestMain.h"
#include "VDeskMain.h"

#include <QApplication>
#include <QDir>

#include <csignal>

#ifdef TOLLEN_CLOSE_BY_SIGNAL
#define TOLLEN_CLOSE_TEST SigtermWithHeaderStatesThatCannotBeSavedEndsNormallyAndLogsThem
#else
#define TOLLEN_CLOSE_TEST CloseButtonWithHeaderStatesThatCannotBeSavedEndsNormallyAndLogsThem
#endif

TEST(Startup, TOLLEN_CLOSE_TEST)
{
    StartupServer server;
    const QStringList blocked = {"../config/VSettlementView.view", "../config/VInvPstView.view",
                                 "../config/VBanOpenView.view", "../config/VTdAcctView.view", "UserLayoutData.lyt"};
    ModalBoxes boxes;
    int boxesWhenReleaseBegan = -1;
    LogTail log;
    StartupDriver driver([](StartupDriver& d) { d.login("风控员01", "pw"); },
                         [&](StartupDriver& d) {
                             for (const QString& path : blocked)
                                 ASSERT_TRUE(QDir().mkpath(path));
                             // The release begins with the first object it deletes.
                             QObject::connect(d.dispatcher()->stateCube(), &QObject::destroyed,
                                              [&] { boxesWhenReleaseBegan = boxes.boxes.size(); });
#ifdef TOLLEN_CLOSE_BY_SIGNAL
                             ::raise(SIGTERM);
#else
                             d.dispatcher()->mainForm()->close();
#endif
                         });
    VDeskMain desk;
    const int result = desk.run(*static_cast<VApplication*>(qApp));

    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(result, 0);
    // One box at the close, while the window still stood; none in the release.
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxesWhenReleaseBegan, 1);
    EXPECT_EQ(boxes.boxes[0].title, "警告");
    EXPECT_EQ(boxes.boxes[0].text.count("保存布局失败:"), 4) << qPrintable(boxes.boxes[0].text);
    EXPECT_GT(boxes.boxes[0].autoClose, 0);
    // Each file once in the log, with what was kept.
    const QStringList saved = log.texts("INFO ").filter("保存布局失败:");
    EXPECT_EQ(saved.size(), 4) << qPrintable(saved.join('\n'));
    for (const QString& line : saved)
        EXPECT_TRUE(line.contains("未建文件")) << qPrintable(line);
    EXPECT_EQ(log.texts("ERROR").filter("保存布局：").size(), 1) << qPrintable(log.texts("ERROR").join('\n'));
    EXPECT_EQ(driver.destroyed, kReleaseOrder);
    for (const QString& path : blocked)
        QDir(path).removeRecursively();
}

TOLLEN_STARTUP_TEST_MAIN
