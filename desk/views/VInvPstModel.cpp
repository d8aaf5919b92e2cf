#include "VInvPstModel.h"

#include <algorithm>
#include <numeric>

namespace {
const char* const kHeaders[VInvPstModel::ColumnCount] = {
    "投资者代码", "合约代码", "持仓多空", "开仓均价", "持仓均价",     "最新价",   "手续费",   "持仓盈亏",
    "逐笔盈亏",   "上日持仓", "今日持仓", "可平量",   "占用的保证金", "持仓市值", "投机套保", "持仓日期",
};
} // namespace

VInvPstModel::VInvPstModel(QObject* parent) : QAbstractTableModel(parent) {}

int VInvPstModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_oRows.size();
}

int VInvPstModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString VInvPstModel::columnHeader(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kHeaders[column]) : QString();
}

QString VInvPstModel::text(int row, int column) const
{
    const Row& r = m_oRows[row];
    switch (column) {
    case InvestorID:
        return r.account;
    case InstrumentID:
        return r.instrument;
    case PosiDirection:
        return charText(r.direction);
    case HedgeFlag:
        return charText(r.hedgeFlag);
    case PositionDate:
        return charText(r.positionDate);
    default:
        return QString::number(r.values[column], 'f', r.decimals[column]);
    }
}

QVariant VInvPstModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_oRows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return text(index.row(), index.column());
}

QVariant VInvPstModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole))
        return columnHeader(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

int VInvPstModel::findRow(const QString& account, const QString& instrument, const QString& direction) const
{
    if (direction.size() != 1 || direction.at(0).unicode() > 0xff)
        return -1;
    return m_oIndex.value(Key{account, instrument, char(direction.at(0).unicode())}, -1);
}

void VInvPstModel::appendRow(const Row& row)
{
    const int at = m_oRows.size();
    beginInsertRows(QModelIndex(), at, at);
    m_oRows.append(row);
    m_oIndex.insert(keyOf(row), at);
    endInsertRows();
}

void VInvPstModel::replaceRow(int row, const Row& values)
{
    Row& r = m_oRows[row];
    const bool visible = r.visible;
    if (!(keyOf(r) == keyOf(values))) {
        m_oIndex.remove(keyOf(r));
        m_oIndex.insert(keyOf(values), row);
    }
    r = values;
    r.visible = visible;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void VInvPstModel::removeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_oIndex.remove(keyOf(m_oRows[row]));
    m_oRows.remove(row);
    reindexFrom(row);
    endRemoveRows();
}

void VInvPstModel::updateLive(int row, double lastPrice, double positionProfit, double floatProfit,
                              double marketValue, int decimals)
{
    Row& r = m_oRows[row];
    r.setNumber(LastPrice, lastPrice, decimals);
    r.setNumber(PositionProfit, positionProfit, decimals);
    r.setNumber(FloatProfit, floatProfit, decimals);
    r.setNumber(MarketValue, marketValue, decimals);
    emit dataChanged(index(row, LastPrice), index(row, MarketValue), {Qt::DisplayRole, Qt::EditRole});
}

void VInvPstModel::setNumber(int row, int column, double value, int decimals)
{
    m_oRows[row].setNumber(column, value, decimals);
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole, Qt::EditRole});
}

void VInvPstModel::setVisibility(const std::function<bool(const QString&)>& visible)
{
    for (Row& r : m_oRows)
        r.visible = visible(r.account);
}

void VInvPstModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int count = m_oRows.size();
    QVector<QString> keys(count);
    for (int row = 0; row < count; ++row)
        keys[row] = text(row, column);
    QVector<int> byKey(count);
    std::iota(byKey.begin(), byKey.end(), 0);
    if (order == Qt::AscendingOrder)
        std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    else
        std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys[b] < keys[a]; });

    QVector<Row> sorted;
    sorted.reserve(count);
    QVector<int> newRow(count);
    for (int at = 0; at < count; ++at) {
        sorted.append(std::move(m_oRows[byKey[at]]));
        newRow[byKey[at]] = at;
    }
    m_oRows.swap(sorted);
    reindexFrom(0);

    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from)
        to.append(index(newRow[old.row()], old.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void VInvPstModel::reindexFrom(int first)
{
    if (first == 0)
        m_oIndex.clear();
    for (int row = first; row < m_oRows.size(); ++row)
        m_oIndex.insert(keyOf(m_oRows[row]), row);
}

VInvPstFilter::VInvPstFilter(QObject* parent) : QSortFilterProxyModel(parent)
{
    // Rows change visibility only when the account changes: no re-filtering
    // on every tick.
    setDynamicSortFilter(false);
}

bool VInvPstFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* model = static_cast<const VInvPstModel*>(sourceModel());
    return !sourceParent.isValid() && model->row(sourceRow).visible;
}
