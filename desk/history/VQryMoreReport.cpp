/*
 * Builds the report documents that the history panels show. Each cell is formatted from a parsed
 * JSON value and escaped, then appended row by row into a Table that the Document's block list
 * points at. The Document is then written out as HTML, or as plain-text lines. lineCount and the
 * ranged plainText share one numbering: one line for each heading, line and rule, and a header
 * line plus one line per row for each table. A caller can therefore take the text in slices and
 * cancel between them. displayText undoes the escaping and the leading "&nbsp;" padding that cell
 * writes.
 */
#include "VQryMoreReport.h"

#include "VBZData.h"

#include <iterator>

namespace VQryMoreReport {

namespace {

// The three leading "&nbsp;" go into the HTML as they stand; displayText strips leading fillers,
// so the plain text shows only the word.
constexpr Code kTradeDirectionCodes[] = {{"0", "买"}, {"1", "&nbsp;&nbsp;&nbsp;卖"}};
constexpr Code kOffsetFlagCodes[] = {{"0", "&nbsp;&nbsp;&nbsp;开仓"}, {"1", "平仓"}, {"2", "强平"}, {"3", "平今"},
                                     {"4", "平昨"},                   {"5", "强减"}, {"6", "本地强平"}};

// Linear search in which the first equal code wins. Text from a null or missing value is empty, so
// it falls to otherwise unless a code is empty. For example, "1" in kTradeDirection gives the sell
// cell, and "7" in kOffsetFlag gives "".
QString lookUp(const QString& text, const CodeTable& table)
{
    for (int i = 0; i < table.count; ++i)
        if (text == QLatin1String(table.codes[i].code))
            return QString::fromUtf8(table.codes[i].cell);
    return QString::fromUtf8(table.otherwise);
}

} // namespace

// An empty otherwise leaves the cell blank for any code not in the table.
const CodeTable kTradeDirection{kTradeDirectionCodes, int(std::size(kTradeDirectionCodes)), ""};
const CodeTable kOffsetFlag{kOffsetFlagCodes, int(std::size(kOffsetFlagCodes)), ""};

const char* const kTradeHeader =
    "<th>公司代码</th><th>用户代码</th><th>合约代码</th><th>交易日</th><th>成交时期</th><th>成交时间</th>"
    "<th>买卖方向</th><th>开平标志</th><th>价格</th><th>数量</th><th>手续费</th><th>平仓盈亏</th>";

const char* const kTransferHeader =
    "<th>出入类型</th><th>期商代码</th><th>投资者帐号</th><th>交易日</th><th>插入时间</th><th>交易编号</th>"
    "<th>币种代码</th><th>转帐金额</th><th>信用金额</th>";

// TradeAmount is read twice: first for its sign (the direction column), then as the amount itself.
const Column kTransferColumns[kTransferColumnCount] = {
    {"TradeAmount", Kind::TransferType}, {"BrokerID"}, {"AccountID"}, {"TradingDay"}, {"InsertDT", Kind::Time},
    {"TID"}, {"CurrencyID"}, {"TradeAmount"}, {"CreditAmount"},
};

// Only a Double is reformatted. Integers, strings and bools come out through QVariant::toString,
// and an invalid (missing) value comes out empty.
QString formatValue(const QVariant& value, const QString& instrumentID)
{
    if (value.userType() == QMetaType::Double) {
        if (!qIsFinite(value.toDouble()))
            return QStringLiteral("--");
        // The price decimals come from g_pBZData when there is an instrument and g_pBZData is not
        // null; otherwise 2 is used. For example, 3.14159 with no instrument gives "3.14".
        const int decimals = instrumentID.isEmpty() || g_pBZData.isNull() ? 2 : g_pBZData->pricePrecision(instrumentID);
        return QString::number(value.toDouble(), 'f', decimals);
    }
    return value.toString();
}

QString cell(const QVariantMap& row, const Column& column)
{
    // A missing key yields an invalid QVariant, so Plain, Price and Time cells come out empty, and
    // Level and SendFlag read it as 0.
    const QVariant value = row.value(QLatin1String(column.key));
    switch (column.kind) {
    case Kind::Plain:
        return formatValue(value).toHtmlEscaped();
    case Kind::Price:
        // The row's own InstrumentID picks the decimals. An absent id is empty and falls back to 2
        // decimals.
        return formatValue(value, formatValue(row.value(QStringLiteral("InstrumentID")))).toHtmlEscaped();
    case Kind::Coded:
        // Not escaped: the result is one of the table's literals, and the answer's text is only
        // compared, never written.
        return lookUp(formatValue(value), *column.codes);
    case Kind::TransferType:
        // A missing or non-numeric amount reads as 0 and so counts as a deposit, as does exactly
        // 0.
        return value.toDouble() < 0 ? QStringLiteral("&nbsp;&nbsp;&nbsp;出金") : QStringLiteral("入金");
    case Kind::Time:
        // Every 'T' becomes a blank, not only the date-time separator, and escaping follows the
        // replacement.
        return formatValue(value).replace(QLatin1Char('T'), QLatin1Char(' ')).toHtmlEscaped();
    case Kind::Level:
        // Digits need no escaping; a non-numeric value gives "0".
        return QString::number(value.toLongLong());
    case Kind::SendFlag:
        // Zero, missing or non-numeric values all show as failed.
        return value.toLongLong() != 0 ? QStringLiteral("成功") : QStringLiteral("&nbsp;&nbsp;&nbsp;失败");
    }
    // Reached only by a Kind value outside the enumerators.
    return QString();
}

void Document::closeSkipped()
{
    // Called after every table has been appended, so the line reports the whole document's count
    // and is left out when nothing was skipped.
    if (skipped > 0)
        line(QStringLiteral("已跳过 %1 条不属于本报表的数据").arg(skipped));
}

QString toHtml(const Document& document)
{
    QString html = QStringLiteral("<html><body>");
    for (const Block& block : document.blocks) {
        switch (block.kind) {
        case Block::Heading:
            // A Document keeps plain text, so each heading and line is escaped only here.
            html += QLatin1String("<h3>") + block.text.toHtmlEscaped() + QLatin1String("</h3>");
            break;
        case Block::Rule:
            html += QLatin1String("<hr />");
            break;
        case Block::Line:
            html += QLatin1String("<tr><td>") + block.text.toHtmlEscaped() + QLatin1String("</td></tr>");
            break;
        case Block::TableAt: {
            // block.table is the index appendTable recorded when it pushed the table.
            const Table& table = document.tables[size_t(block.table)];
            html += QLatin1String("<table border=\"0\" cellspacing=\"10\"><tr>");
            html += QString::fromUtf8(table.headerCells);
            html += QLatin1String("</tr>");
            // Cells are stored row-major and are already HTML, so they are not escaped again. With
            // 9 columns and 18 cells, rows open at i = 0 and 9 and close at i = 8 and 17.
            for (int i = 0; i < table.cells.size(); ++i) {
                if (i % table.columns == 0)
                    html += QLatin1String("<tr>");
                html += QLatin1String("<td>") + table.cells[i] + QLatin1String("</td>");
                if (i % table.columns == table.columns - 1)
                    html += QLatin1String("</tr>");
            }
            html += QLatin1String("</table>");
            break;
        }
        }
    }
    html += QLatin1String("</body></html>");
    return html;
}

QString plainText(const Document& document)
{
    return plainText(document, 0, lineCount(document));
}

int lineCount(const Block& block, const Document& document)
{
    // A table contributes its header line plus one line per row; rows() divides the cell count by
    // the column count.
    return block.kind == Block::TableAt ? document.tables[size_t(block.table)].rows() + 1 : 1;
}

int lineCount(const Document& document)
{
    int lines = 0;
    for (const Block& block : document.blocks)
        lines += lineCount(block, document);
    return lines;
}

QString plainText(const Document& document, int from, int to, const std::atomic<bool>* cancel)
{
    QString text;
    // Running line number of the current block's first line, in the same numbering that lineCount
    // uses.
    int first = 0; // the block's first line
    for (const Block& block : document.blocks) {
        if (first >= to)
            break;
        const int lines = lineCount(block, document);
        // Clamps [from, to) into the block's local lines. For example, from 5 and to 8 against a
        // block starting at 3 with 4 lines gives begin 2 and end 4.
        const int begin = qMax(from - first, 0);
        const int end = qMin(to - first, lines);
        // Advanced before the skip test, so blocks outside the range still move the numbering on.
        first += lines;
        if (begin >= end)
            continue;
        switch (block.kind) {
        case Block::Heading:
        case Block::Line:
            // Headings and lines are one line each, so reaching here means that line is in range.
            text += block.text + QLatin1Char('\n');
            break;
        case Block::Rule:
            text += QLatin1Char('\n');
            break;
        case Block::TableAt: {
            const Table& table = document.tables[size_t(block.table)];
            for (int line = begin; line < end; ++line) {
                // Polls the flag every 4096 lines (whenever the low 12 bits are zero) and returns
                // the text gathered so far. A relaxed load suffices because only the flag itself
                // is read.
                if (cancel != nullptr && (line & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed))
                    return text;
                if (line == 0) {
                    text += table.header.join(QLatin1Char('\t')) + QLatin1Char('\n');
                    continue;
                }
                const int row = (line - 1) * table.columns;
                for (int c = 0; c < table.columns; ++c) {
                    text += displayText(table.cells[row + c]);
                    text += c == table.columns - 1 ? QLatin1Char('\n') : QLatin1Char('\t');
                }
            }
            break;
        }
        }
    }
    return text;
}

QString displayText(const QString& cellHtml)
{
    // With no '&' there is no entity to decode, so the cell is returned as it is.
    if (!cellHtml.contains(QLatin1Char('&')))
        return cellHtml;
    QString text = cellHtml;
    // Removing 6 characters drops exactly one "&nbsp;". For example, "&nbsp;&nbsp;&nbsp;卖" becomes
    // "卖". Fillers inside the text become U+00A0 instead.
    while (text.startsWith(QLatin1String("&nbsp;")))
        text.remove(0, 6);
    text.replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // "&amp;" is decoded last, so that escaped text such as "&amp;lt;" returns as "&lt;" rather
    // than "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

namespace {

// For example, "<th>A</th><th>B</th>" splits into "<th>A" and "<th>B"; the empty tail is dropped
// and the "<th>" is stripped, giving A and B.
QStringList headerTexts(const char* headerCells)
{
    QStringList texts;
    const QString cells = QString::fromUtf8(headerCells);
    for (const QString& part : cells.split(QLatin1String("</th>"), Qt::SkipEmptyParts))
        texts << QString(part).remove(QLatin1String("<th>"));
    return texts;
}

} // namespace

int appendTable(Document& document, const char* headerCells, const QVariantList& rows, const Column* columns,
                int columnCount, RowFilter keep, int* skipped)
{
    Table table;
    // Only the pointer is stored, so the literal passed in has to outlive the Document.
    table.headerCells = headerCells;
    table.header = headerTexts(headerCells);
    table.columns = columnCount;
    int written = 0;
    for (const QVariant& element : rows) {
        // Only non-objects are counted, and only when skipped is given. Rows that keep rejects are
        // dropped silently.
        if (element.userType() != QMetaType::QVariantMap) {
            if (skipped != nullptr)
                ++*skipped;
            continue;
        }
        const QVariantMap row = element.toMap();
        if (keep != nullptr && !keep(row))
            continue;
        // Every written row adds exactly columnCount cells, so rows() divides evenly and toHtml's
        // row breaks line up.
        for (int i = 0; i < columnCount; ++i)
            table.cells.append(cell(row, columns[i]));
        ++written;
    }
    // The index is taken before push_back, so it equals the new table's position. The table is
    // added even when empty, so the header still shows.
    document.blocks.push_back({Block::TableAt, QString(), int(document.tables.size())});
    document.tables.push_back(std::move(table));
    return written;
}

Document listReport(const char* title, const VQryMoreHeader& header, const QVariant& answer,
                    const char* headerCells, const Column* columns, int columnCount)
{
    Document document;
    document.heading(QString::fromUtf8(title));
    // An empty account prints the "all" word.
    document.heading(QStringLiteral("账号：%1").arg(header.account.isEmpty() ? QStringLiteral("所有") : header.account));
    document.heading(QStringLiteral("日期：%1 至 %2").arg(header.begin, header.end));
    document.rule();
    // A top level that is not an array gives an empty table, and nothing is counted as skipped.
    const QVariantList rows = answer.userType() == QMetaType::QVariantList ? answer.toList() : QVariantList();
    appendTable(document, headerCells, rows, columns, columnCount, nullptr, &document.skipped);
    document.closeSkipped();
    return document;
}

} // namespace VQryMoreReport
