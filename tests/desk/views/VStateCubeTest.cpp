#include "WidgetTestEnv.h"

#include "LoadingDialog.h"
#include "VStateCube.h"

#include <QLabel>

// The loading dialog's state lasts for the process: one case walks it.
TEST(StateCube, LinkTextsAndTheLoadingDialogUntilTheListIsLoaded)
{
    VStateCube cube;
    LoadingDialog* loading = cube.loadingDialog();
    auto* risk = cube.findChild<QLabel*>("lb_risk");
    auto* market = cube.findChild<QLabel*>("lb_market");
    ASSERT_TRUE(risk && market && loading);
    auto* loadingText = loading->findChild<QLabel*>("label");
    ASSERT_NE(loadingText, nullptr);

    cube.showInfo(0, "<b>连接成功</b>");
    cube.showInfo(1, "行情已连接");
    cube.showInfo(7, "elsewhere");
    EXPECT_EQ(risk->text(), "<b>连接成功</b>");
    EXPECT_EQ(risk->textFormat(), Qt::PlainText);
    EXPECT_EQ(market->text(), "行情已连接");
    EXPECT_FALSE(loading->isVisible());

    // Any kind drives the dots: one, two, three, none, one.
    const QStringList dots = {"关键数据加载中。", "关键数据加载中。。", "关键数据加载中。。。", "关键数据加载中",
                              "关键数据加载中。"};
    for (int i = 0; i < dots.size(); ++i) {
        cube.showInfo(i % 2, "正在加载合约信息...");
        EXPECT_TRUE(loading->isVisible()) << i;
        EXPECT_EQ(loadingText->text(), dots[i]) << i;
    }
    EXPECT_EQ(market->text(), "正在加载合约信息...");

    cube.showInfo(1, "合约加载完成");
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(market->text(), "合约加载完成");
    // A later login only changes the label.
    cube.showInfo(1, "正在加载合约信息...");
    EXPECT_FALSE(loading->isVisible());
    EXPECT_EQ(loadingText->text(), dots.last());
    EXPECT_EQ(market->text(), "正在加载合约信息...");
}
