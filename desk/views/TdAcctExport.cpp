/*
 * Exports the funds table to an Excel sheet. An empty table gets a message; otherwise the user is
 * asked for a file, each model column is described to the exporter, the exporter's row count
 * drives the progress bar, and the result is reported in a message.
 */
#include "TdAcctExport.h"

#include "MExportExcel.h"
#include "MMsgDlg.h"
#include "MSaveDialog.h"
#include "VDoubleDelegate.h"
#include "VTdAcctModel.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTableView>

int exportFundsTable(QWidget* parent, QTableView* view, int rowCount, QProgressBar* progress)
{
    if (rowCount < 1) {
        MMsgDlg::success(QStringLiteral("没有数据可以导出"), true, 5000);
        return 0;
    }
    const QString fileName = askSaveFileName(parent, QStringLiteral("Excel file"), QCoreApplication::applicationDirPath(),
                                             QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral("xlsx"));
    // An empty name ends the export with 0 and no message.
    if (fileName.isEmpty())
        return 0;

    MExportExcel exporter(fileName, QStringLiteral("TradingAccount"), view);
    for (int column = 0; column < VTdAcctModel::ColumnCount; ++column) {
        // Numbers go out with the decimals their column shows.
        const auto* shown = qobject_cast<VDoubleDelegate*>(view->itemDelegateForColumn(column));
        // Text columns go out as char(20) and the others as double, with -1 decimals where the
        // column has no VDoubleDelegate.
        exporter.addColumn(column, VTdAcctModel::headerText(column),
                           VTdAcctModel::isTextColumn(column) ? QStringLiteral("char(20)") : QStringLiteral("double"),
                           shown != nullptr ? shown->decimals() : -1);
    }
    // The bar counts the model's rows, not the rowCount argument.
    progress->setRange(0, view->model()->rowCount());
    progress->setValue(0);
    QObject::connect(&exporter, &MExportExcel::exportedRowCount, progress, &QProgressBar::setValue);
    progress->show();

    const int result = exporter.exportTable();
    if (result > 0)
        MMsgDlg::success(QStringLiteral("导出完成，共%1条数据").arg(result), true, 5000);
    // The user would otherwise open the file that was there as the export.
    else if (result < 0)
        MMsgDlg::error(QStringLiteral("导出失败:%1").arg(exporter.failure()), false, 0);
    return result;
}
