/*
 * Settlement panel: queries one trading day through reqJsonData and turns the answer, an object of
 * named arrays, into a sequence of sections. Each section is a heading, a rule, a table and a line
 * with the row count. The trade array is read three times: all trades, then the opening ones, then
 * the rest. Its non-object elements are counted as skipped only on the first pass. The report ends
 * with the time it was made and, when any rows were skipped, the skipped-count line.
 */
#include "VQryMoreSettement.h"

#include "RiskMetaTypes.h"
#include "VBZRisk.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VQryMoreFrame.h"

#include <iterator>

namespace {

using VQryMoreReport::Code;
using VQryMoreReport::CodeTable;
using VQryMoreReport::Column;
using VQryMoreReport::Document;
using VQryMoreReport::Kind;

// Date-only editors and the TradingDay range; settlement turns on the text button and the
// account-and-day file names, so no PDF prefix is given.
const VQryMoreFrame::Spec kSpec{
    "查询更多结算数据", "请选择一个交易日查询", "交易日", true, true, true, VQryMoreFrame::Range::TradingDay,
    [](VBZRisk& risk, const QString& account, int& reqNo, const QString& json, QString& err) {
        return risk.reqJsonData(account, reqNo, json, err);
    },
    &VQryMoreSettement::build, true, nullptr};

// Same codes as kTradeDirection, but with a non-empty fallback for unknown codes.
constexpr Code kDetailDirectionCodes[] = {{"0", "买"}, {"1", "&nbsp;&nbsp;&nbsp;卖"}};
constexpr Code kHedgeFlagCodes[] = {{"1", "投机"}, {"2", "套利"}, {"3", "套保"}};
constexpr Code kPosiDirectionCodes[] = {{"1", "&nbsp;&nbsp;净"}, {"2", "多头"}, {"3", "&nbsp;&nbsp;&nbsp;空头"}};
constexpr Code kPositionDateCodes[] = {{"1", "今日持仓"}, {"2", "&nbsp;&nbsp;历史持仓"}};
// A non-empty otherwise means unknown, missing or null codes show the fallback text instead of a
// blank cell.
const CodeTable kDetailDirection{kDetailDirectionCodes, int(std::size(kDetailDirectionCodes)), "未定义"};
const CodeTable kHedgeFlag{kHedgeFlagCodes, int(std::size(kHedgeFlagCodes)), "未定义"};
const CodeTable kPosiDirection{kPosiDirectionCodes, int(std::size(kPosiDirectionCodes)), "未定义"};
const CodeTable kPositionDate{kPositionDateCodes, int(std::size(kPositionDateCodes)), "未定义"};

// All columns are Plain, so a double amount is shown with 2 decimals.
const Column kSettlementColumns[] = {
    {"PreBalance"}, {"Balance"},    {"Available"},      {"WithdrawQuota"}, {"WithdrawCredit"},
    {"WithdrawCust"}, {"Deposit"},  {"Withdraw"},       {"CloseProfit"},   {"PositionProfit"},
    {"Commission"}, {"DynamicProfit"}, {"PreMargin"},
};

// The trade sections show the volume as it stands; only the money columns
// take the instrument's decimals.
const Column kTradRecordColumns[] = {
    {"BrokerID"},
    {"InvestorID"},
    {"InstrumentID"},
    {"TradingDay"},
    {"TradeDate"},
    {"TradeTime"},
    {"Direction", Kind::Coded, &VQryMoreReport::kTradeDirection},
    {"OffsetFlag", Kind::Coded, &VQryMoreReport::kOffsetFlag},
    {"Price", Kind::Price},
    {"Volume"},
    {"Commission", Kind::Price},
    {"CloseProfit", Kind::Price},
};

const Column kInvPstDetailColumns[] = {
    {"InstrumentID"},
    {"BrokerID"},
    {"InvestorID"},
    {"HedgeFlag", Kind::Coded, &kHedgeFlag},
    {"Direction", Kind::Coded, &kDetailDirection},
    {"OpenDate"},
    {"Volume"},
    {"OpenPrice", Kind::Price},
    {"TradingDay"},
    {"ExchangeID"},
    {"Margin", Kind::Price},
    {"ExchMargin", Kind::Price},
    {"LastSettlementPrice", Kind::Price},
    {"SettlementPrice", Kind::Price},
};

const Column kInvPstColumns[] = {
    {"InstrumentID"},
    {"BrokerID"},
    {"InvestorID"},
    {"PosiDirection", Kind::Coded, &kPosiDirection},
    {"HedgeFlag", Kind::Coded, &kHedgeFlag},
    {"PositionDate", Kind::Coded, &kPositionDate},
    {"Position"},
    {"TodayPosition"},
    {"YdPosition"},
    {"TradingDay"},
    {"OpenCost", Kind::Price},
    {"PositionCost", Kind::Price},
    {"PositionProfit", Kind::Price},
    {"UseMargin", Kind::Price},
    {"Commission", Kind::Price},
    {"PreSettlementPrice", Kind::Price},
    {"SettlementPrice", Kind::Price},
};

// Compares the formatted flag with "0". isClosing is its exact complement, so every object row
// lands in exactly one of the opening and closing sections, including rows with a missing or
// unknown flag.
bool isOpening(const QVariantMap& row)
{
    return VQryMoreReport::formatValue(row.value(QStringLiteral("OffsetFlag"))) == QLatin1String("0");
}

bool isClosing(const QVariantMap& row)
{
    return !isOpening(row);
}

// A section; the rows it skips count once per array, in the first section
// that reads the array (skipped null for the others).
template <std::size_t N>
void section(Document& document, const char* heading, const char* headerCells, const QVariantList& rows,
             const Column (&columns)[N], VQryMoreReport::RowFilter keep, int* skipped)
{
    document.heading(QString::fromUtf8(heading));
    document.rule();
    // written counts only the object rows that keep accepts.
    const int written = VQryMoreReport::appendTable(document, headerCells, rows, columns, int(N), keep, skipped);
    // Written even when empty, as a count of 0.
    document.line(QStringLiteral(" 共 %1 条数据").arg(written));
}

QVariantList listAt(const QVariantMap& answer, const char* key)
{
    // A missing key or a non-array value gives an empty list, so the section still appears with
    // zero rows.
    const QVariant value = answer.value(QLatin1String(key));
    return value.userType() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

} // namespace

VQryMoreSettement::VQryMoreSettement(QWidget* parent) : VPanel(parent), m_pForm(new VQryMoreFrame(this, kSpec))
{
    QMetaObject::connectSlotsByName(this);
    init();
}

VQryMoreSettement::~VQryMoreSettement() = default;

void VQryMoreSettement::init()
{
    qRegisterMetaType<kuno::risk::ReqBZDataInfo>("kuno::risk::ReqBZDataInfo");
    VDispatcher* dispatcher = VDispatcher::instance();
    if (VBZRiskRsp* rsp = dispatcher != nullptr ? dispatcher->bzRiskRsp() : nullptr)
        connect(rsp, &VBZRiskRsp::onBZSettementJsonData, this, &VQryMoreSettement::doRescJsonData);
}

void VQryMoreSettement::addAccount(const QString& account) { m_pForm->addAccount(account); }
void VQryMoreSettement::removeAccount(const QString& account) { m_pForm->removeAccount(account); }
void VQryMoreSettement::setCompleter(QCompleter* completer) { m_pForm->setCompleter(completer); }
void VQryMoreSettement::on_btn_ok_clicked() { m_pForm->query(); }
void VQryMoreSettement::on_btn_print_clicked() { m_pForm->print(); }
void VQryMoreSettement::on_btn_pdf_clicked() { m_pForm->pdf(); }
void VQryMoreSettement::on_btn_text_clicked() { m_pForm->textFile(); }
void VQryMoreSettement::doRescJsonData(const kuno::risk::ReqBZDataInfo& reply) { m_pForm->reply(reply); }

QString VQryMoreSettement::report(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now)
{
    return VQryMoreReport::toHtml(build(answer, header, now));
}

Document VQryMoreSettement::build(const QVariant& answer, const VQryMoreHeader& header, const QDateTime& now)
{
    // An answer that is not an object yields empty sections, and nothing is counted as skipped.
    const QVariantMap statement = answer.userType() == QMetaType::QVariantMap ? answer.toMap() : QVariantMap();
    // Extracted once and passed to the three trade sections.
    const QVariantList trades = listAt(statement, "TradRecord");
    Document document;
    document.heading(QStringLiteral("结算报表"));
    // Unlike listReport, an empty account is shown as it is; begin holds the trading day.
    document.heading(QStringLiteral("账号：%1").arg(header.account));
    document.heading(QStringLiteral("交易日：%1").arg(header.begin));
    document.rule();
    // Sections given &document.skipped add to one total, which closeSkipped reports after the last
    // section.
    settlementHtml(document, listAt(statement, "Settlement"));
    transTradingHtml(document, listAt(statement, "TransTrading"));
    tradRecordHtml(document, trades);
    openTradHtml(document, trades);
    closeTradHtml(document, trades);
    invPstDetailHtml(document, listAt(statement, "InvPstDetail"));
    invPstHtml(document, listAt(statement, "InvPst"));
    document.rule();
    // now comes from the caller, so the footer shows the time the report was built and not the
    // trading day.
    document.line(QStringLiteral("制表日期： %1").arg(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    document.closeSkipped();
    return document;
}

void VQryMoreSettement::settlementHtml(Document& document, const QVariantList& rows)
{
    // The thirteen header cells match kSettlementColumns one for one.
    section(document, "资金结算明细",
            "<th>昨日结存</th><th>当日结存</th><th>可用资金</th><th>可取资金</th><th>信用额度可取</th>"
            "<th>客户资金可取</th><th>入金金额</th><th>出金金额</th><th>平仓盈亏</th><th>持仓盈亏</th>"
            "<th>手续费</th><th>客户权益</th><th>保证金占用</th>",
            rows, kSettlementColumns, nullptr, &document.skipped);
}

void VQryMoreSettement::transTradingHtml(Document& document, const QVariantList& rows)
{
    // Uses the same header and columns as the transfer report, so both show transfers alike.
    section(document, "转账明细", VQryMoreReport::kTransferHeader, rows, VQryMoreReport::kTransferColumns, nullptr,
            &document.skipped);
}

void VQryMoreSettement::tradRecordHtml(Document& document, const QVariantList& rows)
{
    // Counts non-object trade elements; the opening and closing sections pass null so those
    // elements are not counted again.
    section(document, "成交记录", VQryMoreReport::kTradeHeader, rows, kTradRecordColumns, nullptr, &document.skipped);
}

void VQryMoreSettement::openTradHtml(Document& document, const QVariantList& rows)
{
    // Rows pass through isOpening, so only those with flag "0" are written.
    section(document, "开仓明细", VQryMoreReport::kTradeHeader, rows, kTradRecordColumns, isOpening, nullptr);
}

void VQryMoreSettement::closeTradHtml(Document& document, const QVariantList& rows)
{
    // Everything that is not opening, including rows with no flag at all.
    section(document, "平仓明细", VQryMoreReport::kTradeHeader, rows, kTradRecordColumns, isClosing, nullptr);
}

void VQryMoreSettement::invPstDetailHtml(Document& document, const QVariantList& rows)
{
    // The fourteen header cells line up with kInvPstDetailColumns.
    section(document, "持仓明细",
            "<th>合约代码</th><th>经纪公司代码</th><th>投资者代码</th><th>投机套保标志</th><th>买卖</th>"
            "<th>开仓日期</th><th>数量</th><th>开仓价</th><th>交易日</th><th>交易所代码</th>"
            "<th>投资者保证金</th><th>交易所保证金</th><th>昨结算价</th><th>结算价</th>",
            rows, kInvPstDetailColumns, nullptr, &document.skipped);
}

void VQryMoreSettement::invPstHtml(Document& document, const QVariantList& rows)
{
    // The seventeen header cells line up with kInvPstColumns.
    section(document, "持仓汇总",
            "<th>合约代码</th><th>经纪公司代码</th><th>投资者代码</th><th>持仓多空方向</th><th>投机套保标志</th>"
            "<th>持仓日期</th><th>总持仓</th><th>今日持仓</th><th>上日持仓</th><th>交易日</th><th>开仓成本</th>"
            "<th>持仓成本</th><th>持仓盈亏</th><th>占用的保证金</th><th>手续费</th><th>上次结算价</th>"
            "<th>本次结算价</th>",
            rows, kInvPstColumns, nullptr, &document.skipped);
}
