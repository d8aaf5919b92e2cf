#pragma once

// Reads a workbook back with an independent reader (python3-openpyxl): each
// sheet's rows, each cell's openpyxl type ("s" text, "n" number), value and
// number format ("General" when it has none).

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QVariant>

struct XlsxCell
{
    QString type;
    QVariant value;
    QString format;
};
using XlsxRows = QList<QList<XlsxCell>>;

struct XlsxBook
{
    bool read = false;
    QString error;
    QStringList sheetNames;
    QMap<QString, XlsxRows> sheets;
};

inline XlsxBook readXlsx(const QString& path)
{
    XlsxBook book;
    QProcess python;
    python.start(QStringLiteral(TOLLEN_PYTHON3), {QStringLiteral(READ_XLSX), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        book.error = QString::fromUtf8(python.readAllStandardError());
        return book;
    }
    const QJsonObject sheets = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (auto sheet = sheets.begin(); sheet != sheets.end(); ++sheet) {
        book.sheetNames << sheet.key();
        XlsxRows rows;
        for (const QJsonValue& row : sheet.value().toArray()) {
            QList<XlsxCell> cells;
            for (const QJsonValue& cell : row.toArray())
                cells.append({cell.toObject().value("t").toString(), cell.toObject().value("v").toVariant(),
                              cell.toObject().value("f").toString()});
            rows.append(cells);
        }
        book.sheets.insert(sheet.key(), rows);
    }
    book.read = true;
    return book;
}

// The texts of a row as the reader gives them (numbers in their shortest form).
inline QStringList xlsxRowTexts(const QList<XlsxCell>& row)
{
    QStringList texts;
    for (const XlsxCell& cell : row)
        texts << cell.value.toString();
    return texts;
}
