#pragma once

#include "KunoRiskRecords.h"
#include "VPanel.h"

#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QTableView;
class VTdAcctDlg;
class VTdAcctModel;
class VTdAcctProxy;

// The dock panel "资金状况": one row of money figures per account, from the
// trading-account records the risk servers send and the position profit and
// market value the market-data side computes. It shows the selected
// account's row and those of the accounts below it, keeps the cache's
// account stats in step, and opens the statistics dialog and the export
// from its menu. GUI thread only.
class VTdAcctView final : public VPanel
{
    Q_OBJECT

public:
    // What the panel asks of the account tree.
    struct AccountTree
    {
        std::function<QString()> currentAccount;
        // Every account below the given one, at any depth.
        std::function<QStringList(const QString& account)> childAccounts;
        // Whether the account lies below the ancestor, at any depth.
        std::function<bool(const QString& account, const QString& ancestor)> isDescendant;
    };

    explicit VTdAcctView(QWidget* parent = nullptr);
    ~VTdAcctView() override;

    // Until a tree is set nothing counts as selected.
    void setAccountTree(AccountTree tree);
    // The width the statistics dialog's size rule reads; tests set their own,
    // an empty function restores the screen's available width.
    static void setAvailableWidth(std::function<int()> width);

    // An account left the tree: its row goes, the cache keeps its figures.
    void removeAccount(const QString& account);

    // The statistics dialog's rows: the shown rows, in the order shown, that
    // the cache holds; for the sub-accounts only, without the selected one.
    void fillStatistics(VTdAcctDlg& dialog, bool subAccountsOnly) const;

    QTableView* tableView() const { return m_pView; }
    VTdAcctModel* model() const { return m_pModel; }
    VTdAcctProxy* proxy() const { return m_pProxy; }
    QMenu* menu() const { return m_pMenu; }

    // The header state files.
    QString saveViewSatate(const QString& path, const QString& backupPath);
    void readViewSatate(const QString& path, const QString& backupPath);

public slots:
    void doRecvTradingAccountData(const kuno::risk::TradingAccount& record);
    // Margin and commission are not shown here.
    void doStatistic(const QString& account, const double& margin, const double& commission,
                     const double& positionProfit, const double& marketValue);
    void doCurrentAccountChange(const QString& account);
    void doCurrentAccountUpdate(const QString& account);
    void doAcctChildCountChange(const QString& account);
    void doSort(int column);
    void doRightMenu(const QPoint& pos);
    void doAllAction(bool checked = false);
    void doOutCurrAction(bool checked = false);
    void doExportToExcel(bool checked = false);

protected:
    QString writeHeaderState() override;

private:
    QString currentAccount() const;
    bool showsNewRow(const QString& key) const;
    void openStatistics(bool subAccountsOnly);

    QTableView* m_pView = nullptr;
    VTdAcctModel* m_pModel = nullptr;
    VTdAcctProxy* m_pProxy = nullptr;
    QMenu* m_pMenu = nullptr;
    AccountTree m_oTree;
};
