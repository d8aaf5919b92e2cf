#pragma once

class QProgressBar;
class QTableView;
class QWidget;

// The export of the funds panel and of the statistics dialog: the message
// "没有数据可以导出" when the table holds no row (hidden ones included),
// else the file question, the sheet "TradingAccount" of the 20 columns of
// the shown rows, the progress in the bar and a message with the count; a
// failed export says why in a box, and what became of the file there.
// Returns the export's result, 0 when it did not run.
int exportFundsTable(QWidget* parent, QTableView* view, int rowCount, QProgressBar* progress);
