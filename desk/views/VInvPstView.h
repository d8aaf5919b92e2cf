#pragma once

#include "CThostFtdcMdApi.h"
#include "RiskMetaTypes.h"
#include "VItemDelegates.h"
#include "VPanel.h"

#include <QItemDelegate>
#include <QMap>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QTableView;
class QVBoxLayout;
class VInvPstFilter;
class VInvPstModel;

// Declared with the others; no column uses it.
class VTradeDelegate final : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;
};

// The dock panel of open positions ("持仓汇总"): one row per account,
// instrument and direction, of the current account of the account tree and
// its descendants. Position records add, rewrite or remove rows; the market
// feed rewrites the live columns. From a row: force close ("强平持仓"), the
// same position in the descendant accounts ("仓位明细"), and the
// close-position dialog on a double-click. GUI thread only.
class VInvPstView final : public VPanel
{
    Q_OBJECT

public:
    // What the view asks of the account tree; whoever builds the view sets
    // it (the main window with its tree, tests with a fixture). Unset parts
    // answer as an empty tree.
    struct AccountTree
    {
        std::function<QString()> currentAccount;
        // Every account below the given one.
        std::function<QStringList(const QString&)> childAccounts;
        // The same by depth below the account (1: direct children).
        std::function<QMap<int, QStringList>(const QString&)> childAccountsByDepth;
        // Whether the first account lies below the second.
        std::function<bool(const QString&, const QString&)> isDescendant;
        // Every account of the tree.
        std::function<QStringList()> accounts;
    };

    explicit VInvPstView(QWidget* parent = nullptr);
    ~VInvPstView() override;

    void setAccountTree(const AccountTree& tree) { m_oTree = tree; }
    // The market feed's live figures and ticks to this view, queued from the
    // feed's thread; for whoever wires the feed. False when the feed lacks
    // the signals.
    bool connectMarketFeed(QObject* feed);

    QTableView* tableView() const { return m_pView; }
    VInvPstModel* model() const { return m_pModel; }
    VInvPstFilter* filterModel() const { return m_pFilter; }
    QMenu* contextMenu() const { return m_pMenu; }
    QAction* closeAction() const { return m_pCloseAction; }
    QAction* detailAction() const { return m_pDetailAction; }

    // Fixed notation with the instrument's decimals, 2 without an instrument.
    static QString priceText(double value, const QString& instrument);
    // The text and the HTML detail of "仓位明细" for the menu row.
    QString detailHeading() const;
    QString detailHtml() const;

    // The header state files.
    QString saveViewSatate(const QString& path, const QString& backupPath);
    void readViewSatate(const QString& path, const QString& backupPath);

signals:
    void statistic(QString sAccount, double dMargin, double dCommission, double dPositionProfit,
                   double dPositionMarketValue);
    void onClosePosition(const QString& account, const QString& instrument, const char& direction,
                         const char& offsetFlag, const int& volume);

public slots:
    void doCurrentAccountChange(const QString& sAccount);
    void doCurrentAccountUpdate(const QString& sAccount);
    void doRecvInvPstData(const kuno::risk::InvestorPosition& in_Res);
    void doRightMenu(const QPoint& pos);
    void doBZClosePosition(bool flag);
    void doBZDetailPosition(bool flag);
    void doRecvMarketData(const CThostFtdcDepthMarketDataField& in_Data);
    void doDoubleClicked(const QModelIndex& index);
    void doUpdatePositionProfit(const QString& currAccount, const QString& instrument, const QString& direction,
                                double value, double price, double marketValue, double dOpenValue);
    void doSort(int column);

protected:
    QString writeHeaderState() override;

private:
    void setupTable();
    void createRightMenu();
    QString currentAccount() const;
    QStringList childAccounts(const QString& account) const;
    // The model row under a table index, -1 when none.
    int sourceRow(const QModelIndex& index) const;

    QVBoxLayout* m_pLayout = nullptr;
    QTableView* m_pView = nullptr;
    VInvPstModel* m_pModel = nullptr;
    VInvPstFilter* m_pFilter = nullptr;
    QMenu* m_pMenu = nullptr;
    QAction* m_pCloseAction = nullptr;
    QAction* m_pDetailAction = nullptr;
    QString m_sMenuAccount;
    QString m_sMenuInstrument;
    char m_cMenuDirection = 0;
    int m_iMenuVolume = 0;
    AccountTree m_oTree;
};
