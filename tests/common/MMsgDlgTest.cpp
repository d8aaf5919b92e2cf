/*
 * These tests check the message box: which buttons and captions each kind and code shows, the
 * detail pane, plain-text rendering of the message, and size limits. They also check the countdown
 * and auto-close timers and the static helpers' return values. Helpers find buttons by caption.
 * whenShown queues an action that runs once a static helper's modal loop is running, and timers
 * are found by interval and fired by hand so no test waits in real time.
 */
#include "MMsgDlg.h"
#include "WidgetTestEnv.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Returns nullptr when no button has that caption, so callers dereference it only for captions
// they expect.
QPushButton* button(const MMsgDlg& box, const QString& text) {
    for (QPushButton* b : box.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// This uses isHidden rather than isVisible, so it works on a box that was never shown.
QList<QPushButton*> shownButtons(const MMsgDlg& box) {
    QList<QPushButton*> shown;
    for (QPushButton* b : box.findChildren<QPushButton*>())
        if (!b->isHidden())
            shown.append(b);
    return shown;
}

// Acts on the next modal box once its event loop runs.
void whenShown(const std::function<void(MMsgDlg*)>& act) {
    // A zero-time single shot runs only once an event loop turns, which is the modal loop started
    // by the static call. A failing ASSERT here returns only from the lambda.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(box);
    });
}

// Fires the box's timers by hand: the one-second countdown and the auto-close.
int timerWithInterval(QObject* box, int interval) {
    // Returns 0 when the box has no timer with that interval.
    for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(box))
        if (t.interval == interval)
            return t.timerId;
    return 0;
}

void fire(QObject* box, int timerId) {
    // sendEvent delivers the timer event straight to the box's timerEvent, so a tick or auto-close
    // happens at once.
    QTimerEvent event(timerId);
    QApplication::sendEvent(box, &event);
}

TEST(MMsgDlgTest, KindsShowTheirButtonsAndCaptions) {
    struct Case {
        int kind;
        int okCode, cancelCode, defaultCode;
        QStringList shown;
        QString defaultButton;
    };
    // Codes 0 and 1 give the 确定 and 取消 captions, and 2 and 3 give 是 and 否. The default code picks
    // the default button. Only Question shows a cancel button, and kind 7 shows none.
    const Case cases[] = {
        {MMsgDlg::Info, 0, 1, 0, {"确定"}, "确定"},
        {MMsgDlg::Success, 0, 1, 0, {"确定"}, "确定"},
        {MMsgDlg::Warning, 0, 1, 0, {"确定"}, "确定"},
        {MMsgDlg::Error, 0, 1, 0, {"确定"}, "确定"},
        {MMsgDlg::Question, 2, 3, 2, {"是", "否"}, "是"},
        {MMsgDlg::Question, 0, 1, 1, {"确定", "取消"}, "取消"},
        {MMsgDlg::Question, 2, 3, 3, {"是", "否"}, "否"},
        {7, 0, 1, 0, {}, ""},  // unknown kind: no icon, no buttons
    };
    for (const Case& c : cases) {
        MMsgDlg box;
        // Arguments in order: text, detail, title, OK code, cancel code, default code, countdown
        // flag, auto-close milliseconds, show-detail flag, kind.
        box.setMessage(QStringLiteral("文本"), QString(), QStringLiteral("标题"), c.okCode, c.cancelCode,
                       c.defaultCode, false, 0, false, c.kind);
        QStringList shown;
        for (QPushButton* b : shownButtons(box))
            shown.append(b->text());
        // Both lists are sorted, so the child order does not affect the comparison.
        std::sort(shown.begin(), shown.end());
        QStringList expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << "kind " << c.kind;
        if (!c.defaultButton.isEmpty()) {
            EXPECT_TRUE(button(box, c.defaultButton)->isDefault()) << "kind " << c.kind;
        }
        EXPECT_EQ(box.windowTitle(), QStringLiteral("标题"));
        EXPECT_FALSE(box.isResizable());
        EXPECT_FALSE(box.isMinVisible());
        EXPECT_FALSE(box.isMaxVisible());
        EXPECT_TRUE(box.isCloseVisible());
    }
}

TEST(MMsgDlgTest, ShortInformationShowsOnlyOkWithoutDetail) {
    MMsgDlg box;
    // The show-detail flag is set, but with an empty detail both the detail button and the pane
    // stay hidden.
    box.setMessage(QStringLiteral("登录成功"), QString(), QStringLiteral("提示"), 0, 1, 0, false, 0, true, MMsgDlg::Info);
    EXPECT_TRUE(button(box, QStringLiteral("查看明细"))->isHidden());
    EXPECT_TRUE(box.findChild<QTextEdit*>()->isHidden()) << "an empty detail hides the pane even when asked to show it";
    EXPECT_EQ(shownButtons(box).size(), 1);
}

TEST(MMsgDlgTest, DetailButtonTogglesThePaneAndTheBoxFollows) {
    MMsgDlg box;
    box.setMessage(QStringLiteral("持仓明细"), QStringLiteral("<b>rb2105</b> 3"), QStringLiteral("仓位明细"), 0, 1, 0,
                   false, 0, false, MMsgDlg::Info);
    box.show();
    QApplication::processEvents();
    auto* pane = box.findChild<QTextEdit*>();
    QPushButton* detail = button(box, QStringLiteral("查看明细"));
    ASSERT_TRUE(detail && !detail->isHidden());
    // The detail button sits left of OK.
    EXPECT_LT(detail->x(), button(box, QStringLiteral("确定"))->x()) << "detail at the left, OK at the right";
    EXPECT_TRUE(pane->isHidden());
    const int closedHeight = box.height();

    detail->click();
    QApplication::processEvents();
    EXPECT_FALSE(pane->isHidden());
    // The pane opens at 100 px, and the box grows by the pane plus 6.
    EXPECT_EQ(pane->height(), 100);
    EXPECT_EQ(box.height(), closedHeight + 100 + 6);
    // The detail is given as rich text and rendered, so the pane's plain text has the tags
    // removed.
    EXPECT_EQ(pane->toPlainText(), QStringLiteral("rb2105 3"));

    detail->click();
    QApplication::processEvents();
    EXPECT_TRUE(pane->isHidden());
    EXPECT_EQ(box.height(), closedHeight);
}

// The message label uses Qt::PlainText and keeps the string exactly as passed, so tags show as
// characters instead of being rendered.
TEST(MMsgDlgTest, ServerTextIsShownAsPlainText) {
    const QString text = QStringLiteral("<b>风控</b><img src=\"file:///etc/passwd\"> & <a href=\"x\">链接</a>");
    MMsgDlg box;
    box.setMessage(text, QString(), QString(), 0, 1, 0, false, 0, false, MMsgDlg::Warning);
    QLabel* label = nullptr;
    for (QLabel* l : box.findChildren<QLabel*>())
        if (l->text() == text)
            label = l;
    ASSERT_NE(label, nullptr) << "the text is kept as given";
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(MMsgDlgTest, ScrollAreaNeverSmallerThan280By40) {
    MMsgDlg box;
    box.setMessage(QStringLiteral("好"), QString(), QString(), 0, 1, 0, false, 0, false, MMsgDlg::Info);
    // Even a one-character message gets a 280 x 40 scroll area.
    EXPECT_EQ(box.findChild<QScrollArea*>()->size(), QSize(280, 40));
}

// The icon label gets the height the content row leaves it; a taller
// picture would be cut at its top and bottom.
TEST(MMsgDlgTest, IconStandsWholeBesideOneOrManyLines) {
    // Every kind from Info through Question is tried with one line and with three lines.
    for (int kind = MMsgDlg::Info; kind <= MMsgDlg::Question; ++kind)
        for (const QString& text : {QStringLiteral("好"), QStringLiteral("第一行\n第二行\n第三行")}) {
            SCOPED_TRACE(kind);
            MMsgDlg box;
            box.setMessage(text, QString(), QString(), 0, 1, 0, false, 0, false, kind);
            // Activating the layouts sets child geometries without showing the box.
            for (QLayout* layout : box.findChildren<QLayout*>())
                layout->activate();
            QLabel* icon = nullptr;
            for (QLabel* label : box.findChildren<QLabel*>())
                if (label->pixmap() && !label->pixmap()->isNull())
                    icon = label;
            ASSERT_NE(icon, nullptr);
            EXPECT_GE(icon->height(), icon->pixmap()->height());
            EXPECT_TRUE(icon->parentWidget()->rect().contains(icon->geometry())) << icon->geometry().y();
        }
}

// The box is limited to the desktop less 20 each way. The scroll area gets the width left beside
// the icon and a height reduced by fixed amounts, so the long text scrolls.
TEST(MMsgDlgTest, OversizedTextIsLimitedToTheDesktopAndScrolls) {
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    const int maxW = desktop.width() - 20;
    const int maxH = desktop.height() - 20;
    const QString line = QStringLiteral("风控服务器消息").repeated(60);
    MMsgDlg box;
    box.setMessage((line + "\n").repeated(100), QString(), QString(), 0, 1, 0, false, 0, false, MMsgDlg::Info);
    const int iconW = QPixmap(QStringLiteral(":/img/img/info/info.png")).width();
    auto* area = box.findChild<QScrollArea*>();
    EXPECT_EQ(area->width(), maxW - iconW + 2);
    EXPECT_EQ(area->height(), maxH - 28 - 220 - 8);
    EXPECT_EQ(box.pos(), QPoint((maxW - maxW) / 2, 0)) << "a box at the screen's limit starts at the top";
}

TEST(MMsgDlgTest, CountdownOnTheOkButtonThenAutoClose) {
    struct Case {
        int okCode;
        int milliseconds;
        QStringList captions;
    };
    const Case cases[] = {
        {0, 5000, {"确定(4)", "确定(3)", "确定(2)", "确定(1)"}},
        {2, 3000, {"是(2)", "是(1)"}},
    };
    // With the countdown on, the OK caption shows the whole seconds left after each one-second
    // tick: 5000 ms gives 4, 3, 2, 1, and 3000 ms gives 2, 1.
    for (const Case& c : cases) {
        MMsgDlg box;
        box.setMessage(QStringLiteral("文本"), QString(), QString(), c.okCode, 1, 0, true, c.milliseconds, false,
                       c.okCode == 2 ? MMsgDlg::Question : MMsgDlg::Info);
        box.show();
        // The OK button is taken as the second QPushButton child.
        QPushButton* ok = box.findChildren<QPushButton*>().at(1);
        EXPECT_EQ(ok->text(), c.okCode == 2 ? QStringLiteral("是") : QStringLiteral("确定"));
        const int tick = timerWithInterval(&box, 1000);
        const int autoClose = timerWithInterval(&box, c.milliseconds);
        ASSERT_NE(tick, 0);
        ASSERT_NE(autoClose, 0);
        for (const QString& caption : c.captions) {
            fire(&box, tick);
            EXPECT_EQ(ok->text(), caption);
        }
        // The auto-close closes the box as Rejected and stops the one-second tick too.
        fire(&box, autoClose);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), QDialog::Rejected);
        EXPECT_EQ(timerWithInterval(&box, 1000), 0) << "both timers are stopped";
    }
}

TEST(MMsgDlgTest, StaticFunctionsReturnTrueOnlyForOk) {
    struct Case {
        const char* what;
        std::function<void(MMsgDlg*)> act;
        bool expected;
    };
    // question returns true only when the accept path is taken: Enter on the default 是, or
    // clicking 是. 否, Escape and the title bar's close button all return false.
    const Case cases[] = {
        {"Enter takes the default 是", [](MMsgDlg* b) { QTest::keyClick(b, Qt::Key_Return); }, true},
        {"clicking 是", [](MMsgDlg* b) { button(*b, QStringLiteral("是"))->click(); }, true},
        {"clicking 否", [](MMsgDlg* b) { button(*b, QStringLiteral("否"))->click(); }, false},
        {"Escape", [](MMsgDlg* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"the title bar's close button", [](MMsgDlg* b) { b->findChild<QToolButton*>("sysQuit")->click(); }, false},
    };
    for (const Case& c : cases) {
        whenShown(c.act);
        EXPECT_EQ(MMsgDlg::question(QStringLiteral("确定强平账号：8001 的所有持仓吗？"), 2, 2, 3), c.expected) << c.what;
    }
}

TEST(MMsgDlgTest, StaticFunctionsUseTheirKindAndDefaultTitle) {
    using Short = bool (*)(const QString&, bool, int, const QString&);
    struct Case {
        Short function;
        QString title;
    };
    const Case cases[] = {
        {&MMsgDlg::information, "提示"},
        {&MMsgDlg::success, "提示"},
        {&MMsgDlg::warning, "警告"},
        {&MMsgDlg::error, "错误"},
    };
    for (const Case& c : cases) {
        QString seen;
        whenShown([&seen](MMsgDlg* b) {
            seen = b->windowTitle();
            button(*b, QStringLiteral("确定"))->click();
        });
        // An empty title makes each helper use its kind's default title.
        EXPECT_TRUE(c.function(QStringLiteral("文本"), false, 5000, QString()));
        EXPECT_EQ(seen, c.title);
    }
    whenShown([](MMsgDlg* b) {
        EXPECT_EQ(b->windowTitle(), QStringLiteral("自定"));
        QTest::keyClick(b, Qt::Key_Escape);
    });
    // The warning overload with a detail and a custom title shows that title, and Escape makes it
    // return false.
    EXPECT_FALSE(MMsgDlg::warning(QStringLiteral("文本"), QStringLiteral("<p>明细</p>"), false, 5000, true,
                                  QStringLiteral("自定")));
}

TEST(MMsgDlgTest, AutoCloseReturnsFalseUntouched) {
    // Firing the 5000 ms auto-close before any click makes information return false.
    whenShown([](MMsgDlg* b) { fire(b, timerWithInterval(b, 5000)); });
    EXPECT_FALSE(MMsgDlg::information(QStringLiteral("没有挂单"), true, 5000));
}

}  // namespace
