/*
 * Runs ClosePositionDialog with its send step replaced, so no order leaves the process. Each case
 * builds the dialog for rb2605, whose tick SetUp places in the cache. Each case clicks a button
 * and checks what was recorded: the orders, which are compared with closeOrder, the log lines
 * caught by LogTail, the message boxes caught by ModalBoxes, and whether the dialog closed. The
 * cases cover the form, one order per button, failure codes, zero volumes, closing all, a missing
 * price and ids too long for their fields.
 */
#include "CloseOrders.h"
#include "ClosePositionDialog.h"
#include "LogTail.h"
#include "ModalBoxes.h"
#include "TradingFormulas.h"
#include "VBZData.h"
#include "VRequst.h"
#include "ViewsFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <cstring>
#include <deque>

using kuno::risk::InputOrder;

namespace {

// The dialog with the request facade replaced: keeps the orders and answers
// with the codes given, 0 when none is left.
class RecordingDialog final : public ClosePositionDialog
{
public:
    using ClosePositionDialog::ClosePositionDialog;
    // Every order the dialog tried to send goes here in order, including orders that are answered
    // with a failure code.
    std::vector<InputOrder> sent;
    // Codes are used front first, one per order sent; once the queue is empty every send gets 0,
    // which the dialog treats as success.
    std::deque<int> answers;

protected:
    // The out-text parameter is left untouched, so the dialog never receives an error message from
    // this send step.
    int sendOrder(const InputOrder& order, QString&) override
    {
        sent.push_back(order);
        if (answers.empty())
            return 0;
        const int code = answers.front();
        answers.pop_front();
        return code;
    }
};

// The whole record is compared, so a field the test never names but that is set differently still
// fails the case.
bool sameBytes(const InputOrder& a, const InputOrder& b)
{
    return std::memcmp(&a, &b, sizeof(InputOrder)) == 0;
}

class ClosePositionDialogTest : public ViewsFixture
{
protected:
    // The tick is stored in the cache the dialog reads prices from, and it is also kept in m_tick
    // so expected prices can be worked out with closeSellPrice and closeBuyPrice.
    void SetUp() override
    {
        ViewsFixture::SetUp();
        CThostFtdcDepthMarketDataField tick{};
        std::strcpy(tick.InstrumentID, "rb2605");
        tick.LastPrice = 5000;
        tick.LowerLimitPrice = 4000;
        tick.UpperLimitPrice = 6000;
        tick.BidPrice1 = 4999;
        tick.AskPrice1 = 5001;
        g_pBZData->setDepthMarketData(tick);
        m_tick = tick;
    }

    CThostFtdcDepthMarketDataField m_tick;
};

TEST_F(ClosePositionDialogTest, FormShowsThePositionAndPresetsTheVolumes)
{
    const struct
    {
        const char* direction;
        const char* words;
    } directions[] = {{"1", "净"}, {"2", "多头"}, {"3", "空头"}, {"0", "未知"}, {"", "未知"}};
    for (const auto& d : directions) {
        // The second and third arguments become the today and yesterday labels, as the checks on 4
        // and 5 further down show; the direction code alone picks the direction words.
        RecordingDialog dialog(9, 4, 5, "rb2605", d.direction, "8001", "", nullptr);
        EXPECT_EQ(dialog.lb_direc->text(), d.words) << d.direction;
    }
    RecordingDialog dialog(9, 4, 5, "rb2605", "2", "8001", "", nullptr);
    EXPECT_EQ(dialog.objectName(), "ClosePositionDialog");
    EXPECT_EQ(dialog.windowTitle(), "平仓");
    EXPECT_EQ(dialog.lb_instrument->text(), "rb2605");
    EXPECT_EQ(dialog.lb_valueTd->text(), "4");
    EXPECT_EQ(dialog.lb_valueYd->text(), "5");
    EXPECT_EQ(dialog.sp_valueTd->value(), 4);
    EXPECT_EQ(dialog.sp_valueYd->value(), 5);
    // The spin boxes clamp their values: 99 falls back to today's 4 and -3 rises to 0.
    dialog.sp_valueTd->setValue(99);
    dialog.sp_valueYd->setValue(-3);
    EXPECT_EQ(dialog.sp_valueTd->value(), 4) << "never above the volume shown";
    EXPECT_EQ(dialog.sp_valueYd->value(), 0);
    EXPECT_EQ(dialog.btn_closeYd->text(), "平昨");
    EXPECT_EQ(dialog.btn_closeTd->text(), "平今");
    EXPECT_EQ(dialog.btn_closeAll->text(), "全平");
}

TEST_F(ClosePositionDialogTest, EachButtonSendsOneLimitOrderFieldByField)
{
    // Long positions are closed by selling ('1') and short or net positions by buying ('0'); the
    // logged price is the tick's lower limit, 4000, for a sell and its upper limit, 6000, for a
    // buy; the offset is '4' for yesterday's part and '3' for today's.
    const struct
    {
        const char* name;
        const char* direction;
        QPushButton* ClosePositionDialog::*button;
        int volume;  // set into that button's spin box
        char orderDirection;
        char offset;
        double price;
        const char* logged;
    } cases[] = {
        {"long, yesterday", "2", &ClosePositionDialog::btn_closeYd, 3, '1', '4', closeSellPrice(m_tick),
         "合约:rb2605 市价:4000 平昨日多 3手"},
        {"long, today", "2", &ClosePositionDialog::btn_closeTd, 2, '1', '3', closeSellPrice(m_tick),
         "合约:rb2605 市价:4000 平今日多 2手"},
        {"short, today", "3", &ClosePositionDialog::btn_closeTd, 4, '0', '3', closeBuyPrice(m_tick),
         "合约:rb2605 市价:6000 平今日空 4手"},
        {"net, yesterday", "1", &ClosePositionDialog::btn_closeYd, 1, '0', '4', closeBuyPrice(m_tick),
         "合约:rb2605 市价:6000 平昨日空 1手"},
    };
    for (const auto& c : cases) {
        RecordingDialog dialog(9, 4, 5, "rb2605", c.direction, "8001", "", nullptr);
        // The volume goes into the spin box that belongs to the clicked button, and the expected
        // order is built with that volume.
        QPushButton* button = dialog.*c.button;
        (button == dialog.btn_closeYd ? dialog.sp_valueYd : dialog.sp_valueTd)->setValue(c.volume);
        // The id is read before the click, so the expected ref holds only if the dialog draws
        // exactly one new id from the facade for the order.
        const int nextRef = VRequst::instance()->nextId() + 1;
        LogTail log;
        ModalBoxes boxes;
        // The dialog is shown before the click, so isVisible going false afterwards means the
        // dialog closed itself.
        dialog.show();
        button->click();
        ASSERT_EQ(dialog.sent.size(), 1u) << c.name;

        const InputOrder expected =
            closeOrder("8001", "rb2605", nextRef, c.orderDirection, c.offset, c.price, c.volume);
        // The sent OrderRef is printed so that a ref mismatch can be told apart from a mismatch in
        // another field.
        EXPECT_TRUE(sameBytes(dialog.sent[0], expected)) << c.name << " ref " << dialog.sent[0].OrderRef;
        EXPECT_EQ(log.texts("INFO "), QStringList{c.logged}) << c.name;
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
        EXPECT_FALSE(dialog.isVisible()) << c.name;
        // A successful order shows no box at all.
        EXPECT_TRUE(boxes.boxes.isEmpty()) << c.name;
    }
}

TEST_F(ClosePositionDialogTest, AFailedOrderLeavesTheDialogOpen)
{
    RecordingDialog dialog(9, 4, 5, "rb2605", "2", "8001", "", nullptr);
    // The codes -1 and 1025 are both non-zero, so each counts as a failure: both orders are still
    // sent and the dialog stays open.
    dialog.answers = {-1, 1025};
    dialog.show();
    dialog.btn_closeTd->click();
    dialog.btn_closeYd->click();
    EXPECT_EQ(dialog.sent.size(), 2u);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ClosePositionDialogTest, ZeroVolumes)
{
    // One button alone: an error box and nothing sent.
    const struct
    {
        QPushButton* ClosePositionDialog::*button;
        const char* text;
    } alone[] = {
        {&ClosePositionDialog::btn_closeYd, "强平<平昨仓数量有误>"},
        {&ClosePositionDialog::btn_closeTd, "强平<平今仓数量有误>"},
    };
    for (const auto& a : alone) {
        // With every volume at 0, a single button refuses with its own text and sends nothing.
        RecordingDialog dialog(0, 0, 0, "rb2605", "2", "8001", "", nullptr);
        ModalBoxes boxes;
        (dialog.*a.button)->click();
        EXPECT_TRUE(dialog.sent.empty()) << a.text;
        ASSERT_EQ(boxes.boxes.size(), 1) << a.text;
        EXPECT_EQ(boxes.boxes[0].text, a.text);
        // An autoClose of 0 means the box stays until the user closes it.
        EXPECT_EQ(boxes.boxes[0].autoClose, 0) << "waits for the user";
    }

    // "全平" sends only the parts with a volume, silently.
    RecordingDialog dialog(4, 4, 0, "rb2605", "2", "8001", "", nullptr);
    // Today's part is 4 and yesterday's is 0, so closing all sends only the '3' order for 4 lots
    // and shows no box.
    ModalBoxes boxes;
    dialog.show();
    dialog.btn_closeAll->click();
    ASSERT_EQ(dialog.sent.size(), 1u);
    EXPECT_EQ(dialog.sent[0].CombOffsetFlag[0], '3');
    EXPECT_EQ(dialog.sent[0].VolumeTotalOriginal, 4);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.boxes.isEmpty());

    RecordingDialog nothing(0, 0, 0, "rb2605", "2", "8001", "", nullptr);
    nothing.show();
    nothing.btn_closeAll->click();
    EXPECT_TRUE(nothing.sent.empty());
    // When both parts are 0 nothing is sent, yet the dialog is accepted.
    EXPECT_EQ(nothing.result(), QDialog::Accepted) << "nothing to close counts as closed";
}

TEST_F(ClosePositionDialogTest, CloseAllOutcomes)
{
    // Answers are used in send order, today's part first; both parts are always sent even when the
    // first fails, each failed part logs one line, and the dialog closes only when both parts
    // return 0.
    const struct
    {
        int today;
        int yesterday;
        QStringList logged;
        bool closes;
    } cases[] = {
        {0, 0, {}, true},
        {-1, 0, {"平今失败"}, false},
        {0, 1025, {"平昨失败"}, false},
        {-1, 1025, {"平今失败", "平昨失败"}, false},
    };
    for (const auto& c : cases) {
        // A short position ("3") is closed by buying, so the yesterday order is expected with
        // direction '0' at closeBuyPrice.
        RecordingDialog dialog(9, 4, 5, "rb2605", "3", "8001", "", nullptr);
        dialog.answers = {c.today, c.yesterday};
        LogTail log;
        dialog.show();
        dialog.btn_closeAll->click();
        ASSERT_EQ(dialog.sent.size(), 2u);
        EXPECT_EQ(dialog.sent[0].CombOffsetFlag[0], '3') << "today's part first";
        EXPECT_EQ(dialog.sent[0].VolumeTotalOriginal, 4);
        EXPECT_EQ(dialog.sent[1].CombOffsetFlag[0], '4');
        EXPECT_EQ(dialog.sent[1].VolumeTotalOriginal, 5);
        EXPECT_EQ(dialog.sent[1].Direction, '0');
        EXPECT_EQ(dialog.sent[1].LimitPrice, closeBuyPrice(m_tick));
        EXPECT_EQ(log.texts("INFO "), c.logged) << c.today << "/" << c.yesterday;
        EXPECT_EQ(!dialog.isVisible(), c.closes) << c.today << "/" << c.yesterday;
    }
}

TEST_F(ClosePositionDialogTest, WithoutAPriceNothingIsSent)
{
    // A known instrument whose cached tick has no limits and no quotes: 100
    // price ticks off nothing is no price either.
    CThostFtdcInstrumentField known{};
    std::strcpy(known.InstrumentID, "zz2701");
    known.PriceTick = 0.2;
    known.VolumeMultiple = 10;
    g_pBZData->setInstrument(known);
    CThostFtdcDepthMarketDataField empty{};
    std::strcpy(empty.InstrumentID, "zz2701");
    g_pBZData->setDepthMarketData(empty);

    // zz2612 has no instrument and no tick in the cache, and zz2701 has an empty tick; every
    // button and both directions give the same refusal, shown both in a box and in the log, while
    // the dialog stays open.
    for (const char* instrument : {"zz2612", "zz2701"}) {
        const QString refusal = QString("无法获取合约%1的行情价格,不能平仓").arg(instrument);
        for (QPushButton* ClosePositionDialog::*button :
             {&ClosePositionDialog::btn_closeYd, &ClosePositionDialog::btn_closeTd,
              &ClosePositionDialog::btn_closeAll}) {
            for (const char* direction : {"2", "3"}) {
                RecordingDialog dialog(9, 4, 5, instrument, direction, "8001", "", nullptr);
                LogTail log;
                ModalBoxes boxes;
                dialog.show();
                (dialog.*button)->click();
                EXPECT_TRUE(dialog.sent.empty()) << instrument << " " << direction;
                ASSERT_EQ(boxes.boxes.size(), 1) << instrument << " " << direction;
                EXPECT_EQ(boxes.boxes[0].text, refusal);
                EXPECT_EQ(log.texts("INFO "), QStringList{refusal});
                EXPECT_TRUE(dialog.isVisible());
            }
        }
    }
}

// Together with the case that fits below, this places the account's limit between 12 and 13
// characters and the broker's limit between 10 and 11; each button refuses an id that is too long,
// before anything is sent.
TEST_F(ClosePositionDialogTest, AnIdThatDoesNotFitItsFieldSendsNothing)
{
    const struct
    {
        const char* name;
        QString instrument;
        QString account;
        QString broker;
    } cases[] = {
        {"account", "rb2605", QString(13, '8'), ""},
        {"broker", "rb2605", "8001", QString(11, 'b')},
    };
    for (const auto& c : cases) {
        for (QPushButton* ClosePositionDialog::*button :
             {&ClosePositionDialog::btn_closeYd, &ClosePositionDialog::btn_closeTd,
              &ClosePositionDialog::btn_closeAll}) {
            RecordingDialog dialog(9, 4, 5, c.instrument, "2", c.account, c.broker, nullptr);
            ModalBoxes boxes;
            dialog.show();
            (dialog.*button)->click();
            // Names the failing case by field and button text for the failure messages.
            const QString what = QString("%1 by %2").arg(c.name, (dialog.*button)->text());
            EXPECT_TRUE(dialog.sent.empty()) << qPrintable(what);
            ASSERT_EQ(boxes.boxes.size(), 1) << qPrintable(what);
            EXPECT_EQ(boxes.boxes[0].text, "账号或合约代码过长,不能平仓") << qPrintable(what);
            EXPECT_TRUE(dialog.isVisible()) << qPrintable(what);
        }
    }
    RecordingDialog fits(9, 4, 5, "rb2605", "2", QString(12, '8'), QString(10, 'b'), nullptr);
    fits.btn_closeTd->click();
    ASSERT_EQ(fits.sent.size(), 1u);
    // The broker given to the dialog reaches the order's BrokerID.
    EXPECT_STREQ(fits.sent[0].BrokerID, "bbbbbbbbbb");
}

} // namespace
