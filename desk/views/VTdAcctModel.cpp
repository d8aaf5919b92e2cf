/*
 * Holds the funds rows as arrays of twenty variants, each with a shown flag and a sort place, plus
 * a hash from account id to row. The proxy filters by the flag and sorts by the place. Callers
 * build cells with recordCells or statCells, add rows with appendRow, and update them with
 * setCells, which signals only changed columns. A header click reaches sortOrder through the
 * proxy's sortBy, which renumbers the places and invalidates the proxy. New rows take places after
 * the sorted ones. The two free functions configure each funds table the same way.
 */
#include "VTdAcctModel.h"

#include "CellSort.h"
#include "ColumnFit.h"
#include "FieldCopy.h"
#include "TradingFormulas.h"
#include "VBZData.h"
#include "VDoubleDelegate.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace {

// Indexed by the Column enum, so its order must follow the enum's.
const char* const kHeaders[VTdAcctModel::ColumnCount] = {
    "账号",     "账号名称", "昨日结存", "动态权益", "净盈利",   "平仓盈亏", "持仓盈亏",
    "手续费",   "冻结的资金", "可用资金", "可取资金", "占用的保证金", "总市值", "出入金",
    "信用额度", "客户资金", "风险度",   "账号类型", "净值",     "份额",
};

} // namespace

VTdAcctModel::VTdAcctModel(QObject* parent) : QAbstractTableModel(parent) {}

QString VTdAcctModel::headerText(int column)
{
    // Out-of-range columns give an empty string instead of reading past the array.
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kHeaders[column]) : QString();
}

bool VTdAcctModel::isTextColumn(int column)
{
    return column == AccountID || column == AccountName || column == AccountType;
}

VTdAcctModel::Cells VTdAcctModel::recordCells(const kuno::risk::TradingAccount& record)
{
    const QString id = fieldText(record.AccountID);
    const double equity = dynamicEquity(record);
    Cells cells;
    cells[AccountID] = id;
    // The alias and the type text come from the global cache, not from the record.
    cells[AccountName] = g_pBZData->accountAlias(id);
    cells[PreBalance] = record.PreBalance;
    cells[DynamicEquity] = equity;
    cells[NetProfit] = netProfit(record);
    cells[CloseProfit] = record.CloseProfit;
    cells[PositionProfit] = record.PositionProfit;
    cells[Commission] = record.Commission;
    cells[FrozenCash] = record.FrozenCash;
    cells[Available] = record.Available;
    cells[WithdrawQuota] = record.WithdrawQuota;
    cells[CurrMargin] = record.CurrMargin;
    // Deposit 500 with withdraw 200 shows as one net figure of 300.
    cells[DepositWithdraw] = record.Deposit - record.Withdraw;
    cells[Credit] = record.Credit;
    // Equity less credit: equity 1000 with credit 300 gives 700.
    cells[ClientFunds] = equity - record.Credit;
    cells[RiskDegree] = riskDegree(record.CurrMargin, equity);
    cells[AccountType] = g_pBZData->accountTypeText(id);
    cells[NetValue] = record.NetValue;
    cells[Shares] = record.Shares;
    return cells;
}

VTdAcctModel::Cells VTdAcctModel::statCells(const TradingAccountStat& stat)
{
    // The stat is read as its record base, so every record column matches recordCells; only the
    // market value is added.
    Cells cells = recordCells(stat);
    cells[MarketValue] = stat.MarketValue;
    return cells;
}

int VTdAcctModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_oRows.size();
}

int VTdAcctModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VTdAcctModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_oRows.size() || index.column() >= ColumnCount)
        return {};
    // Both roles return the raw variant; number formatting is left to the delegates.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_oRows[index.row()].cells[index.column()];
}

QVariant VTdAcctModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headerText(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

int VTdAcctModel::rowOf(const QString& key) const
{
    return m_oIndex.value(key, -1);
}

QString VTdAcctModel::key(int row) const
{
    // There is no range check, so row must be a valid model row.
    return m_oRows[row].cells[AccountID].toString();
}

int VTdAcctModel::appendRow(const Cells& cells, bool shown)
{
    const int row = m_oRows.size();
    beginInsertRows(QModelIndex(), row, row);
    // Each row takes the next place, so a new row appears after all rows the last sort placed.
    m_oRows.append(Row{cells, shown, m_nNextOrder++});
    // The first row of a key is the one found, as a scan from the top would.
    m_oIndex.insert(cells[AccountID].toString(), m_oIndex.value(cells[AccountID].toString(), row));
    endInsertRows();
    return row;
}

void VTdAcctModel::setCells(int row, const Cells& cells, Columns columns)
{
    Cells& target = m_oRows[row].cells;
    // first starts past the end and last before the start, so last stays -1 when nothing changed
    // and no signal is sent.
    int first = ColumnCount;
    int last = -1;
    for (int column = 0; column < ColumnCount; ++column) {
        if (!columns[column])
            continue;
        // Compared by type and value: 0.0 replacing the "--" is a change.
        if (target[column].userType() == cells[column].userType() && target[column] == cells[column])
            continue;
        // The signal spans from the first to the last changed column, unchanged ones between
        // included: changes at columns 3 and 7 emit one range from 3 to 7.
        target[column] = cells[column];
        first = std::min(first, column);
        last = column;
    }
    if (last >= 0)
        emit dataChanged(index(row, first), index(row, last), {Qt::DisplayRole, Qt::EditRole});
}

void VTdAcctModel::removeRowAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_oRows.remove(row);
    // Every row after the removed one shifts down, so the whole hash is rebuilt. Walking from the
    // end lets the lowest row of a duplicate key win, as in appendRow.
    m_oIndex.clear();
    for (int i = m_oRows.size() - 1; i >= 0; --i)
        m_oIndex.insert(m_oRows[i].cells[AccountID].toString(), i);
    endRemoveRows();
}

bool VTdAcctModel::setShown(const std::function<bool(const QString& key)>& shown)
{
    bool changed = false;
    for (Row& row : m_oRows) {
        const bool now = shown(row.cells[AccountID].toString());
        // The loop does not stop at the first change, so every row's flag is written.
        changed = changed || now != row.shown;
        row.shown = now;
    }
    return changed;
}

void VTdAcctModel::sortOrder(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    const bool numeric = !isTextColumn(column);
    QVector<int> rows(m_oRows.size());
    std::iota(rows.begin(), rows.end(), 0);
    // Text columns sort as text and the others as numbers. Only the places change; m_oRows keeps
    // its order, so row numbers and the hash stay valid.
    sortRowsByCell(rows, order, [&](int row) { return CellSortKey::of(m_oRows[row].cells[column], numeric); });
    for (int place = 0; place < rows.size(); ++place)
        m_oRows[rows[place]].order = place;
    m_nNextOrder = rows.size();
}

VTdAcctProxy::VTdAcctProxy(VTdAcctModel* model, QObject* parent) : QSortFilterProxyModel(parent), m_pModel(model)
{
    setSourceModel(model);
    // Values change many times a second: rows move only when the user sorts.
    setDynamicSortFilter(false);
    // Sets column 0 as the sort column so that lessThan orders the rows. With dynamic sorting off,
    // the proxy sorts again only when invalidated.
    QSortFilterProxyModel::sort(0, Qt::AscendingOrder);
}

void VTdAcctProxy::sortBy(int column, Qt::SortOrder order)
{
    m_pModel->sortOrder(column, order);
    // invalidate re-applies both the filter and the sort, so the new places take effect at once.
    invalidate();
}

bool VTdAcctProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return m_pModel->isShown(sourceRow);
}

bool VTdAcctProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The column compared is ignored; only the model's places decide the order.
    return m_pModel->order(left.row()) < m_pModel->order(right.row());
}

void setUpFundsTable(QTableView* table, QAbstractItemModel* model)
{
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->adjustSize();
    table->setModel(model);
    QHash<int, QString> samples;
    // Only number columns get a money sample to size their width by.
    for (int column = 0; column < VTdAcctModel::ColumnCount; ++column)
        if (!VTdAcctModel::isTextColumn(column))
            samples.insert(column, moneySample());
    keepColumnsFitting(table, samples);
}

void setUpFundsColumns(QTableView* table, QObject* owner)
{
    QHeaderView* header = table->horizontalHeader();
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);

    auto* money = new VDoubleDelegate(owner, 2);
    // Covers every column from PreBalance to RiskDegree in enum order, so a column inserted into
    // that range gets two decimals.
    for (int column = VTdAcctModel::PreBalance; column <= VTdAcctModel::RiskDegree; ++column)
        table->setItemDelegateForColumn(column, money);
    table->setItemDelegateForColumn(VTdAcctModel::Shares, money);
    table->setItemDelegateForColumn(VTdAcctModel::NetValue, new VDoubleDelegate(owner, 4));
}
