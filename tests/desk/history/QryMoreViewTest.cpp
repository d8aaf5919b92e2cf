// The report area as a user handles it: rows selected by a drag, a
// shift-click or select all, drawn highlighted, copied as the report's text
// form through the keys and the context menu.

#include "WidgetTestEnv.h"

#include "EventLoopWait.h"
#include "MJson.h"
#include "QStringPrinter.h"
#include "VQryMoreTrading.h"
#include "VQryMoreView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

// The account and the two dates, as the title lines in kTitleLines show them.
const VQryMoreHeader kHeader{QStringLiteral("100001"), QStringLiteral("2021-04-12"), QStringLiteral("2021-04-13")};

// A trade report: the title, account and date lines (0-2), the rule (3), the
// table's header (4) and one line per answer row (5 on).
VQryMoreReport::Document tradeReport(const QString& rowsJson)
{
    // If parsing fails, the EXPECT_TRUE reports the parser's error and the report is still built
    // from whatever answer holds, so the test that uses it fails on its text and not on a crash.
    QVariant answer;
    QString error;
    EXPECT_TRUE(MJson::parse(rowsJson.toUtf8(), answer, &error)) << error.toStdString();
    return VQryMoreTrading::build(answer, kHeader, QDateTime());
}

// Three rows cover each column's formats. The second InvestorID is markup, and kRow1 expects it
// copied as the literal characters.
const QString kThreeTrades = QStringLiteral(
    R"([{"BrokerID":"9999","InvestorID":"100001","InstrumentID":"rb2505","TradingDay":"20261211",)"
    R"("TradeDate":"20261211","TradeTime":"09:01:02","Direction":"1","OffsetFlag":"0","Price":3521.5,)"
    R"("Volume":2,"Commission":3.5,"CloseProfit":0},)"
    R"({"BrokerID":"9999","InvestorID":"<b>x</b>","InstrumentID":"au2506","TradingDay":"20261211",)"
    R"("TradeDate":"20261211","TradeTime":"10:11:12","Direction":"0","OffsetFlag":"1","Price":612.25,)"
    R"("Volume":1,"Commission":10,"CloseProfit":-120.5},)"
    R"({"BrokerID":"9999","InvestorID":"100002","InstrumentID":"TA505","TradingDay":"20261211",)"
    R"("TradeDate":"20261211","TradeTime":"14:59:59","Direction":"0","OffsetFlag":"3","Price":5100,)"
    R"("Volume":7,"Commission":1.25,"CloseProfit":88}])");

// The copied lines, as the text file writes them.
const QString kTitleLines = QStringLiteral("成交记录\n账号：100001\n日期：2021-04-12 至 2021-04-13\n");
// Tab-separated, one column per answer field in the JSON's order, ending in a newline like every
// copied line.
const QString kHeaderLine = QStringLiteral(
    "公司代码\t用户代码\t合约代码\t交易日\t成交时期\t成交时间\t买卖方向\t开平标志\t价格\t数量\t手续费\t平仓盈亏\n");
const QString kRow0 = QStringLiteral("9999\t100001\trb2505\t20261211\t20261211\t09:01:02\t卖\t开仓\t3521.50\t2\t3.50\t0\n");
const QString kRow1 =
    QStringLiteral("9999\t<b>x</b>\tau2506\t20261211\t20261211\t10:11:12\t买\t平仓\t612.25\t1\t10\t-120.50\n");
const QString kRow2 = QStringLiteral("9999\t100002\tTA505\t20261211\t20261211\t14:59:59\t买\t平今\t5100\t7\t1.25\t88\n");

// The clipboard is reset to this text before each copy, so a copy that never arrives shows up as
// this value rather than as a leftover from an earlier case.
const QString kUntouched = QStringLiteral("untouched");

class QryMoreViewSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<VQryMoreView>();
        view->resize(900, 400);
        view->show();
        // The window must be exposed before focus and key clicks, or Ctrl+C and Ctrl+A would go
        // nowhere.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->setFocus();
        show(tradeReport(kThreeTrades));
        clipboard()->setText(kUntouched);
    }

    void show(VQryMoreReport::Document report)
    {
        // The layout is measured from the document with the view's font and handed over together
        // with it. Each call replaces the report.
        auto document = std::make_shared<const VQryMoreReport::Document>(std::move(report));
        view->setReport(document, VQryMoreView::measure(*document, view->reportFont()));
    }

    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    // A point on a line of the text form.
    QPoint on(int line) const
    {
        const QRect box = view->lineRect(line);
        // An empty box means the line is not in the layout. Flagging it here keeps a click from
        // landing on nothing without any sign.
        EXPECT_FALSE(box.isEmpty()) << line;
        // 3 px in from the left edge and halfway down, so the point falls on the line's first
        // column whatever the text's width.
        return QPoint(box.left() + 3, box.center().y());
    }

    void press(int line, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, on(line));
    }
    void moveTo(const QPoint& point)
    {
        // QTest::mouseMove does not carry the held button.
        QMouseEvent move(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers synchronously, with LeftButton in the held buttons, so the view
        // treats the move as a drag.
        QApplication::sendEvent(view->viewport(), &move);
    }
    void release(const QPoint& point) { QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, point); }
    // drag(n, n) is a plain click on line n.
    void drag(int from, int to)
    {
        press(from);
        moveTo(on(to));
        release(on(to));
    }

    // What Ctrl+C puts on the clipboard: the copy is written out off the
    // GUI thread.
    QString copied()
    {
        // Resetting first lets the wait tell this copy apart from any earlier one.
        clipboard()->setText(kUntouched);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        // The result is read after the wait even if the wait times out, so a missing copy shows as
        // kUntouched in the comparison.
        waitUntil([] { return clipboard()->text() != kUntouched; });
        return clipboard()->text();
    }

    // The menu a right click on the line opens, as the user sees it.
    QMenu* contextMenu(int line)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, on(line), view->viewport()->mapToGlobal(on(line)));
        QApplication::sendEvent(view->viewport(), &event);
        // Null when the event opened no popup menu.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    bool highlighted(int line) const
    {
        const QImage image = view->viewport()->grab().toImage();
        // Above the line's text, where only its ground shows.
        const QRect box = view->lineRect(line);
        // Only an exact match with the palette's Highlight colour counts, so any blending or other
        // tint reads as not highlighted.
        return image.pixelColor(box.left() + 3, box.top() + 2) == view->palette().color(QPalette::Highlight);
    }

    std::unique_ptr<VQryMoreView> view;
};

TEST_F(QryMoreViewSelection, TheSelectedRowsAreCopiedAsTheTextFormWritesThem)
{
    struct Case
    {
        const char* gesture;
        std::function<void()> select;
        QString expected;
    };
    // The cases run in order on one view. Each gesture replaces the previous selection, so no case
    // depends on the one before it.
    const Case cases[] = {
        {"a click on a row", [this] { drag(5, 5); }, kRow0},
        {"a drag down over two rows", [this] { drag(5, 6); }, kRow0 + kRow1},
        {"a drag up from a row to the header", [this] { drag(6, 4); },
         kHeaderLine + kRow0 + kRow1},
        {"a drag over the heading lines", [this] { drag(0, 2); }, kTitleLines},
        {"a drag from the rule into the table", [this] { drag(3, 4); },
         QStringLiteral("\n") + kHeaderLine},
        {"a click, then a shift-click further down",
         [this] {
             drag(5, 5);
             press(7, Qt::ShiftModifier);
             release(on(7));
         },
         kRow0 + kRow1 + kRow2},
        {"shift-clicks on either side keep the first click's row",
         [this] {
             drag(6, 6);
             press(4, Qt::ShiftModifier);
             release(on(4));
             press(7, Qt::ShiftModifier);
             release(on(7));
         },
         kRow1 + kRow2},
        {"Ctrl+A", [this] { QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier); },
         kTitleLines + QStringLiteral("\n") + kHeaderLine + kRow0 + kRow1 + kRow2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        c.select();
        EXPECT_EQ(copied(), c.expected);
    }
    // All of it is what the text file holds.
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    // The full selection copies exactly what toPlainText gives.
    EXPECT_EQ(copied(), view->toPlainText());
}

TEST_F(QryMoreViewSelection, SelectedRowsAreDrawnOnTheHighlight)
{
    for (int line = 0; line < 8; ++line)
        EXPECT_FALSE(highlighted(line)) << line;
    drag(5, 6);
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(highlighted(line), line == 5 || line == 6) << line;
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    for (int line = 0; line < 8; ++line)
        EXPECT_TRUE(highlighted(line)) << line;
    // A new report starts with nothing selected.
    show(tradeReport(kThreeTrades));
    for (int line = 0; line < 8; ++line)
        EXPECT_FALSE(highlighted(line)) << line;
}

TEST_F(QryMoreViewSelection, ADragPastTheBottomScrollsOnAndSelectsWhatComesIntoView)
{
    // Rows with only InvestorID copy with every other column empty. Row 0 therefore starts with an
    // empty BrokerID ("\trow0\t"), and row 299 ends with ten tabs for the ten empty columns after
    // it.
    QStringList rows;
    for (int i = 0; i < 300; ++i)
        rows << QStringLiteral(R"({"InvestorID":"row%1"})").arg(i);
    show(tradeReport(QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']')));
    QScrollBar* bar = view->verticalScrollBar();
    // The report must be taller than the viewport, or there would be nothing to scroll.
    ASSERT_GT(bar->maximum(), 0);
    press(5);
    // 400 px below the viewport's bottom edge keeps the button held outside the view, so it goes
    // on scrolling by itself.
    const QPoint below(on(5).x(), view->viewport()->height() + 400);
    moveTo(below);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }, 60000));
    release(below);
    const QString text = copied();
    EXPECT_TRUE(text.startsWith(QStringLiteral("\trow0\t"))) << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\trow299\t\t\t\t\t\t\t\t\t\t\n"))) << text.right(200).toStdString();
    EXPECT_EQ(text.count(QLatin1Char('\n')), 300);
}

TEST_F(QryMoreViewSelection, TheContextMenuCopiesAndSelectsAllInChinese)
{
    QMenu* menu = contextMenu(5);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    // A text browser's menu under Qt's Chinese translation.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("复制(&C)\tCtrl+C"), QString(), QStringLiteral("全选\tCtrl+A")}));
    QAction* copyAction = menu->actions().at(0);
    QAction* allAction = menu->actions().at(2);
    // With nothing selected yet, the right click does not select the line under it.
    EXPECT_FALSE(copyAction->isEnabled()) << "nothing is selected";
    EXPECT_TRUE(allAction->isEnabled());
    allAction->trigger();
    menu->close();
    EXPECT_TRUE(highlighted(0) && highlighted(7));

    menu = contextMenu(6);
    ASSERT_NE(menu, nullptr);
    copyAction = menu->actions().at(0);
    ASSERT_TRUE(copyAction->isEnabled());
    clipboard()->setText(kUntouched);
    copyAction->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return clipboard()->text() != kUntouched; }));
    EXPECT_EQ(clipboard()->text(), view->toPlainText());

    // A text that is no report is one line to select and copy.
    view->setPlainText(QStringLiteral("查询失败:历史数据查询失败"));
    menu = contextMenu(0);
    ASSERT_NE(menu, nullptr);
    // Index 2 is select all, after the separator.
    menu->actions().at(2)->trigger();
    menu->close();
    EXPECT_EQ(copied(), QStringLiteral("查询失败:历史数据查询失败"));
}

TEST_F(QryMoreViewSelection, AnAreaThatIsNotSelectableOffersNothing)
{
    // Dragging, Ctrl+A and the context menu are all expected to do nothing once this is off.
    view->setSelectable(false);
    drag(5, 6);
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(view->hasSelection());
    for (int line = 0; line < 8; ++line)
        EXPECT_FALSE(highlighted(line)) << line;
    EXPECT_EQ(contextMenu(5), nullptr);
    EXPECT_EQ(view->createStandardContextMenu(), nullptr);
}

} // namespace
