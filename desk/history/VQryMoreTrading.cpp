/*
 * A query panel for one account's trade records over a date range: the shared VQryMoreFrame holds
 * the form, sends the request and shows the answer, and this class only supplies the frame's spec
 * and a report builder. The spec's lambda sends the request through VBZRisk, the reply arrives on
 * VBZRiskRsp's trade-record signal and goes back to the frame, and the frame turns the parsed
 * answer into a report by calling build. The button slots forward to the frame and are wired by
 * name when the panel is built.
 */
#include "VQryMoreTrading.h"

#include "RiskMetaTypes.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VQryMoreFrame.h"

#include <iterator>

namespace {

using VQryMoreReport::Column;
using VQryMoreReport::Kind;

// Frame settings for this panel: titles, a date-only range, the request function, the report
// builder and the key the frame files this query under.
const VQryMoreFrame::Spec kSpec{
    "成交记录查询", "请选择一个时间段查询", "开始时间", true, false, false, VQryMoreFrame::Range::Dates,
    [](VBZRisk& risk, const QString& account, int& reqNo, const QString& json, QString& err) {
        // reqNo and err are out-parameters filled by the request; its return value goes back to
        // the frame unchanged.
        return risk.reqTradRecordJsonData(account, reqNo, json, err);
    },
    &VQryMoreTrading::build, false, "tradRecord"};

// The table's columns in order; build takes their count from std::size, so adding an entry needs
// no other change.
const Column kColumns[] = {
    {"BrokerID"},
    {"InvestorID"},
    {"InstrumentID"},
    {"TradingDay"},
    {"TradeDate"},
    {"TradeTime"},
    {"Direction", Kind::Coded, &VQryMoreReport::kTradeDirection},
    {"OffsetFlag", Kind::Coded, &VQryMoreReport::kOffsetFlag},
    {"Price", Kind::Price},
    // Unlike the settlement's trades, the volume takes the decimals too.
    {"Volume", Kind::Price},
    {"Commission", Kind::Price},
    {"CloseProfit", Kind::Price},
};

} // namespace

VQryMoreTrading::VQryMoreTrading(QWidget* parent) : VPanel(parent), m_pForm(new VQryMoreFrame(this, kSpec))
{
    // connectSlotsByName only finds children that already exist, so it has to run after m_pForm is
    // built.
    QMetaObject::connectSlotsByName(this);
    init();
}

VQryMoreTrading::~VQryMoreTrading() = default;

void VQryMoreTrading::init()
{
    // The reply struct crosses a queued signal, which needs its type registered with Qt's
    // meta-type system.
    qRegisterMetaType<kuno::risk::ReqBZDataInfo>("kuno::risk::ReqBZDataInfo");
    VDispatcher* dispatcher = VDispatcher::instance();
    // Without a dispatcher or response object no signal is connected and replies never reach the
    // frame.
    if (VBZRiskRsp* rsp = dispatcher != nullptr ? dispatcher->bzRiskRsp() : nullptr)
        connect(rsp, &VBZRiskRsp::onBZTradRecordJsonData, this, &VQryMoreTrading::doRescJsonData);
}

void VQryMoreTrading::addAccount(const QString& account) { m_pForm->addAccount(account); }
void VQryMoreTrading::removeAccount(const QString& account) { m_pForm->removeAccount(account); }
void VQryMoreTrading::setCompleter(QCompleter* completer) { m_pForm->setCompleter(completer); }
void VQryMoreTrading::on_btn_ok_clicked() { m_pForm->query(); }
void VQryMoreTrading::on_btn_print_clicked() { m_pForm->print(); }
void VQryMoreTrading::on_btn_pdf_clicked() { m_pForm->pdf(); }
void VQryMoreTrading::doRescJsonData(const kuno::risk::ReqBZDataInfo& reply) { m_pForm->reply(reply); }

QString VQryMoreTrading::report(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now)
{
    return VQryMoreReport::toHtml(build(answer, header, now));
}

// The time argument is unused: this list report has no part that depends on when it is made.
VQryMoreReport::Document VQryMoreTrading::build(const QVariant& answer, const VQryMoreHeader& header, const QDateTime&)
{
    return VQryMoreReport::listReport(
        "成交记录", header, answer, VQryMoreReport::kTradeHeader, kColumns, int(std::size(kColumns)));
}
