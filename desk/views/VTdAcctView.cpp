/*
 * Runs the funds panel. Trading-account records, connected from the dispatcher's risk response
 * object, add or update one model row per account, and statistic updates rewrite the figures the
 * market side computes. A new row is shown only for the selected account or an account below it; a
 * change of selection refilters every row using the tree callbacks. Each record also updates the
 * cache's account stats, which the statistics dialog reads back in the order the proxy shows. The
 * header layout is read from the config files and saved to them.
 */
#include "VTdAcctView.h"

#include "FieldCopy.h"
#include "TdAcctExport.h"
#include "TradingFormulas.h"
#include "VBZData.h"
#include "VBZRiskRsp.h"
#include "VDispatcher.h"
#include "VTdAcctDlg.h"
#include "VTdAcctModel.h"
#include "ViewState.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const char* const kStatePath = "../config/VTdAcctView";
const char* const kStateBackup = "../config/VTdAcctView.bac";

// A function-local static holding one width override shared by every panel; when it is empty, the
// primary screen's available width is used.
std::function<int()>& availableWidth()
{
    static std::function<int()> width;
    return width;
}

// Every column a record rewrites: all but the market value.
VTdAcctModel::Columns recordColumns()
{
    // Leaves the market value to doStatistic, so a record update never overwrites it.
    VTdAcctModel::Columns columns;
    columns.set();
    columns.reset(VTdAcctModel::MarketValue);
    return columns;
}
} // namespace

VTdAcctView::VTdAcctView(QWidget* parent) : VPanel(parent)
{
    setObjectName("VTdAcctView");
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");
    layout->setContentsMargins(0, 0, 0, 0);
    m_pView = new QTableView(this);
    m_pView->setObjectName("tb_view");
    layout->addWidget(m_pView);
    setWindowTitle("资金状况");
    QMetaObject::connectSlotsByName(this);

    m_pModel = new VTdAcctModel(m_pView);
    m_pProxy = new VTdAcctProxy(m_pModel, m_pView);
    setUpFundsTable(m_pView, m_pProxy);

    // Records arrive from the link library's threads, queued as byte copies.
    qRegisterMetaType<kuno::risk::TradingAccount>("kuno::risk::TradingAccount");
    // Without a dispatcher or its response object, the panel receives no records.
    if (VDispatcher* dispatcher = VDispatcher::instance(); dispatcher != nullptr && dispatcher->bzRiskRsp() != nullptr)
        connect(dispatcher->bzRiskRsp(), &VBZRiskRsp::onRecvTradingAccountData, this,
                &VTdAcctView::doRecvTradingAccountData);

    readViewSatate(kStatePath, kStateBackup);
    // The rows start in arrival order whatever indicator was saved.
    setUpFundsColumns(m_pView, this);
    connect(m_pView->horizontalHeader(), &QHeaderView::sectionClicked, this, &VTdAcctView::doSort);

    m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pView, &QWidget::customContextMenuRequested, this, &VTdAcctView::doRightMenu);
    m_pMenu = new QMenu(m_pView);
    connect(m_pMenu->addAction("统计所有"), &QAction::triggered, this, &VTdAcctView::doAllAction);
    connect(m_pMenu->addAction("统计子账号"), &QAction::triggered, this, &VTdAcctView::doOutCurrAction);
    connect(m_pMenu->addAction("导出到Excel"), &QAction::triggered, this, &VTdAcctView::doExportToExcel);
}

VTdAcctView::~VTdAcctView()
{
    // Unless the main window's close saved it; only logs a failure.
    saveHeaderState();
}

QString VTdAcctView::writeHeaderState()
{
    return saveViewSatate(kStatePath, kStateBackup);
}

QString VTdAcctView::saveViewSatate(const QString& path, const QString& backupPath)
{
    return ::saveViewSatate(m_pView->horizontalHeader(), path, backupPath);
}

void VTdAcctView::readViewSatate(const QString& path, const QString& backupPath)
{
    ::readViewSatate(m_pView->horizontalHeader(), path, backupPath);
}

void VTdAcctView::setAccountTree(AccountTree tree)
{
    m_oTree = std::move(tree);
}

void VTdAcctView::setAvailableWidth(std::function<int()> width)
{
    availableWidth() = std::move(width);
}

QString VTdAcctView::currentAccount() const
{
    // Empty when no tree callback is set.
    return m_oTree.currentAccount ? m_oTree.currentAccount() : QString();
}

bool VTdAcctView::showsNewRow(const QString& key) const
{
    const QString current = currentAccount();
    // With nothing selected, every new row shows; otherwise only the selected account and those
    // below it.
    if (current.isEmpty() || current == key)
        return true;
    // A missing isDescendant callback hides the row.
    return m_oTree.isDescendant && m_oTree.isDescendant(key, current);
}

void VTdAcctView::doRecvTradingAccountData(const kuno::risk::TradingAccount& record)
{
    const QString key = fieldText(record.AccountID);
    const int row = m_pModel->rowOf(key);
    // For an existing row, all record columns are rewritten and the record is merged into the
    // cache's stat.
    if (row >= 0) {
        m_pModel->setCells(row, VTdAcctModel::recordCells(record), recordColumns());
        g_pBZData->mergeTradingAccountStat(record);
        return;
    }
    // A new row needs an id, so a record with an empty one is dropped.
    if (key.isEmpty())
        return;
    VTdAcctModel::Cells cells = VTdAcctModel::recordCells(record);
    // New rows show the dash text until a statistic arrives; setCells then sees the type change
    // and updates the cell.
    cells[VTdAcctModel::MarketValue] = QStringLiteral("--");
    m_pModel->appendRow(cells, showsNewRow(key));

    TradingAccountStat stat{};
    // Assigns only the record base into a value-initialised stat, so its own fields start at zero.
    static_cast<kuno::risk::TradingAccount&>(stat) = record;
    g_pBZData->setTradingAccountStat(stat);
}

void VTdAcctView::doStatistic(const QString& account, const double&, const double&, const double& positionProfit,
                              const double& marketValue)
{
    // Statistics for accounts without a row are dropped.
    const int row = m_pModel->rowOf(account);
    if (row < 0)
        return;
    // The cache applies the new position profit and market value and returns the record the other
    // figures are derived from.
    const kuno::risk::TradingAccount record = g_pBZData->applyStatistic(account, positionProfit, marketValue);
    const double equity = dynamicEquity(record);
    VTdAcctModel::Cells cells;
    VTdAcctModel::Columns columns;
    const auto put = [&](int column, const QVariant& value) {
        cells[column] = value;
        columns.set(column);
    };
    put(VTdAcctModel::DynamicEquity, equity);
    put(VTdAcctModel::NetProfit, netProfit(record));
    put(VTdAcctModel::PositionProfit, positionProfit);
    put(VTdAcctModel::ClientFunds, equity - record.Credit);
    put(VTdAcctModel::RiskDegree, riskDegree(record.CurrMargin, equity));
    put(VTdAcctModel::NetValue, record.NetValue);
    put(VTdAcctModel::Shares, record.Shares);
    put(VTdAcctModel::MarketValue, marketValue);
    // Only the columns set in the mask are written; the empty cells elsewhere are ignored.
    m_pModel->setCells(row, cells, columns);
}

void VTdAcctView::doCurrentAccountChange(const QString& account)
{
    // Shows the account and every account below it; without a childAccounts callback, only the
    // account itself.
    const QStringList children = m_oTree.childAccounts ? m_oTree.childAccounts(account) : QStringList();
    const QSet<QString> below(children.begin(), children.end());
    // The proxy is refiltered only when some flag changed.
    if (m_pModel->setShown([&](const QString& key) { return key == account || below.contains(key); }))
        m_pProxy->refilter();
    const int row = m_pModel->rowOf(account);
    if (row >= 0)
        m_pView->setCurrentIndex(m_pProxy->mapFromSource(m_pModel->index(row, 0)));
}

void VTdAcctView::doCurrentAccountUpdate(const QString&) {}

// Refreshes only the account-type cell, from the cache.
void VTdAcctView::doAcctChildCountChange(const QString& account)
{
    const int row = m_pModel->rowOf(account);
    if (row < 0)
        return;
    VTdAcctModel::Cells cells;
    cells[VTdAcctModel::AccountType] = g_pBZData->accountTypeText(account);
    m_pModel->setCells(row, cells, VTdAcctModel::Columns().set(VTdAcctModel::AccountType));
}

void VTdAcctView::doSort(int column)
{
    m_pProxy->sortBy(column, m_pView->horizontalHeader()->sortIndicatorOrder());
}

void VTdAcctView::doRightMenu(const QPoint&)
{
    m_pMenu->exec(QCursor::pos());
}

void VTdAcctView::doAllAction(bool)
{
    openStatistics(false);
}

void VTdAcctView::doOutCurrAction(bool)
{
    openStatistics(true);
}

void VTdAcctView::openStatistics(bool subAccountsOnly)
{
    VTdAcctDlg dialog(this);
    fillStatistics(dialog, subAccountsOnly);
    // Uses the override when set, else the primary screen's available width. The dialog is modal
    // and lives on the stack.
    dialog.fitTo(availableWidth() ? availableWidth()()
                                  : QGuiApplication::primaryScreen()->availableGeometry().width());
    dialog.exec();
}

void VTdAcctView::fillStatistics(VTdAcctDlg& dialog, bool subAccountsOnly) const
{
    // Only the sub-account mode excludes the selected account.
    const QString current = subAccountsOnly ? currentAccount() : QString();
    // The shown rows in the order shown.
    for (int row = 0; row < m_pProxy->rowCount(); ++row) {
        // Reads ids through the proxy, so filtered-out rows are left out and the shown order is
        // kept.
        const QString key = m_pProxy->index(row, VTdAcctModel::AccountID).data().toString();
        TradingAccountStat stat{};
        g_pBZData->getTradingAccountStat(stat, key);
        // Accounts the cache holds no stat for come back with an empty id and are skipped.
        if (fieldText(stat.AccountID).isEmpty() || (subAccountsOnly && key == current))
            continue;
        dialog.addStatRow(stat);
    }
    // The totals row is added after every stat row.
    dialog.addTotalRow();
}

void VTdAcctView::doExportToExcel(bool)
{
    // A popup on the stack at the cursor shows the export's progress and is destroyed when the
    // slot returns.
    QProgressBar progress;
    progress.setWindowFlags(Qt::Popup);
    progress.move(QCursor::pos());
    exportFundsTable(this, m_pView, m_pModel->rowCount(), &progress);
}

void VTdAcctView::removeAccount(const QString& account)
{
    // Only the model row is removed; the cache's entry is left alone.
    const int row = m_pModel->rowOf(account);
    if (row >= 0)
        m_pModel->removeRowAt(row);
}
