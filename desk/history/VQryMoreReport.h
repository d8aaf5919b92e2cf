#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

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
// anything else as its text: integers in decimal, null and missing empty.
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

// The cell of one column for one row (a row that is no object has no fields).
QString cell(const QVariantMap& row, const Column& column);

// Keeps a row or skips it.
using RowFilter = bool (*)(const QVariantMap& row);

// Appends the table tag, the header row (one literal of <th> cells), a row
// for each element the filter keeps, and the closing tag; returns the number
// of rows written.
int appendTable(QString& html, const char* headerCells, const QVariantList& rows, const Column* columns,
                int columnCount, RowFilter keep = nullptr);

// A list report: the title, the account ("所有" when empty), the date range,
// the rule and one table of the answer's elements (a top level that is no
// array gives none).
QString listReport(const char* title, const VQryMoreHeader& header, const QVariant& answer,
                   const char* headerCells, const Column* columns, int columnCount);

} // namespace VQryMoreReport
