/*
 * Tests the risk message view: how each received risk record becomes a time-stamped plain-text
 * row, which texts make the reminder speak, how rows blink and leave once read, how the list
 * scrolls, and how the reminder policy is read from the local settings. Every test gets a new
 * VMsgView, built after the fixture's own setup, with a silent sound and a speech recorder that
 * appends each spoken text to the shared spoken list. The tests then feed the view directly
 * through recvData, through the fixture's callback object rsp, or through the mail list's signal,
 * and read back the rows and the spoken list.
 */
#include "FieldCopy.h"
#include "VLocalDb.h"
#include "VConfig.h"
#include "VMsgItem.h"
#include "RemindRecorder.h"
#include "VMsgView.h"
#include "VSendEmailList.h"
#include "ViewsFixture.h"

#include "EventLoopWait.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <thread>

using kuno::risk::RiskInfo;

namespace {

// Builds a record with a fixed ID of 3 and account "100001"; item and details are passed through
// gbkBytes before they are stored in the record.
RiskInfo message(const QString& item, const QString& details)
{
    RiskInfo risk;
    risk.ID = 3;
    risk.AccountID = "100001";
    risk.Item = gbkBytes(item);
    risk.Details = gbkBytes(details);
    return risk;
}

// A view whose reminder only speaks, into a list.
class MsgViewTest : public ViewsFixture
{
protected:
    // After the callback side is registered: the view connects to it.
    void SetUp() override
    {
        ViewsFixture::SetUp();
        // The view owns both objects, but spoken is a shared pointer, so the test still reads what
        // the recorder collected.
        m_pView = std::make_unique<VMsgView>(std::make_unique<SilentSound>(), std::make_unique<SpeechRecorder>(spoken));
        // The tests that expect speech rely on this policy; PolicyComesFromTheLocalSettings
        // overwrites it on purpose.
        m_pView->reminder().setPolicy(3);
    }
    void TearDown() override
    {
        // The view is destroyed before the fixture's TearDown, so it goes away while the objects
        // it connected to still exist.
        m_pView.reset();
        ViewsFixture::TearDown();
    }

    // Row texts in the view's item order, which is the order of arrival.
    QStringList texts() const
    {
        QStringList all;
        for (VMsgItem* item : view().items())
            all << item->text();
        return all;
    }

    // Starts empty for each test; tests that check several cases clear it themselves.
    Spoken spoken = std::make_shared<QStringList>();
    std::unique_ptr<VMsgView> m_pView;
    VMsgView& view() const { return *m_pView; }
};

TEST_F(MsgViewTest, FormHoldsTheRowsAboveASpacer)
{
    EXPECT_EQ(view().objectName(), "VMsgView");
    // The fixed form size; the scroll area inside it is resizable, so rows take its width.
    EXPECT_EQ(view().size(), QSize(758, 532));
    EXPECT_EQ(view().windowTitle(), "风控消息");
    auto* area = view().findChild<QScrollArea*>("scrollArea");
    ASSERT_EQ(area, view().scrollArea());
    EXPECT_TRUE(area->widgetResizable());
    for (const char* name : {"scrollAreaWidgetContents", "widget", "msgPanel"})
        EXPECT_NE(view().findChild<QWidget*>(name), nullptr) << name;
    auto* rows = qobject_cast<QVBoxLayout*>(view().findChild<QWidget*>("msgPanel")->layout());
    ASSERT_NE(rows, nullptr);
    // Zero margins on the row layout of msgPanel.
    EXPECT_EQ(rows->contentsMargins(), QMargins(0, 0, 0, 0));
}

TEST_F(MsgViewTest, RowsShowTimeItemAndDetailsAsPlainText)
{
    struct Case
    {
        QString item;
        QString details;
        QString shown;
    };
    const Case cases[] = {
        {"保证金", "账号100001风险度超过90%", "保证金(账号100001风险度超过90%)"},
        {"", "", "()"},
        // Markup and placeholders from a server stay as they are.
        {"<b>%1</b>", "<img src=x>%2", "<b>%1</b>(<img src=x>%2)"},
    };
    // A row starts with an eight-digit date, a space, a time to the second and then "->".
    const QRegularExpression stamp("^\\d{8} \\d{2}:\\d{2}:\\d{2}->");
    for (const Case& c : cases) {
        // One second early, so a clock tick between this line and the stamp cannot fail the check.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        view().recvData(message(c.item, c.details));
        const QString text = view().items().last()->text();
        ASSERT_TRUE(stamp.match(text).hasMatch()) << text.toStdString();
        // The stamp is the first 17 characters (8 date, 1 space, 8 time) and has no milliseconds,
        // so before is cut to a whole second: 10:00:00.700 becomes 10:00:00.000.
        EXPECT_GE(QDateTime::fromString(text.left(17), "yyyyMMdd hh:mm:ss"), before.addMSecs(-before.time().msec()));
        // Skipping 17 stamp characters plus the two of "->" leaves item(details); empty inputs
        // still give "()".
        EXPECT_EQ(text.mid(19), c.shown);
        // Plain text format is what keeps the markup case literal instead of rendering it.
        EXPECT_EQ(view().items().last()->label()->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(view().items().size(), 3);
    // None of these three texts holds a keyword, so nothing is spoken.
    EXPECT_TRUE(spoken->isEmpty());
}

TEST_F(MsgViewTest, KeywordsRaiseTheReminderForServerAndLocalMessages)
{
    struct Case
    {
        QString item;
        QString details;
        bool reminds;
    };
    // A keyword counts only when it lies whole inside the item or the details; split across both,
    // with the parentheses between, it does not match.
    const Case cases[] = {
        {"风控用户强平", "账号100001", true},
        {"强平", "风控用户强平了账号100001", true},
        // What the callback side builds from a server error.
        {"错误", "风控服务器连接断开", true},
        {"风控服务", "器", false},
        {"风控用户", "强平", false},
        {"保证金", "风险度90%", false},
    };
    for (const Case& c : cases) {
        spoken->clear();
        view().recvData(message(c.item, c.details));
        // The spoken text is item(details) without the time stamp.
        const QStringList expected =
            c.reminds ? QStringList{QStringLiteral("%1(%2)").arg(c.item, c.details)} : QStringList();
        EXPECT_EQ(*spoken, expected) << c.item.toStdString();
    }
}

TEST_F(MsgViewTest, MessagesFromTheCallbackSideAreListed)
{
    // Emitted on the GUI thread, so the row is there without processing events.
    emit rsp.onRecvRiskData(message("风控服务器", "断开"));
    // A server error the callback side turns into a local message.
    kuno::risk::RspInfo error;
    error.ID = 17;
    error.Msg = gbkBytes(QStringLiteral("风控服务器繁忙"));
    // The callback side turns the error into a local message; its spoken text begins with the
    // parenthesis, so that message has an empty item.
    rsp.onRspErrorInfo(error, 5);
    ASSERT_EQ(view().items().size(), 2);
    EXPECT_TRUE(view().items()[0]->text().endsWith("->风控服务器(断开)"));
    EXPECT_TRUE(view().items()[1]->text().endsWith("错误消息=风控服务器繁忙)")) << view().items()[1]->text().toStdString();
    // Both messages speak: the first through the keyword in its item, the second as the built
    // error message.
    ASSERT_EQ(spoken->size(), 2);
    EXPECT_TRUE(spoken->last().startsWith("(响应请求错误")) << spoken->last().toStdString();
}

// Messages from the library's threads carry the time they arrived, however
// long the GUI thread is busy before it shows them.
TEST_F(MsgViewTest, MessagesAreStampedWhenReceivedNotWhenShown)
{
    QStringList sent;
    std::thread callbacks([&] {
        for (int i = 0; i < 2; ++i) {
            // Noted before the emit, so the row's stamp can only be equal or later.
            sent << QDateTime::currentDateTime().toString("yyyyMMdd hh:mm:ss");
            emit rsp.onRecvRiskData(message(QStringLiteral("条目%1").arg(i), "x"));
            // More than a second between the two messages, so their stamps differ (checked at the
            // end).
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        }
    });
    callbacks.join();
    // The GUI thread gets to them only now, a second after the last.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const QString shown = QDateTime::currentDateTime().toString("yyyyMMdd hh:mm:ss");
    // Only now are the queued signals from the other thread delivered and turned into rows.
    QCoreApplication::processEvents();
    ASSERT_EQ(view().items().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString text = view().items()[i]->text();
        // The clock may pass a second between the stamp and the note of it.
        const QString stamp = text.section("->", 0, 0);
        // The fixed-width "yyyyMMdd hh:mm:ss" text sorts like the time it stands for, so plain
        // string comparison works.
        EXPECT_GE(stamp, sent[i]) << text.toStdString();
        EXPECT_LT(stamp, shown) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("->条目%1(x)").arg(i))) << text.toStdString();
    }
    EXPECT_NE(view().items()[0]->text().section("->", 0, 0), view().items()[1]->text().section("->", 0, 0));
}

TEST_F(MsgViewTest, NewRowBlinksThenStaysLight)
{
    // A standalone row; setText starts the blink at once.
    VMsgItem item;
    item.setText("x");
    EXPECT_TRUE(item.blinkTimer()->isActive());
    EXPECT_EQ(item.blinkTimer()->interval(), 100);
    // Three ticks: light, dark, light; after the third the timer stops and the row stays light.
    const QString styles[] = {VMsgItem::kLightStyle, VMsgItem::kDarkStyle, VMsgItem::kLightStyle};
    for (const QString& style : styles) {
        item.onTimer();
        EXPECT_EQ(item.label()->styleSheet(), style);
    }
    EXPECT_FALSE(item.blinkTimer()->isActive());
}

TEST_F(MsgViewTest, ReadingDuringTheBlinkRemovesTheRow)
{
    for (const char* details : {"一", "二", "三"})
        view().recvData(message("保证金", details));
    const QList<VMsgItem*> before = view().items();
    QPointer<VMsgItem> middle = before[1];
    // One tick in, so the read click comes while the blink is still running.
    middle->onTimer();
    middle->readButton()->click();
    EXPECT_FALSE(middle->blinkTimer()->isActive());
    EXPECT_FALSE(middle->readButton()->isEnabled());
    // Reading clears the blink style, not only the timer.
    EXPECT_TRUE(middle->label()->styleSheet().isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        // Flushes deleteLater requests; the QPointer turns null once the row is really deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return middle.isNull();
    }));
    // The other two rows keep their order after the middle one is removed.
    EXPECT_EQ(view().items(), QList<VMsgItem*>({before[0], before[2]}));
}

TEST_F(MsgViewTest, GrowingListScrollsToTheNewestRow)
{
    // Thirty rows do not fit in 120 pixels, so the vertical bar gets a range.
    view().resize(300, 120);
    view().show();
    for (int i = 0; i < 30; ++i)
        view().recvData(message("保证金", QString::number(i)));
    QScrollBar* bar = view().scrollArea()->verticalScrollBar();
    // Layout and scrolling happen through events, so the check polls until the bar sits at its
    // maximum.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
}

TEST_F(MsgViewTest, PolicyComesFromTheLocalSettings)
{
    VLocalDb& db = *g_pConfig->m_pLocalDb;
    ASSERT_TRUE(db.open());
    // Removes every stored RiskRemind value; the database is opened and closed around each access.
    db.execute("delete from cfgsystem where groupname='RiskRemind'", {});
    db.close();
    // A non-zero policy first, so a load that did nothing would be noticed.
    view().reminder().setPolicy(5);
    // Nothing stored: policy 0.
    view().loadSysData();
    EXPECT_EQ(view().reminder().policy(), 0);
    // An empty value: policy 0.
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.storeValue("RiskRemind", "Type", ""));
    db.close();
    view().reminder().setPolicy(5);
    view().loadSysData();
    EXPECT_EQ(view().reminder().policy(), 0);
    ASSERT_TRUE(db.open());
    // A stored number is taken as the policy as it is.
    ASSERT_TRUE(db.storeValue("RiskRemind", "Type", "4"));
    db.close();
    view().loadSysData();
    EXPECT_EQ(view().reminder().policy(), 4);
}

} // namespace

// Mail that keeps failing shows as a row of its own; the reminder is not raised.
TEST_F(MsgViewTest, MailThatKeepsFailingIsShownAsARow)
{
    // The mail list's singleton signal; its text becomes the whole row after the stamp, with no
    // item or parentheses.
    emit VSendEmailList::instance()->keepsFailing("风控消息邮件发送多次失败");
    const QStringList rows = texts();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^\d{8} \d\d:\d\d:\d\d->风控消息邮件发送多次失败$)").match(rows.front()).hasMatch())
        << rows.front().toStdString();
    // A failing mail adds a row but nothing is spoken.
    EXPECT_TRUE(spoken->isEmpty());
}
