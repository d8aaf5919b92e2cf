// The four history reports as pure functions of the parsed answer, the
// heading and the clock: golden HTML written from the reports' literals, and
// per report the cell rules that matter.

#include "WidgetTestEnv.h"

#include "CThostFtdcMdApi.h"
#include "MJson.h"
#include "VBZData.h"
#include "VQryMoreRiskMsg.h"
#include "VQryMoreSettement.h"
#include "VQryMoreTrading.h"
#include "VQryMoreTransTrading.h"

#include <QRegularExpression>

#include <cstring>

namespace {

using ReportFn = QString (*)(const QVariant&, const VQryMoreHeader&, const QDateTime&);

// The list reports print both texts of kHeader as a date range, while the settlement report prints
// only the first text as its trading day, time included (see the check at the end of the split
// test).
const VQryMoreHeader kHeader{QStringLiteral("100001"), QStringLiteral("2021-04-12 9:30:05"),
                             QStringLiteral("2021-04-13 9:30:05")};
// Every report receives this clock, and the settlement footer prints it as "2021-04-13 15:30:00",
// so the golden strings depend on this exact value.
const QDateTime kNow(QDate(2021, 4, 13), QTime(15, 30, 0));

// If MJson::parse fails, a non-fatal failure is recorded with the input and the parser's message,
// and the test goes on with whatever value the parser left behind.
QVariant parsed(const char* json)
{
    QVariant value;
    QString error;
    EXPECT_TRUE(MJson::parse(QByteArray(json), value, &error)) << json << ": " << error.toStdString();
    return value;
}

// The data rows (no header row) of the report's n-th table, as cell texts.
QList<QStringList> tableRows(const QString& html, int table = 0)
{
    // Splitting on "<table" puts the text before the first table at index 0, so the n-th table is
    // piece n+1. For example, seven settlement tables give eight pieces and table 6 reads piece 7.
    // Asking past the last table gives an empty list instead of an index error.
    const QStringList tables = html.split(QStringLiteral("<table"));
    if (table + 1 >= tables.size())
        return {};
    // Only the text before the first "</table>" is kept, so the count row and the next section's
    // heading, which share the same piece, are not read as rows.
    const QString body = tables[table + 1].section(QStringLiteral("</table>"), 0, 0);
    // The lazy .*? stops each match at the nearest closing tag; a greedy pattern would swallow
    // every row up to the last "</tr>". The static patterns are compiled once for all calls.
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"));
    static const QRegularExpression cell(QStringLiteral("<td>(.*?)</td>"));
    QList<QStringList> rows;
    for (auto r = row.globalMatch(body); r.hasNext();) {
        const QString inside = r.next().captured(1);
        // A row holding any <th> is taken as the header and dropped, so index 0 of the result is
        // the first data row.
        if (inside.contains(QStringLiteral("<th>")))
            continue;
        QStringList cells;
        for (auto c = cell.globalMatch(inside); c.hasNext();)
            cells << c.next().captured(1);
        rows << cells;
    }
    return rows;
}

// The count rows of the settlement's sections, in order.
QStringList counts(const QString& html)
{
    // Only count rows that directly follow a closing table tag are matched, which is the layout
    // each settlement section has in the golden test. The digits are kept as text, so callers
    // compare against strings such as "5".
    static const QRegularExpression count(QStringLiteral("</table><tr><td> 共 (\\d+) 条数据</td></tr>"));
    QStringList found;
    for (auto m = count.globalMatch(html); m.hasNext();)
        found << m.next().captured(1);
    return found;
}

// Registers an instrument and its price tick in the global g_pBZData store, where the reports look
// up decimals. The value-initialised field is all zeros, and copying at most size-1 bytes keeps
// the ID null-terminated.
void setPrecision(const char* instrument, double priceTick)
{
    CThostFtdcInstrumentField field{};
    std::strncpy(field.InstrumentID, instrument, sizeof(field.InstrumentID) - 1);
    field.PriceTick = priceTick;
    g_pBZData->setInstrument(field);
}

class QryMoreReports : public ::testing::Test
{
protected:
    // Runs once before the suite, and the registrations stay in the global store for every test
    // here. Tick 0.5 is expected to print with two decimals and 0.005 with three; an unregistered
    // instrument falls back to two.
    static void SetUpTestSuite()
    {
        setPrecision("p1", 0.5);   // one decimal: shown with two
        setPrecision("p3", 0.005); // three decimals
    }
};

// Every report table opens with exactly this tag, so a change to its attributes breaks every
// golden string at once.
const char* const kTable = "<table border=\"0\" cellspacing=\"10\">";

// ------------------------------------------------------------ golden HTML

TEST_F(QryMoreReports, AnEmptySettlementObjectGivesSevenEmptySectionsAndTheFooter)
{
    // The trade, opening and closing sections all reuse this header row.
    const QString trades = "<th>公司代码</th><th>用户代码</th><th>合约代码</th><th>交易日</th><th>成交时期</th>"
                           "<th>成交时间</th><th>买卖方向</th><th>开平标志</th><th>价格</th><th>数量</th>"
                           "<th>手续费</th><th>平仓盈亏</th>";
    // Builds one empty settlement section: heading, rule, a table holding only the header row,
    // then a count row reading 0.
    const auto section = [](const QString& heading, const QString& header) {
        return "<h3>" + heading + "</h3><hr />" + kTable + "<tr>" + header + "</tr></table><tr><td> 共 0 条数据</td></tr>";
    };
    const QString expected =
        "<html><body><h3>结算报表</h3><h3>账号：100001</h3><h3>交易日：2021-04-13</h3><hr />"
        + section("资金结算明细",
                  "<th>昨日结存</th><th>当日结存</th><th>可用资金</th><th>可取资金</th><th>信用额度可取</th>"
                  "<th>客户资金可取</th><th>入金金额</th><th>出金金额</th><th>平仓盈亏</th><th>持仓盈亏</th>"
                  "<th>手续费</th><th>客户权益</th><th>保证金占用</th>")
        + section("转账明细", "<th>出入类型</th><th>期商代码</th><th>投资者帐号</th><th>交易日</th><th>插入时间</th>"
                              "<th>交易编号</th><th>币种代码</th><th>转帐金额</th><th>信用金额</th>")
        + section("成交记录", trades) + section("开仓明细", trades) + section("平仓明细", trades)
        + section("持仓明细", "<th>合约代码</th><th>经纪公司代码</th><th>投资者代码</th><th>投机套保标志</th>"
                              "<th>买卖</th><th>开仓日期</th><th>数量</th><th>开仓价</th><th>交易日</th>"
                              "<th>交易所代码</th><th>投资者保证金</th><th>交易所保证金</th><th>昨结算价</th>"
                              "<th>结算价</th>")
        + section("持仓汇总", "<th>合约代码</th><th>经纪公司代码</th><th>投资者代码</th><th>持仓多空方向</th>"
                              "<th>投机套保标志</th><th>持仓日期</th><th>总持仓</th><th>今日持仓</th>"
                              "<th>上日持仓</th><th>交易日</th><th>开仓成本</th><th>持仓成本</th><th>持仓盈亏</th>"
                              "<th>占用的保证金</th><th>手续费</th><th>上次结算价</th><th>本次结算价</th>")
        + "<hr /><tr><td>制表日期： 2021-04-13 15:30:00</td></tr></body></html>";
    // Both ends are the same day here, so the trading-day heading reads 2021-04-13.
    const VQryMoreHeader day{QStringLiteral("100001"), QStringLiteral("2021-04-13"), QStringLiteral("2021-04-13")};
    // The three inputs must give byte-identical output. A string or object in place of an array
    // adds no skipped-rows line, unlike non-object elements inside an array (see the split test).
    EXPECT_EQ(VQryMoreSettement::report(parsed("{}"), day, kNow), expected);
    // Wrong types count as empty: a list on top, a text in place of an array.
    EXPECT_EQ(VQryMoreSettement::report(parsed("[]"), day, kNow), expected);
    EXPECT_EQ(VQryMoreSettement::report(parsed(R"({"TradRecord":"x","InvPst":{}})"), day, kNow), expected);
}

TEST_F(QryMoreReports, AnEmptyListGivesTheHeadingsAndTheHeaderRowOnly)
{
    // Each case pairs a list report with the title and header row it prints for empty input. The
    // settlement report is left out because its heading and sections differ.
    const struct
    {
        ReportFn report;
        QString title;
        QString header;
    } cases[] = {
        {&VQryMoreRiskMsg::report, "风控记录",
         "<th>风险等级</th><th>交易账号</th><th>风控条目</th><th>详细信息</th><th>事件时间</th><th>发送标志</th>"
         "<th>接收者</th><th>备注信息</th>"},
        {&VQryMoreTrading::report, "成交记录",
         "<th>公司代码</th><th>用户代码</th><th>合约代码</th><th>交易日</th><th>成交时期</th><th>成交时间</th>"
         "<th>买卖方向</th><th>开平标志</th><th>价格</th><th>数量</th><th>手续费</th><th>平仓盈亏</th>"},
        {&VQryMoreTransTrading::report, "转账记录",
         "<th>出入类型</th><th>期商代码</th><th>投资者帐号</th><th>交易日</th><th>插入时间</th><th>交易编号</th>"
         "<th>币种代码</th><th>转帐金额</th><th>信用金额</th>"},
    };
    // List reports print the range as "from 至 to" and add no count row after the table, unlike the
    // settlement sections.
    for (const auto& c : cases) {
        const QString expected = "<html><body><h3>" + c.title
                                 + "</h3><h3>账号：100001</h3><h3>日期：2021-04-12 9:30:05 至 2021-04-13 9:30:05</h3>"
                                   "<hr />"
                                 + kTable + "<tr>" + c.header + "</tr></table></body></html>";
        EXPECT_EQ(c.report(parsed("[]"), kHeader, kNow), expected) << c.title.toStdString();
        // A top level that is no list gives the same.
        EXPECT_EQ(c.report(parsed(R"({"a":1})"), kHeader, kNow), expected) << c.title.toStdString();
        // No account: "所有"; markup in the account or dates is shown as text.
        const VQryMoreHeader none{QString(), QStringLiteral("<i>"), QStringLiteral("&")};
        EXPECT_TRUE(c.report(parsed("[]"), none, kNow).contains("<h3>账号：所有</h3><h3>日期：&lt;i&gt; 至 &amp;</h3>"))
            << c.title.toStdString();
    }
}

// ------------------------------------------------------------ cells

struct CellCase
{
    // The text is spliced into a JSON array unescaped, so it must be valid JSON on its own.
    const char* row;  // one JSON element
    int column;       // 0-based
    const char* cell; // the expected cell text
};

// For each case, the row is wrapped in a one-element array, the whole report is rendered, and one
// cell is read from the chosen table. An ASSERT returns from checkCells, so a missing row or
// column skips the cases that follow it.
void checkCells(ReportFn report, const std::vector<CellCase>& cases, int table = 0)
{
    for (const CellCase& c : cases) {
        // For example, {"MsgLevel":2} becomes [{"MsgLevel":2}].
        const QString json = QStringLiteral("[%1]").arg(QString::fromUtf8(c.row));
        const auto rows = tableRows(report(parsed(json.toUtf8().constData()), kHeader, kNow), table);
        ASSERT_EQ(rows.size(), 1) << c.row;
        ASSERT_GT(rows[0].size(), c.column) << c.row;
        EXPECT_EQ(rows[0][c.column], QString::fromUtf8(c.cell)) << c.row << " column " << c.column;
    }
}

// The cases pin down how numbers are printed. Integer literals stay integers (12), floating
// literals get two decimals (12.5 to 12.50, 1e3 to 1000.00), and null prints as empty. Non-numeric
// level text gives "0". Each T in InsertDT becomes a space, the trailing one included. Any nonzero
// SendFlag, -4 included, counts as success, while zero, a missing flag or text gives the padded
// failure label.
TEST_F(QryMoreReports, RiskMessageCells)
{
    checkCells(&VQryMoreRiskMsg::report,
               {
                   {R"({"MsgLevel":2})", 0, "2"},
                   {R"({"MsgLevel":"3"})", 0, "3"},
                   {R"({"MsgLevel":"high"})", 0, "0"},
                   {R"({"RiskItem":12.5})", 2, "12.50"},
                   {R"({"RiskItem":12})", 2, "12"},
                   {R"({"RiskItem":1234.0})", 2, "1234.00"},
                   {R"({"RiskItem":1e3})", 2, "1000.00"},
                   {R"({"RiskItem":null})", 2, ""},
                   {R"({"RiskItem":true})", 2, "true"},
                   {R"({"InsertDT":"2021-04-13T09:30:00T"})", 4, "2021-04-13 09:30:00 "},
                   {R"({"SendFlag":1})", 5, "成功"},
                   {R"({"SendFlag":-4})", 5, "成功"},
                   {R"({"SendFlag":0})", 5, "&nbsp;&nbsp;&nbsp;失败"},
                   {R"({})", 5, "&nbsp;&nbsp;&nbsp;失败"},
                   {R"({"SendFlag":"yes"})", 5, "&nbsp;&nbsp;&nbsp;失败"},
                   {R"({"Remarks":"<b>x</b>&amp;"})", 7, "&lt;b&gt;x&lt;/b&gt;&amp;amp;"},
                   {R"({"RiskDetail":"保证金不足"})", 3, "保证金不足"},
               });
}

// Decimals follow the instrument for Price, Volume, Commission and CloseProfit: p3 gives three,
// while p1, unknown or missing IDs give two. The integer literal 3521 stays "3521" even for p3.
// Direction accepts "0" or integer 0 but not 0.0 or "2", which leave the cell empty. OffsetFlag 7
// and a missing flag also give an empty cell. TradeDate is shown verbatim, its T kept.
TEST_F(QryMoreReports, TradeCellsTakeTheInstrumentsDecimalsVolumeIncluded)
{
    checkCells(&VQryMoreTrading::report,
               {
                   {R"({"InstrumentID":"p1","Price":3521.4})", 8, "3521.40"},
                   {R"({"InstrumentID":"p3","Price":3521.4})", 8, "3521.400"},
                   {R"({"InstrumentID":"unknown","Price":3521.4})", 8, "3521.40"},
                   {R"({"InstrumentID":"p3","Price":3521})", 8, "3521"},
                   {R"({"InstrumentID":"p3","Volume":2.0})", 9, "2.000"},
                   {R"({"InstrumentID":"p3","Commission":1e3})", 10, "1000.000"},
                   {R"({"InstrumentID":"p3","CloseProfit":-0.5})", 11, "-0.500"},
                   {R"({"Price":1234.0,"Volume":1.5})", 8, "1234.00"},
                   {R"({"Price":1234.0,"Volume":1.5})", 9, "1.50"},
                   {R"({"Direction":"0"})", 6, "买"},
                   {R"({"Direction":0})", 6, "买"},
                   {R"({"Direction":"1"})", 6, "&nbsp;&nbsp;&nbsp;卖"},
                   {R"({"Direction":"2"})", 6, ""},
                   {R"({"Direction":0.0})", 6, ""},
                   {R"({"OffsetFlag":"0"})", 7, "&nbsp;&nbsp;&nbsp;开仓"},
                   {R"({"OffsetFlag":6})", 7, "本地强平"},
                   {R"({"OffsetFlag":"7"})", 7, ""},
                   {R"({})", 7, ""},
                   {R"({"TradeDate":"2021T04","TradeTime":"09:30:00"})", 4, "2021T04"},
                   {R"({"InstrumentID":"<b>x</b>&amp;"})", 2, "&lt;b&gt;x&lt;/b&gt;&amp;amp;"},
               });
}

// The first column comes from the sign of TradeAmount. Negative values give the padded 出金 label,
// while zero, missing or non-numeric values give 入金. The numeric text "-12.5" counts as negative
// and is printed as given, without added decimals.
TEST_F(QryMoreReports, TransferCells)
{
    checkCells(&VQryMoreTransTrading::report,
               {
                   {R"({"TradeAmount":-5000.5})", 0, "&nbsp;&nbsp;&nbsp;出金"},
                   {R"({"TradeAmount":-5000.5})", 7, "-5000.50"},
                   {R"({"TradeAmount":5000.5})", 0, "入金"},
                   {R"({"TradeAmount":5000.5})", 7, "5000.50"},
                   {R"({"TradeAmount":-5000})", 0, "&nbsp;&nbsp;&nbsp;出金"},
                   {R"({"TradeAmount":-5000})", 7, "-5000"},
                   {R"({"TradeAmount":0})", 0, "入金"},
                   {R"({})", 0, "入金"},
                   {R"({"TradeAmount":"abc"})", 0, "入金"},
                   {R"({"TradeAmount":"-12.5"})", 0, "&nbsp;&nbsp;&nbsp;出金"},
                   {R"({"TradeAmount":"-12.5"})", 7, "-12.5"},
                   {R"({"CreditAmount":1234.0})", 8, "1234.00"},
                   {R"({"InsertDT":"2021-04-13T09:30:00T"})", 4, "2021-04-13 09:30:00 "},
                   {R"({"TID":"<b>x</b>&amp;"})", 5, "&lt;b&gt;x&lt;/b&gt;&amp;amp;"},
               });
}

// Each row is wrapped under the section's key, e.g. {"Settlement":[{"PreBalance":1234.5}]}, and
// read from the table index given. value() yields an empty string for a missing column instead of
// failing an assertion.
TEST_F(QryMoreReports, SettlementCells)
{
    const auto section = [](const char* key, int table, std::vector<CellCase> cases) {
        for (CellCase& c : cases) {
            const std::string wrapped = std::string("{\"") + key + "\":[" + c.row + "]}";
            const auto rows = tableRows(VQryMoreSettement::report(parsed(wrapped.c_str()), kHeader, kNow), table);
            ASSERT_EQ(rows.size(), 1) << wrapped;
            EXPECT_EQ(rows[0].value(c.column), QString::fromUtf8(c.cell)) << wrapped << " column " << c.column;
        }
    };
    // Text values in the funds section are shown as given, escaped.
    section("Settlement", 0,
            {{R"({"PreBalance":1234.5})", 0, "1234.50"},
             {R"({"PreBalance":1234})", 0, "1234"},
             {R"({"PreBalance":1e3})", 0, "1000.00"},
             {R"({"DynamicProfit":"dp","PreMargin":"pm"})", 11, "dp"},
             {R"({"DynamicProfit":"dp","PreMargin":"pm"})", 12, "pm"},
             {R"({"Balance":"<b>x</b>&amp;"})", 1, "&lt;b&gt;x&lt;/b&gt;&amp;amp;"}});
    // Without a trailing T, InsertDT gets no trailing space.
    section("TransTrading", 1,
            {{R"({"TradeAmount":-1})", 0, "&nbsp;&nbsp;&nbsp;出金"},
             {R"({"TradeAmount":2})", 0, "入金"},
             {R"({"InsertDT":"2021-04-13T09:30:00"})", 4, "2021-04-13 09:30:00"}});
    // Here Volume keeps two decimals for p3, while Commission follows the instrument. Direction
    // accepts integer 1 as well as "1", and unknown codes leave the cell empty.
    section("TradRecord", 2,
            {{R"({"InstrumentID":"p3","Price":3521.4})", 8, "3521.400"},
             {R"({"InstrumentID":"p1","Price":3521.4})", 8, "3521.40"},
             {R"({"Price":3521.4})", 8, "3521.40"},
             // The settlement's trades show the volume as it stands.
             {R"({"InstrumentID":"p3","Volume":2.0})", 9, "2.00"},
             {R"({"InstrumentID":"p3","Commission":1.5,"CloseProfit":2})", 10, "1.500"},
             {R"({"InstrumentID":"p3","Commission":1.5,"CloseProfit":2})", 11, "2"},
             {R"({"Direction":1})", 6, "&nbsp;&nbsp;&nbsp;卖"},
             {R"({"Direction":"1"})", 6, "&nbsp;&nbsp;&nbsp;卖"},
             {R"({"Direction":"9"})", 6, ""},
             {R"({"OffsetFlag":7})", 7, ""}});
    // In the position details, unknown HedgeFlag and Direction codes print 未定义 rather than an
    // empty cell.
    section("InvPstDetail", 5,
            {{R"({"HedgeFlag":"1"})", 3, "投机"},
             {R"({"HedgeFlag":3})", 3, "套保"},
             {R"({"HedgeFlag":"9"})", 3, "未定义"},
             {R"({"Direction":"9"})", 4, "未定义"},
             {R"({"Direction":1})", 4, "&nbsp;&nbsp;&nbsp;卖"},
             {R"({"InstrumentID":"p3","OpenPrice":10.0,"Volume":3})", 7, "10.000"},
             {R"({"InstrumentID":"p3","OpenPrice":10.0,"Volume":3})", 6, "3"}});
    // Position summary codes map to labels with differing padding. A missing PositionDate gives
    // 未定义, and SettlementPrice follows p3's three decimals.
    section("InvPst", 6,
            {{R"({"PosiDirection":"1"})", 3, "&nbsp;&nbsp;净"},
             {R"({"PosiDirection":3})", 3, "&nbsp;&nbsp;&nbsp;空头"},
             {R"({"PosiDirection":"4"})", 3, "未定义"},
             {R"({"PositionDate":"2"})", 5, "&nbsp;&nbsp;历史持仓"},
             {R"({})", 5, "未定义"},
             {R"({"InstrumentID":"p3","SettlementPrice":1.0})", 16, "1.000"}});
}

TEST_F(QryMoreReports, SettlementSplitsTheTradesIntoOpeningAndClosing)
{
    // The expected counts come from this input. The five trade objects fill the trades section.
    // "0" and integer 0 go to opening (2 rows), while 7, missing and 0.0 go to closing (3 rows).
    // The number 5 and both Settlement elements are non-objects, for three skips in total.
    const QString html = VQryMoreSettement::report(
        parsed(R"({"TradRecord":[{"OffsetFlag":"0","TradeDate":"a"},{"OffsetFlag":7,"TradeDate":"b"},)"
               R"({"TradeDate":"c"},{"OffsetFlag":0,"TradeDate":"d"},{"OffsetFlag":0.0,"TradeDate":"e"},5],)"
               R"("Settlement":[1,2]})"),
        kHeader, kNow);
    // The elements that are no objects are skipped, each counted once.
    EXPECT_EQ(counts(html), QStringList({"0", "0", "5", "2", "3", "0", "0"}));
    // Collects column 4 of each data row in a table, so row order can be compared across sections.
    const auto dates = [&](int table) {
        QStringList found;
        for (const QStringList& row : tableRows(html, table))
            found << row.value(4);
        return found;
    };
    // The opening and closing sections keep the input's relative order.
    EXPECT_EQ(dates(2), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(dates(3), QStringList({"a", "d"}));
    EXPECT_EQ(dates(4), QStringList({"b", "c", "e"}));
    // The footer is the clock's, the heading the query's; the skipped rows' line under it.
    EXPECT_TRUE(html.endsWith("<hr /><tr><td>制表日期： 2021-04-13 15:30:00</td></tr>"
                              "<tr><td>已跳过 3 条不属于本报表的数据</td></tr></body></html>"))
        << html.right(200).toStdString();
    // The trading-day heading is the query header's first text, time included.
    EXPECT_TRUE(html.contains("<h3>交易日：2021-04-12 9:30:05</h3>"));
}

// formatValue is called directly, with and without an instrument.
TEST_F(QryMoreReports, NumbersOutOfRangeShowAsDashes)
{
    // The parser refuses such literals; a value from anywhere else still never shows "inf".
    for (const double value : {qInf(), -qInf(), qQNaN()}) {
        EXPECT_EQ(VQryMoreReport::formatValue(QVariant(value)), QStringLiteral("--"));
        EXPECT_EQ(VQryMoreReport::formatValue(QVariant(value), QStringLiteral("p3")), QStringLiteral("--"));
    }
    // The expected "1000" prefix means 1e300 is printed in fixed notation, since an exponent form
    // such as "1.00e+300" would start differently.
    EXPECT_EQ(VQryMoreReport::formatValue(QVariant(1e300)).left(4), QStringLiteral("1000"));
}

TEST_F(QryMoreReports, ElementsThatAreNoObjectsAreSkippedAndCountedInOneLine)
{
    struct Case
    {
        const char* what;
        ReportFn report;
    };
    const Case cases[] = {{"risk messages", &VQryMoreRiskMsg::report},
                          {"trades", &VQryMoreTrading::report},
                          {"transfers", &VQryMoreTransTrading::report}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The four non-objects are 7, "text", [1] and null. The empty object still renders as a
        // row, so two rows remain.
        const QString html = c.report(parsed(R"([7,{"InvestorID":"a"},"text",[1],null,{}])"), kHeader, kNow);
        EXPECT_EQ(tableRows(html).size(), 2) << html.toStdString();
        // The skipped-rows line sits right after the table, and input without skips must not
        // contain it.
        EXPECT_TRUE(html.endsWith("</table><tr><td>已跳过 4 条不属于本报表的数据</td></tr></body></html>"))
            << html.right(200).toStdString();
        EXPECT_FALSE(c.report(parsed(R"([{}])"), kHeader, kNow).contains("已跳过"));
    }
}

} // namespace
