#pragma once

#include "KunoRiskRecords.h"
#include "TradingAccountStat.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QVector>

#include <array>
#include <bitset>
#include <functional>

// The funds table of the funds panel and of the account statistics dialog:
// one row per account in arrival order, each with a shown flag and a place
// in the order the user last sorted by. Numbers are doubles in the display
// and edit roles; the delegates format them.
class VTdAcctModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        AccountID,
        AccountName,
        PreBalance,
        DynamicEquity,
        NetProfit,
        CloseProfit,
        PositionProfit,
        Commission,
        FrozenCash,
        Available,
        WithdrawQuota,
        CurrMargin,
        MarketValue,
        DepositWithdraw,
        Credit,
        ClientFunds,
        RiskDegree,
        AccountType,
        NetValue,
        Shares,
        ColumnCount
    };
    using Cells = std::array<QVariant, ColumnCount>;
    using Columns = std::bitset<ColumnCount>;

    explicit VTdAcctModel(QObject* parent = nullptr);

    static QString headerText(int column);
    // Account id, name and type are text; the others are numbers.
    static bool isTextColumn(int column);
    // The cells a record gives, the market value left empty; alias and type
    // text come from the cache.
    static Cells recordCells(const kuno::risk::TradingAccount& record);
    // The cells of a stat, market value included.
    static Cells statCells(const TradingAccountStat& stat);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row whose column 0 is the key, -1 when none.
    int rowOf(const QString& key) const;
    QString key(int row) const;
    const Cells& cells(int row) const { return m_oRows[row].cells; }
    int appendRow(const Cells& cells, bool shown);
    // Writes the given columns of a row: one dataChanged over the columns
    // whose value changed, none when nothing did.
    void setCells(int row, const Cells& cells, Columns columns);
    void removeRowAt(int row);

    bool isShown(int row) const { return m_oRows[row].shown; }
    // Sets each row's flag; true when a flag changed.
    bool setShown(const std::function<bool(const QString& key)>& shown);
    // Orders the rows by a column as the user's sort does; later rows go
    // after them. The model's rows stay where they are.
    void sortOrder(int column, Qt::SortOrder order);
    int order(int row) const { return m_oRows[row].order; }

private:
    struct Row
    {
        Cells cells;
        bool shown = true;
        int order = 0;
    };
    QVector<Row> m_oRows;
    QHash<QString, int> m_oIndex;
    int m_nNextOrder = 0;
};

class QTableView;

// The table settings the funds panel and the statistics dialog share: the
// last section stretching, interactive sizes, no vertical header, no
// editing, whole rows selected; then the model set on the table.
void setUpFundsTable(QTableView* table, QAbstractItemModel* model);
// The sort indicator at column 0 ascending, shown, clicks reaching the
// header; the number delegates (2 decimals, the net value 4), children of
// the owner.
void setUpFundsColumns(QTableView* table, QObject* owner);

// What the table shows of the model: the shown rows, in the sorted order.
// It re-sorts only when the model's order changes, never on a value change.
class VTdAcctProxy final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit VTdAcctProxy(VTdAcctModel* model, QObject* parent = nullptr);

    // Sorts by a column, as a click on its header section does.
    void sortBy(int column, Qt::SortOrder order);
    // After the model's shown flags changed.
    void refilter() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    VTdAcctModel* m_pModel;
};
