/*
 * Runs the desk without the style sheet resource. The steps must go from the dump file setup
 * straight to the release, with no top-level widget built and no style sheet applied.
 */
#include "StartupTestMain.h"
#include "VDeskMain.h"
#include "VDispatcher.h"

#include <QApplication>

// Built without the style sheet resource.
TEST(Startup, MissingStyleSheetEndsStartUpBeforeAnythingIsBuilt)
{
    VDeskMain desk;
    EXPECT_EQ(desk.run(*static_cast<VApplication*>(qApp)), 0);
    EXPECT_EQ(desk.steps(), (QStringList{"风控系统启动...", "设置dump文件...",
                                         "..........释放资源开始.............", "正在关闭邮件系统...",
                                         "..........释放资源完成............."}));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TOLLEN_STARTUP_TEST_MAIN
