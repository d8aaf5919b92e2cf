/*
 * Checks VInfoBar, a rich-text label that builds its HTML from an optional icon, title and text.
 * The setters store values, and render() fills an HTML template chosen by which values are set.
 * Equal values are skipped, and a changed value renders at once.
 */
#include "VInfoBar.h"
#include "WidgetTestEnv.h"

namespace {

TEST(VInfoBarTest, RendersTheTemplateForWhatIsSet) {
    struct Case {
        QString icon, title, text, html;
    };
    // The icon cell spans two rows only when both icon and title are set; an icon without a title
    // gives one row, a title without an icon gives two rows with an empty second paragraph, and
    // text alone gives a single paragraph with no table.
    const Case cases[] = {
        {"", "", "只有文字", "<html><body><p><span>只有文字</span></p></body></html>"},
        {":/img/img/info/info.png", "邮件设置", "设置收件人",
         "<html><body><table border=\"0\" cellspacing=\"3\">"
         "<tr><td rowspan=\"2\"><p align=\"center\"><img src=\":/img/img/info/info.png\"/></p></td>"
         "<td><p><span style=\"font-weight:600;\">邮件设置</span></p></td></tr>"
         "<tr><td><p>设置收件人</p></td></tr></table></body></html>"},
        {":/i.png", "", "文字",
         "<html><body><table border=\"0\" cellspacing=\"3\">"
         "<tr><td><p align=\"center\"><img src=\":/i.png\"/></p></td>"
         "<td><p><span>文字</span></p></td></tr></table></body></html>"},
        {"", "标题", "",
         "<html><body><table border=\"0\" cellspacing=\"3\">"
         "<tr><td><p><span style=\"font-weight:600;\">标题</span></p></td></tr>"
         "<tr><td><p></p></td></tr></table></body></html>"},
        // A value that looks like a placeholder is not filled again.
        {"", "%2", "%1 分钟", "<html><body><table border=\"0\" cellspacing=\"3\">"
                             "<tr><td><p><span style=\"font-weight:600;\">%2</span></p></td></tr>"
                             "<tr><td><p>%1 分钟</p></td></tr></table></body></html>"},
    };
    for (const Case& c : cases) {
        VInfoBar bar;
        bar.setInfoText(c.text);
        bar.setInfoTitle(c.title);
        bar.setInfoIcon(c.icon);
        // Called after all three setters, so the result depends only on the final values and not
        // on the order they were set in.
        bar.render();
        EXPECT_EQ(bar.text(), c.html);
        EXPECT_EQ(bar.textFormat(), Qt::RichText);
    }
}

TEST(VInfoBarTest, EqualValuesDoNotRenderAgain) {
    VInfoBar bar;
    // Defaults: a 6 px margin, word wrap on, and no text until something is set.
    EXPECT_EQ(bar.margin(), 6);
    EXPECT_TRUE(bar.wordWrap());
    EXPECT_TRUE(bar.text().isEmpty());
    bar.setInfoText(QStringLiteral("说明"));
    // The marker shows whether a render happened: repeating the same text, icon and title leaves
    // it in place, while a new text replaces it without calling render().
    bar.setText(QStringLiteral("marker"));
    bar.setInfoText(QStringLiteral("说明"));
    bar.setInfoIcon(QString());
    bar.setInfoTitle(QString());
    EXPECT_EQ(bar.text(), QStringLiteral("marker"));
    bar.setInfoText(QStringLiteral("新的说明"));
    EXPECT_EQ(bar.text(), QStringLiteral("<html><body><p><span>新的说明</span></p></body></html>"));
}

}  // namespace
