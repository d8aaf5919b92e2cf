#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QTableView;

// One sheet column: which model column fills it, its name in the first row
// and its type ("double" makes number cells, anything else text cells). With
// decimals of 0 or more a number is written rounded to them, with a number
// format of as many decimals, as the view shows it.
struct ExportColumn
{
    int modelColumn = 0;
    QString name;
    QString type;
    int decimals = -1;
};

// Writes the rows a table view shows, in the order shown, into one sheet of a
// new .xlsx workbook. The workbook is written beside the target under a
// temporary name and renamed over it only once it is complete, so a failed
// export keeps the file that was there; a replaced file keeps its mode. GUI
// thread only; one export per exporter.
class MExportExcel : public QObject
{
    Q_OBJECT

public:
    enum Result {
        NoColumns = -1,   // nothing was created
        NoDriver = -2,    // kept for callers; the writer is linked in, so never returned
        CannotWrite = -3, // the workbook could not be created, written or put in place
        CannotMakeSheet = -4,
    };

    MExportExcel(const QString& fileName, const QString& tableName, QTableView* view);
    ~MExportExcel() override;

    void addColumn(int modelColumn, const QString& name, const QString& type, int decimals = -1);
    // The count of rows written (header row excluded), or a Result.
    int exportTable();
    // Why the last export gave a Result, in the program's words for a box,
    // and what the target holds now ("磁盘空间不足,保留原文件" or
    // "…,未建文件"); empty after a success. The log has the system's text.
    QString failure() const;

signals:
    // The index of every shown row that is a multiple of 10, then the row
    // count reached.
    void exportedRowCount(int rows);

private:
    // Logs the reason; the box tells told, or the reason when it is in the program's words already.
    int failed(int result, const QString& reason, const QString& told = QString());

    QString m_sFileName;
    QString m_sTableName;
    QTableView* m_pView = nullptr;
    QList<ExportColumn*> m_oColumns;
    QString m_sFailure;
};
