#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <vector>

// The pieces the four history reports are made of: the cell formatter, the
// code tables, a table of columns written row by row, and the frame of a list
// report. Every text taken from the answer (and the account) is escaped after
// it is formatted; the reports' own literals, "&nbsp;" codes included, go in
// as they are.

// What a report's heading shows: the account and the date texts of the query
// the answer belongs to.
struct VQryMoreHeader
{
    QString account;
    QString begin;
    QString end;
};

namespace VQryMoreReport {

// A code and its cell text.
struct Code
{
    const char* code;
    const char* cell;
};

struct CodeTable
{
    const Code* codes;
    int count;
    const char* otherwise; // the cell of any other text
};

enum class Kind {
    Plain,        // the formatted value
    Price,        // the formatted value with the decimals of the row's instrument
    Coded,        // the plain text looked up in a code table
    TransferType, // the amount taken as a number: below 0 a withdrawal, else a deposit
    Time,         // the formatted value with every "T" made a blank
    Level,        // the value as an integer
    SendFlag,     // the value as an integer: not 0 sent, else failed
};

struct Column
{
    const char* key;
    Kind kind = Kind::Plain;
    const CodeTable* codes = nullptr;
};

// A double (a JSON number written with a fraction or an exponent) in fixed
// notation with the instrument's price decimals (2 without an instrument),
// "--" when it is out of range, anything else as its text: integers in
// decimal, null and missing empty.
QString formatValue(const QVariant& value, const QString& instrumentID = QString());

// The code tables the trade and settlement reports share.
extern const CodeTable kTradeDirection; // "0" buy, "1" sell, else empty
extern const CodeTable kOffsetFlag;     // "0" to "6", else empty

// The header cells of the trade tables (trade report, settlement's trades).
extern const char* const kTradeHeader;
// The transfer table, alike in the transfer report and the settlement's
// transfers section.
extern const char* const kTransferHeader;
constexpr int kTransferColumnCount = 9;
extern const Column kTransferColumns[kTransferColumnCount];

// The cell of one column for one row (a row that is no object has no fields),
// as the report's HTML writes it.
QString cell(const QVariantMap& row, const Column& column);

// A report as data: what the HTML says, block by block, so that the screen
// and the pages can draw it without laying out rich text. Nothing in it needs
// a GUI: it is built on a worker thread.
struct Table
{
    const char* headerCells = ""; // the literal of <th> cells
    QStringList header;           // their texts
    int columns = 0;
    QVector<QString> cells;       // row by row, each cell as the HTML writes it
    int rows() const { return columns > 0 ? cells.size() / columns : 0; }
};

struct Block
{
    enum Kind { Heading, Rule, TableAt, Line };
    Kind kind;
    QString text; // Heading, Line: the plain text
    int table = -1;
};

struct Document
{
    std::vector<Block> blocks;
    std::vector<Table> tables;
    int skipped = 0; // rows that were not records of the report

    void heading(const QString& text) { blocks.push_back({Block::Heading, text}); }
    void rule() { blocks.push_back({Block::Rule, QString()}); }
    void line(const QString& text) { blocks.push_back({Block::Line, text}); }
    // The line under the report that says how many rows were skipped.
    void closeSkipped();
};

// The report's HTML: the document's blocks as the report's literals.
QString toHtml(const Document& document);
// The report as plain text: a line for each heading and line, an empty line
// for the rule, a line of tab-separated cells for each table's header and
// each of its rows.
QString plainText(const Document& document);
// The lines of the text form that a block makes, and that the report makes.
int lineCount(const Block& block, const Document& document);
int lineCount(const Document& document);
// Lines [from, to) of the text form, each ending in a newline; stops early
// (with what it has) when cancel turns true.
QString plainText(const Document& document, int from, int to, const std::atomic<bool>* cancel = nullptr);
// A cell as it is shown: the HTML fragment decoded, the "&nbsp;" fillers in
// front of a word dropped so that the words of a column line up.
QString displayText(const QString& cellHtml);

// Keeps a row or skips it.
using RowFilter = bool (*)(const QVariantMap& row);

// Appends a table: the header (one literal of <th> cells), a row for each
// element the filter keeps. An element that is no object is no record: it is
// skipped and counted in *skipped. Returns the number of rows written.
int appendTable(Document& document, const char* headerCells, const QVariantList& rows, const Column* columns,
                int columnCount, RowFilter keep = nullptr, int* skipped = nullptr);

// A list report: the title, the account ("所有" when empty), the date range,
// the rule and one table of the answer's elements (a top level that is no
// array gives none).
Document listReport(const char* title, const VQryMoreHeader& header, const QVariant& answer,
                    const char* headerCells, const Column* columns, int columnCount);

} // namespace VQryMoreReport
