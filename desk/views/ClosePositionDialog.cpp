/*
 * A dialog for closing one position. It shows the instrument, the direction and today's and
 * yesterday's volumes, with a spin box for each volume capped at that volume. Each close button
 * builds an order priced from the instrument's latest depth market data and fills its ids into
 * fixed-size fields. It then sends the order through the dispatcher's risk object and accepts the
 * dialog only when sending returns 0. The click slots are bound by object name through
 * connectSlotsByName, so the names set in setupUi must match the on_..._clicked methods.
 */
#include "ClosePositionDialog.h"

#include "FieldCopy.h"
#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "TradingFormulas.h"
#include "VBZData.h"
#include "VBZRisk.h"
#include "VDispatcher.h"
#include "VRequst.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using kuno::risk::InputOrder;

namespace {
const int kBoxMilliseconds = 5000;

void logInfo(const QString& text, const char* function, int line)
{
    MLogMgr::instance()->outInfo(text, "closepositiondialog", function, line);
}

QBoxLayout* addColumn(QBoxLayout* row, const char* name)
{
    auto* column = new QVBoxLayout;
    column->setObjectName(name);
    row->addLayout(column);
    return column;
}

// A row of a caption and a value label; returns the value label.
QLabel* addPair(QWidget* parent, QBoxLayout* column, const char* rowName, const char* captionName,
                const char* caption, const char* valueName, const char* value)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(rowName);
    column->addLayout(row);
    // The lambda captures the row and parent by reference; every label is parented to the dialog
    // and added to this row.
    auto label = [&](const char* name, const char* text) {
        auto* made = new QLabel(QString::fromUtf8(text), parent);
        made->setObjectName(name);
        row->addWidget(made);
        return made;
    };
    label(captionName, caption);
    return label(valueName, value);
}
} // namespace

ClosePositionDialog::ClosePositionDialog(int closableVolume, int todayVolume, int yesterdayVolume,
                                         const QString& instrument, const QString& direction,
                                         const QString& account, const QString& broker, QWidget* parent)
    : MDialog(parent),
      m_sBroker(broker),
      m_sAccount(account),
      m_iClosableVolume(closableVolume),
      m_iTodayVolume(todayVolume),
      m_iYesterdayVolume(yesterdayVolume),
      m_sInstrument(instrument),
      m_sDirection(direction)
{
    // setupUi must run first: fillForm writes into the labels and spin boxes it creates.
    setupUi();
    fillForm();
    setMaxVisible(false);
    setMinVisible(false);
}

ClosePositionDialog::~ClosePositionDialog() = default;

void ClosePositionDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName("ClosePositionDialog");
    resize(404, 260);
    auto* verticalLayout_3 = new QVBoxLayout(this);
    verticalLayout_3->setObjectName("verticalLayout_3");
    auto* horizontalLayout_5 = new QHBoxLayout;
    horizontalLayout_5->setObjectName("horizontalLayout_5");
    verticalLayout_3->addLayout(horizontalLayout_5);
    QBoxLayout* left = addColumn(horizontalLayout_5, "verticalLayout");
    lb_instrument = addPair(this, left, "horizontalLayout_2", "label", "合约：", "lb_instrument", "NULL");
    lb_valueYd = addPair(this, left, "horizontalLayout", "label_5", "昨日持仓：", "lb_valueYd", "0");
    QBoxLayout* right = addColumn(horizontalLayout_5, "verticalLayout_2");
    lb_direc = addPair(this, right, "horizontalLayout_3", "label_2", "方向：", "lb_direc", "NULL");
    lb_valueTd = addPair(this, right, "horizontalLayout_4", "label_6", "今日持仓：", "lb_valueTd", "0");

    auto* horizontalLayout_6 = new QHBoxLayout;
    horizontalLayout_6->setObjectName("horizontalLayout_6");
    verticalLayout_3->addLayout(horizontalLayout_6);
    horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* gridLayout = new QGridLayout;
    gridLayout->setObjectName("gridLayout");
    horizontalLayout_6->addLayout(gridLayout);
    // The generic lambda returns the widget with the type it was given, so the QSpinBox and
    // QPushButton members need no cast.
    auto addCell = [this, gridLayout](auto* widget, const char* name, int row, int column) {
        widget->setObjectName(name);
        gridLayout->addWidget(widget, row, column);
        return widget;
    };
    sp_valueYd = addCell(new QSpinBox(this), "sp_valueYd", 0, 0);
    btn_closeYd = addCell(new QPushButton("平昨", this), "btn_closeYd", 0, 1);
    sp_valueTd = addCell(new QSpinBox(this), "sp_valueTd", 1, 0);
    btn_closeTd = addCell(new QPushButton("平今", this), "btn_closeTd", 1, 1);
    horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    btn_closeAll = new QPushButton("全平", this);
    btn_closeAll->setObjectName("btn_closeAll");
    verticalLayout_3->addWidget(btn_closeAll);

    setWindowTitle("平仓");
    // This binds each button to the slot named on_<objectName>_clicked. Renaming a button or slot
    // silently leaves that button unconnected.
    QMetaObject::connectSlotsByName(this);
}

void ClosePositionDialog::fillForm()
{
    lb_instrument->setText(m_sInstrument);
    lb_valueTd->setText(QString::number(m_iTodayVolume));
    lb_valueYd->setText(QString::number(m_iYesterdayVolume));
    // The maximum is set before the value because QSpinBox clamps values to its range. With the
    // default maximum of 99, setting 150 first would show 99.
    sp_valueTd->setMaximum(m_iTodayVolume);
    sp_valueTd->setValue(m_iTodayVolume);
    sp_valueYd->setMaximum(m_iYesterdayVolume);
    sp_valueYd->setValue(m_iYesterdayVolume);
    // Maps the direction codes to the label text; any other code shows the unknown text.
    const char* words = m_sDirection == "1" ? "净" : m_sDirection == "2" ? "多头" : m_sDirection == "3" ? "空头" : "未知";
    lb_direc->setText(QString::fromUtf8(words));
}

double ClosePositionDialog::closePrice() const
{
    // The tick stays zero-filled when g_pBZData is null, and that zeroed tick still reaches the
    // price function.
    CThostFtdcDepthMarketDataField tick{};
    if (!g_pBZData.isNull())
        g_pBZData->getDepthMarketData(m_sInstrument, tick);
    return m_sDirection == "2" ? closeSellPrice(tick) : closeBuyPrice(tick);
}

bool ClosePositionDialog::copyIds(InputOrder& order) const
{
    using kuno::risk::FieldUse;
    // && stops at the first id that fails to fit, so later fields are not attempted.
    return copyToField(order.BrokerID, m_sBroker, FieldUse::Identifier, "BrokerID")
           && copyToField(order.InvestorID, m_sAccount, FieldUse::Identifier, "InvestorID")
           && copyToField(order.InstrumentID, m_sInstrument, FieldUse::Identifier, "InstrumentID")
           && copyToField(order.UserID, m_sAccount, FieldUse::Identifier, "UserID");
}

bool ClosePositionDialog::buildOrder(char offsetFlag, int volume, double price, InputOrder& order) const
{
    // The order is cleared before filling and again on failure, so a caller never sees an order
    // with partial ids.
    order = InputOrder{};
    if (!copyIds(order)) {
        order = InputOrder{};
        return false;
    }
    const QByteArray ref = VRequst::instance()->nextIdString();
    // qstrncpy stops at the field size and always ends the copy with a terminator.
    qstrncpy(order.OrderRef, ref.constData(), sizeof(order.OrderRef));
    order.OrderPriceType = '2';
    // Uses the same direction test as closePrice, so the side chosen here matches the price used.
    order.Direction = m_sDirection == "2" ? '1' : '0';
    order.CombOffsetFlag[0] = offsetFlag;
    order.CombHedgeFlag[0] = '1';
    order.LimitPrice = price;
    order.VolumeTotalOriginal = volume;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
    order.MinVolume = 0;
    order.ContingentCondition = '1';
    order.StopPrice = 0;
    order.ForceCloseReason = '0';
    order.IsAutoSuspend = 0;
    return true;
}

// Returns -1 when no dispatcher or risk object exists; otherwise it returns reqInputOrder's
// result. Callers count only 0 as success.
int ClosePositionDialog::sendOrder(const InputOrder& order, QString& err)
{
    VDispatcher* dispatcher = VDispatcher::instance();
    if (dispatcher == nullptr || dispatcher->bzRisk() == nullptr)
        return -1;
    return dispatcher->bzRisk()->reqInputOrder(order, err);
}

bool ClosePositionDialog::priceOrRefuse(double& price)
{
    // Without a tick the price would be 0 or meaningless: nothing goes out.
    price = closePrice();
    // A NaN fails the > 0 test, and isfinite excludes infinity.
    if (price > 0 && std::isfinite(price))
        return true;
    const QString text = QString("无法获取合约%1的行情价格,不能平仓").arg(m_sInstrument);
    logInfo(text, Q_FUNC_INFO, __LINE__);
    MMsgDlg::error(text, false, kBoxMilliseconds);
    return false;
}

// The checks run in this order: volume, price, then ids, each with its own error box. The dialog
// is accepted only when sending returns 0; otherwise it stays open, and the send error text is not
// shown.
void ClosePositionDialog::closeOne(QSpinBox* volumeBox, char offsetFlag, const char* volumeError, const char* what)
{
    const int volume = volumeBox->value();
    if (volume <= 0) {
        MMsgDlg::error(QString::fromUtf8(volumeError), false, kBoxMilliseconds);
        return;
    }
    double price = 0;
    if (!priceOrRefuse(price))
        return;
    InputOrder order;
    if (!buildOrder(offsetFlag, volume, price, order)) {
        MMsgDlg::error("账号或合约代码过长,不能平仓", false, kBoxMilliseconds);
        return;
    }
    // what carries %1, which is filled with the side text picked by the direction code.
    const QString side = QString::fromUtf8(what).arg(m_sDirection == "2" ? "多" : "空");
    logInfo(QString("合约:%1 %2:%3 %4 %5手")
                .arg(m_sInstrument, "市价", QString::number(price, 'g', 6), side)
                .arg(volume),
            Q_FUNC_INFO, __LINE__);
    QString err;
    if (sendOrder(order, err) == 0)
        accept();
}

// The silent form used by close-all. A zero volume returns 0, counting as nothing to send; a bad
// price or ids returns -1; otherwise it returns the send result. It shows no boxes.
int ClosePositionDialog::closePart(QSpinBox* volumeBox, char offsetFlag)
{
    const int volume = volumeBox->value();
    if (volume <= 0)
        return 0;
    const double price = closePrice();
    InputOrder order;
    if (!(price > 0 && std::isfinite(price)) || !buildOrder(offsetFlag, volume, price, order))
        return -1;
    QString err;
    return sendOrder(order, err);
}

void ClosePositionDialog::on_btn_closeYd_clicked()
{
    // Yesterday's spin box goes with offset flag '4'; the last argument is the log text whose %1
    // takes the side.
    closeOne(sp_valueYd, '4', "强平<平昨仓数量有误>", "平昨日%1");
}

void ClosePositionDialog::on_btn_closeTd_clicked()
{
    // Today's spin box goes with offset flag '3', the same flag close-all uses for today's part.
    closeOne(sp_valueTd, '3', "强平<平今仓数量有误>", "平今日%1");
}

void ClosePositionDialog::on_btn_closeAll_clicked()
{
    // One error box for both parts when the instrument has no price or an
    // id does not fit its field.
    if (sp_valueTd->value() > 0 || sp_valueYd->value() > 0) {
        double price = 0;
        if (!priceOrRefuse(price))
            return;
        // This probe only checks that the ids fit; buildOrder refills a fresh order for each part.
        InputOrder probe{};
        if (!copyIds(probe)) {
            MMsgDlg::error("账号或合约代码过长,不能平仓", false, kBoxMilliseconds);
            return;
        }
    }
    // Today's part goes first. Yesterday's is still sent when today's fails, so one part can go
    // out alone.
    const int today = closePart(sp_valueTd, '3');
    if (today != 0)
        logInfo("平今失败", Q_FUNC_INFO, __LINE__);
    const int yesterday = closePart(sp_valueYd, '4');
    if (yesterday != 0) {
        logInfo("平昨失败", Q_FUNC_INFO, __LINE__);
        return;
    }
    // The dialog is accepted only when both parts return 0. With both spin boxes at 0 that holds,
    // so it closes with nothing sent.
    if (today == 0)
        accept();
}
