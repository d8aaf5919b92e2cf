/*
 * Checks the loading dialog's fixed form: its name, size, title, frame buttons and starting label
 * text. It then checks that each text passed to setText reaches the label, and that after events
 * are processed the label stays horizontally centred.
 */
#include "LoadingDialog.h"
#include "WidgetTestEnv.h"

#include <QLabel>

namespace {

TEST(LoadingDialogTest, BuildsItsFormAndTakesNewTexts) {
    LoadingDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("LoadingDialog"));
    EXPECT_EQ(dialog.size(), QSize(544, 218));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("关键数据加载"));
    EXPECT_FALSE(dialog.isResizable());
    EXPECT_TRUE(dialog.isMinVisible() && dialog.isMaxVisible() && dialog.isCloseVisible());
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("关键数据加载中"));

    dialog.show();
    for (const QString& text : {QStringLiteral("关键数据加载中。"), QStringLiteral("关键数据加载中。。。")}) {
        dialog.setText(text);
        QApplication::processEvents();
        EXPECT_EQ(label->text(), text);
        // Centred between the spacers, inside the frame's margins.
        const int left = label->x() - 2;
        // QRect::right() is left + width - 1, so 1 is taken off to get the gap on the right, to
        // match the left gap inside the 2-pixel margin.
        const int right = dialog.width() - 2 - label->geometry().right() - 1;
        EXPECT_LE(std::abs(left - right), 1) << left << " " << right;
    }
}

}  // namespace
