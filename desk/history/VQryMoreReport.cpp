#include "VQryMoreReport.h"

#include "VBZData.h"

#include <iterator>

namespace VQryMoreReport {

namespace {

constexpr Code kTradeDirectionCodes[] = {{"0", "买"}, {"1", "&nbsp;&nbsp;&nbsp;卖"}};
constexpr Code kOffsetFlagCodes[] = {{"0", "&nbsp;&nbsp;&nbsp;开仓"}, {"1", "平仓"}, {"2", "强平"}, {"3", "平今"},
                                     {"4", "平昨"},                   {"5", "强减"}, {"6", "本地强平"}};

// An answer's object or list; anything else counts as an empty one.
QVariantMap asMap(const QVariant& value)
{
    return value.userType() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QString lookUp(const QString& text, const CodeTable& table)
{
    for (int i = 0; i < table.count; ++i)
        if (text == QLatin1String(table.codes[i].code))
            return QString::fromUtf8(table.codes[i].cell);
    return QString::fromUtf8(table.otherwise);
}

} // namespace

const CodeTable kTradeDirection{kTradeDirectionCodes, int(std::size(kTradeDirectionCodes)), ""};
const CodeTable kOffsetFlag{kOffsetFlagCodes, int(std::size(kOffsetFlagCodes)), ""};

const char* const kTradeHeader =
    "<th>公司代码</th><th>用户代码</th><th>合约代码</th><th>交易日</th><th>成交时期</th><th>成交时间</th>"
    "<th>买卖方向</th><th>开平标志</th><th>价格</th><th>数量</th><th>手续费</th><th>平仓盈亏</th>";

const char* const kTransferHeader =
    "<th>出入类型</th><th>期商代码</th><th>投资者帐号</th><th>交易日</th><th>插入时间</th><th>交易编号</th>"
    "<th>币种代码</th><th>转帐金额</th><th>信用金额</th>";

const Column kTransferColumns[kTransferColumnCount] = {
    {"TradeAmount", Kind::TransferType}, {"BrokerID"}, {"AccountID"}, {"TradingDay"}, {"InsertDT", Kind::Time},
    {"TID"}, {"CurrencyID"}, {"TradeAmount"}, {"CreditAmount"},
};

QString formatValue(const QVariant& value, const QString& instrumentID)
{
    if (value.userType() == QMetaType::Double) {
        const int decimals = instrumentID.isEmpty() || g_pBZData.isNull() ? 2 : g_pBZData->pricePrecision(instrumentID);
        return QString::number(value.toDouble(), 'f', decimals);
    }
    return value.toString();
}

QString cell(const QVariantMap& row, const Column& column)
{
    const QVariant value = row.value(QLatin1String(column.key));
    switch (column.kind) {
    case Kind::Plain:
        return formatValue(value).toHtmlEscaped();
    case Kind::Price:
        return formatValue(value, formatValue(row.value(QStringLiteral("InstrumentID")))).toHtmlEscaped();
    case Kind::Coded:
        return lookUp(formatValue(value), *column.codes);
    case Kind::TransferType:
        return value.toDouble() < 0 ? QStringLiteral("&nbsp;&nbsp;&nbsp;出金") : QStringLiteral("入金");
    case Kind::Time:
        return formatValue(value).replace(QLatin1Char('T'), QLatin1Char(' ')).toHtmlEscaped();
    case Kind::Level:
        return QString::number(value.toLongLong());
    case Kind::SendFlag:
        return value.toLongLong() != 0 ? QStringLiteral("成功") : QStringLiteral("&nbsp;&nbsp;&nbsp;失败");
    }
    return QString();
}

int appendTable(QString& html, const char* headerCells, const QVariantList& rows, const Column* columns,
                int columnCount, RowFilter keep)
{
    html += QLatin1String("<table border=\"0\" cellspacing=\"10\"><tr>");
    html += QString::fromUtf8(headerCells);
    html += QLatin1String("</tr>");
    int written = 0;
    for (const QVariant& element : rows) {
        const QVariantMap row = asMap(element);
        if (keep != nullptr && !keep(row))
            continue;
        html += QLatin1String("<tr>");
        for (int i = 0; i < columnCount; ++i) {
            html += QLatin1String("<td>");
            html += cell(row, columns[i]);
            html += QLatin1String("</td>");
        }
        html += QLatin1String("</tr>");
        ++written;
    }
    html += QLatin1String("</table>");
    return written;
}

QString listReport(const char* title, const VQryMoreHeader& header, const QVariant& answer,
                   const char* headerCells, const Column* columns, int columnCount)
{
    QString html = QStringLiteral("<html><body><h3>%1</h3>").arg(QString::fromUtf8(title));
    html += QStringLiteral("<h3>账号：%1</h3>")
                .arg(header.account.isEmpty() ? QStringLiteral("所有") : header.account.toHtmlEscaped());
    html += QStringLiteral("<h3>日期：%1 至 %2</h3><hr />").arg(header.begin.toHtmlEscaped(), header.end.toHtmlEscaped());
    const QVariantList rows = answer.userType() == QMetaType::QVariantList ? answer.toList() : QVariantList();
    appendTable(html, headerCells, rows, columns, columnCount);
    html += QLatin1String("</body></html>");
    return html;
}

} // namespace VQryMoreReport
