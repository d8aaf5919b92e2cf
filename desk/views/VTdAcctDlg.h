#pragma once

#include "MDialog.h"
#include "TradingAccountStat.h"

#include <array>

class QProgressBar;
class QPushButton;
class QTableView;
class VTdAcctModel;
class VTdAcctProxy;

// The modal dialog "账号统计": a snapshot of the chosen accounts' stats in
// the funds panel's columns, a totals row "合计:" under them, and the export
// of the whole table. The funds panel fills it before it runs.
class VTdAcctDlg final : public MDialog
{
    Q_OBJECT

public:
    explicit VTdAcctDlg(QWidget* parent = nullptr);
    ~VTdAcctDlg() override;

    void addStatRow(const TradingAccountStat& stat);
    void addTotalRow();
    // 1500 x 500 on a screen wider than 1500 pixels, else maximised.
    void fitTo(int availableWidth);

    QTableView* tableView() const { return m_pView; }
    VTdAcctModel* model() const { return m_pModel; }
    QProgressBar* progressBar() const { return m_pProgress; }

public slots:
    void doSort(int column);
    void on_btn_excel_clicked();

private:
    QTableView* m_pView = nullptr;
    QPushButton* m_pExcelButton = nullptr;
    QProgressBar* m_pProgress = nullptr;
    VTdAcctModel* m_pModel = nullptr;
    VTdAcctProxy* m_pProxy = nullptr;
    QString m_sTotalLabel;
    // Running totals, indexed by column (the text columns stay 0).
    std::array<double, 20> m_oTotals{};
};
