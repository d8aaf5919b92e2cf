/*
 * Risk-message history panel. It hands its form, query, answers and printing to a VQryMoreFrame
 * configured by kSpec, and supplies build, which lays an answer out as one eight-column list
 * report. The panel's button slots find their buttons by object name once the frame has built
 * them, and the dispatcher's response object delivers risk-message answers to the frame through
 * doRescJsonData.
 */
#include "VQryMoreRiskMsg.h"

#include "RiskMetaTypes.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VQryMoreFrame.h"

#include <iterator>

namespace {

using VQryMoreReport::Column;
using VQryMoreReport::Kind;

// Positional Spec fields: date-time editors with a calendar popup, layout spacing 7, the DateTimes
// range check, sending through reqRiskMsgJsonData, build as the report maker, no settlement
// extras, and "riskMsg" as the PDF name prefix.
const VQryMoreFrame::Spec kSpec{
    "风控历史查询", "请选择一个时间段查询", "开始时间", false, true, true, VQryMoreFrame::Range::DateTimes,
    [](VBZRisk& risk, const QString& account, int& reqNo, const QString& json, QString& err) {
        return risk.reqRiskMsgJsonData(account, reqNo, json, err);
    },
    &VQryMoreRiskMsg::build, false, "riskMsg"};

// The order must match the eight header cells in build, because toHtml writes the header literal
// and the cells independently.
const Column kColumns[] = {
    {"MsgLevel", Kind::Level}, {"InvestorID"}, {"RiskItem"}, {"RiskDetail"}, {"InsertDT", Kind::Time},
    {"SendFlag", Kind::SendFlag}, {"RecvUser"}, {"Remarks"},
};

} // namespace

VQryMoreRiskMsg::VQryMoreRiskMsg(QWidget* parent) : VPanel(parent), m_pForm(new VQryMoreFrame(this, kSpec))
{
    // Runs after the frame's constructor has made the buttons children of this panel, so the
    // on_btn_..._clicked slots can be matched to them.
    QMetaObject::connectSlotsByName(this);
    init();
}

VQryMoreRiskMsg::~VQryMoreRiskMsg() = default;

void VQryMoreRiskMsg::init()
{
    // Registering the answer type under its name lets signals carrying it be queued across
    // threads.
    qRegisterMetaType<kuno::risk::ReqBZDataInfo>("kuno::risk::ReqBZDataInfo");
    VDispatcher* dispatcher = VDispatcher::instance();
    // Without a dispatcher or its response object, no answers reach this panel.
    if (VBZRiskRsp* rsp = dispatcher != nullptr ? dispatcher->bzRiskRsp() : nullptr)
        connect(rsp, &VBZRiskRsp::onBZRiskMsgJsonData, this, &VQryMoreRiskMsg::doRescJsonData);
}

void VQryMoreRiskMsg::addAccount(const QString& account) { m_pForm->addAccount(account); }
void VQryMoreRiskMsg::removeAccount(const QString& account) { m_pForm->removeAccount(account); }
void VQryMoreRiskMsg::setCompleter(QCompleter* completer) { m_pForm->setCompleter(completer); }
void VQryMoreRiskMsg::on_btn_ok_clicked() { m_pForm->query(); }
void VQryMoreRiskMsg::on_btn_print_clicked() { m_pForm->print(); }
void VQryMoreRiskMsg::on_btn_pdf_clicked() { m_pForm->pdf(); }
void VQryMoreRiskMsg::doRescJsonData(const kuno::risk::ReqBZDataInfo& reply) { m_pForm->reply(reply); }

QString VQryMoreRiskMsg::report(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now)
{
    return VQryMoreReport::toHtml(build(answer, header, now));
}

// The time is unused: a list report has no footer.
VQryMoreReport::Document VQryMoreRiskMsg::build(const QVariant& answer, const VQryMoreHeader& header, const QDateTime&)
{
    return VQryMoreReport::listReport(
        "风控记录", header, answer,
        "<th>风险等级</th><th>交易账号</th><th>风控条目</th><th>详细信息</th><th>事件时间</th><th>发送标志</th>"
        "<th>接收者</th><th>备注信息</th>",
        kColumns, int(std::size(kColumns)));
}
