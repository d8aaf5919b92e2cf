/*
 * Builds the statistics dialog's table, export button and progress bar, and keeps per-column
 * running totals as rows are added. The caller adds each account with addStatRow and then calls
 * addTotalRow once; the totals row takes its numbers from those running totals. The table shows
 * the model through the proxy, and header clicks re-sort it through doSort. The export button
 * reaches on_btn_excel_clicked by its object name through connectSlotsByName.
 */
#include "VTdAcctDlg.h"

#include "TdAcctExport.h"
#include "VTdAcctModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

// m_oTotals is a fixed array of 20, so the model's column count must match it exactly.
static_assert(VTdAcctModel::ColumnCount == 20, "one running total per column");

VTdAcctDlg::VTdAcctDlg(QWidget* parent) : MDialog(parent)
{
    setObjectName("VTdAcctDlg");
    resize(598, 383);
    setWindowTitle("账号统计");
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    m_pView = new QTableView(this);
    m_pView->setObjectName("tb_view");
    verticalLayout->addWidget(m_pView);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
    m_pExcelButton = new QPushButton("导出Excel", this);
    m_pExcelButton->setObjectName("btn_excel");
    horizontalLayout->addWidget(m_pExcelButton);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("progressBar");
    horizontalLayout->addWidget(m_pProgress);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout);
    // Links on_btn_excel_clicked to btn_excel by name, so it must run after the button is named.
    QMetaObject::connectSlotsByName(this);

    m_pModel = new VTdAcctModel(m_pView);
    m_pProxy = new VTdAcctProxy(m_pModel, m_pView);
    setUpFundsTable(m_pView, m_pProxy);
    qRegisterMetaType<kuno::risk::TradingAccount>("kuno::risk::TradingAccount");
    setUpFundsColumns(m_pView, this);
    connect(m_pView->horizontalHeader(), &QHeaderView::sectionClicked, this, &VTdAcctDlg::doSort);
    // Hidden here; the export slot hides it again when the export call returns.
    m_pProgress->hide();

    m_sTotalLabel = QStringLiteral("合计:");
}

VTdAcctDlg::~VTdAcctDlg() = default;

void VTdAcctDlg::addStatRow(const TradingAccountStat& stat)
{
    const VTdAcctModel::Cells cells = VTdAcctModel::statCells(stat);
    for (int column = 0; column < VTdAcctModel::ColumnCount; ++column)
        if (!VTdAcctModel::isTextColumn(column))
            m_oTotals[column] += cells[column].toDouble();
    m_pModel->appendRow(cells, true);
}

void VTdAcctDlg::addTotalRow()
{
    // Starts from the running totals; the three text cells are overwritten just below.
    VTdAcctModel::Cells cells;
    for (int column = 0; column < VTdAcctModel::ColumnCount; ++column)
        cells[column] = m_oTotals[column];
    cells[VTdAcctModel::AccountID] = m_sTotalLabel;
    cells[VTdAcctModel::AccountName] = QStringLiteral("...");
    cells[VTdAcctModel::AccountType] = QStringLiteral("---");
    // The margin over the equity of all accounts, not a sum of percentages.
    const double equity = m_oTotals[VTdAcctModel::DynamicEquity];
    // Zero total equity gives 0 instead of dividing by zero. For example, margins 300 and 200 over
    // equities of 1000 each give 500 / 2000 * 100 = 25, while summing the percentages would give
    // 50.
    cells[VTdAcctModel::RiskDegree] = equity == 0 ? 0.0 : m_oTotals[VTdAcctModel::CurrMargin] / equity * 100;
    m_pModel->appendRow(cells, true);
}

void VTdAcctDlg::fitTo(int availableWidth)
{
    // availableWidth is the width the caller passes; the fixed 1500 by 500 size is used only when
    // it fits.
    if (availableWidth > 1500)
        resize(1500, 500);
    else
        showMaximized();
}

void VTdAcctDlg::doSort(int column)
{
    // Uses the order the header indicator currently shows; the proxy then orders rows by the
    // places the model assigns.
    m_pProxy->sortBy(column, m_pView->horizontalHeader()->sortIndicatorOrder());
}

void VTdAcctDlg::on_btn_excel_clicked()
{
    // The progress bar is hidden again once the export returns.
    exportFundsTable(this, m_pView, m_pModel->rowCount(), m_pProgress);
    m_pProgress->hide();
}
