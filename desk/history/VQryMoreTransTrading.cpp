/*
 * A query panel for one account's fund transfers over a date-time range, built the same way as the
 * trade-record panel: VQryMoreFrame runs the form, request and display, and this class gives it a
 * spec and a report builder. Requests go out through VBZRisk's transfer call, replies come back on
 * VBZRiskRsp's transfer signal and are passed to the frame, and the frame calls build to turn a
 * parsed answer into a one-row-per-transfer report.
 */
#include "VQryMoreTransTrading.h"

#include "RiskMetaTypes.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VQryMoreFrame.h"

namespace {

// Unlike the trade-record panel, the range here is of dates with times, and the frame files the
// query under its own key.
const VQryMoreFrame::Spec kSpec{
    "转账记录查询", "请选择一个时间段查询", "开始时间", false, false, false, VQryMoreFrame::Range::DateTimes,
    [](VBZRisk& risk, const QString& account, int& reqNo, const QString& json, QString& err) {
        // Forwards the frame's request unchanged; reqNo and err come back through the references.
        return risk.reqTransTradingJsonData(account, reqNo, json, err);
    },
    &VQryMoreTransTrading::build, false, "transTradingAccount"};

} // namespace

VQryMoreTransTrading::VQryMoreTransTrading(QWidget* parent) : VPanel(parent), m_pForm(new VQryMoreFrame(this, kSpec))
{
    // Runs after m_pForm exists so the by-name wiring can find the frame's children.
    QMetaObject::connectSlotsByName(this);
    init();
}

VQryMoreTransTrading::~VQryMoreTransTrading() = default;

void VQryMoreTransTrading::init()
{
    // Registration lets the reply struct travel through the queued signal connected below.
    qRegisterMetaType<kuno::risk::ReqBZDataInfo>("kuno::risk::ReqBZDataInfo");
    VDispatcher* dispatcher = VDispatcher::instance();
    // Skips the connection when there is no dispatcher or response object, so such a panel
    // receives no replies.
    if (VBZRiskRsp* rsp = dispatcher != nullptr ? dispatcher->bzRiskRsp() : nullptr)
        connect(rsp, &VBZRiskRsp::onBZTransTradingJsonData, this, &VQryMoreTransTrading::doRescJsonData);
}

void VQryMoreTransTrading::addAccount(const QString& account) { m_pForm->addAccount(account); }
void VQryMoreTransTrading::removeAccount(const QString& account) { m_pForm->removeAccount(account); }
void VQryMoreTransTrading::setCompleter(QCompleter* completer) { m_pForm->setCompleter(completer); }
void VQryMoreTransTrading::on_btn_ok_clicked() { m_pForm->query(); }
void VQryMoreTransTrading::on_btn_print_clicked() { m_pForm->print(); }
void VQryMoreTransTrading::on_btn_pdf_clicked() { m_pForm->pdf(); }
void VQryMoreTransTrading::doRescJsonData(const kuno::risk::ReqBZDataInfo& reply) { m_pForm->reply(reply); }

QString VQryMoreTransTrading::report(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now)
{
    return VQryMoreReport::toHtml(build(answer, header, now));
}

// Header and columns come from VQryMoreReport rather than from this file; the time argument is
// unused.
VQryMoreReport::Document VQryMoreTransTrading::build(const QVariant& answer, const VQryMoreHeader& header, const QDateTime&)
{
    return VQryMoreReport::listReport(
        "转账记录", header, answer, VQryMoreReport::kTransferHeader, VQryMoreReport::kTransferColumns,
        VQryMoreReport::kTransferColumnCount);
}
