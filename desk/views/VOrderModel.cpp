/*
 * Holds order rows as ten display texts each, with a hash from account and local order number to
 * row for lookups and a numbering of accounts for filter passes. VOrderView finds a record's row,
 * then appends or rewrites it; setHidden recomputes the hidden flags, which data returns under
 * HiddenRole. All four containers grow together in append and are emptied together in clear, so
 * row numbers and account numbers stay consistent until a reset.
 */
#include "VOrderModel.h"

#include "FieldCopy.h"
#include "VBZData.h"

#include <vector>

namespace {
const char* const kHeaders[VOrderModel::ColumnCount] = {"账号", "本地报单号", "合约代码", "买卖",     "开平",
                                                        "数量", "价格",       "报单状态", "委托时间", "状态信息"};
} // namespace

VOrderModel::VOrderModel(QObject* parent) : QAbstractTableModel(parent) {}

int VOrderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_oRows.size();
}

int VOrderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VOrderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_oRows.size())
        return QVariant();
    const Row& row = m_oRows[index.row()];
    if (role == Qt::DisplayRole)
        return row.cells[index.column()];
    if (role == HiddenRole)
        return row.hidden;
    return QVariant();
}

QVariant VOrderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

VOrderModel::Cells VOrderModel::cellTexts(const kuno::risk::CThostFtdcOrderField& order)
{
    const QString instrument = fieldText(order.InstrumentID);
    // Without the market data object, prices take 2 decimals.
    const int decimals = g_pBZData.isNull() ? 2 : g_pBZData->pricePrecision(instrument);
    // A single-character field holding a zero byte becomes an empty text rather than a NUL
    // character.
    return {fieldText(order.InvestorID),
            fieldText(order.OrderLocalID),
            instrument,
            QString(QChar::fromLatin1(order.Direction)).remove(QChar(0)),
            fieldText(order.CombOffsetFlag),
            QString::number(order.VolumeTotalOriginal),
            QString::number(order.LimitPrice, 'f', decimals),
            QString(QChar::fromLatin1(order.OrderStatus)).remove(QChar(0)),
            fieldText(order.InsertTime),
            fieldText(order.StatusMsg)};
}

int VOrderModel::find(const QString& account, const QString& localID) const
{
    return m_oIndex.value(Key(account, localID), -1);
}

int VOrderModel::append(const Cells& cells, bool hidden)
{
    const int row = m_oRows.size();
    beginInsertRows(QModelIndex(), row, row);
    // Accounts are numbered as they first appear: rows of accounts A, B, A get numbers 0, 1, 0.
    auto number = m_oAccountNumbers.constFind(cells[Account]);
    if (number == m_oAccountNumbers.constEnd()) {
        number = m_oAccountNumbers.insert(cells[Account], m_oAccounts.size());
        m_oAccounts.append(cells[Account]);
    }
    m_oRows.append(Row{cells, hidden, number.value()});
    // Indexing the same key again points it at the newest row.
    m_oIndex.insert(Key(cells[Account], cells[LocalID]), row);
    endInsertRows();
    return row;
}

void VOrderModel::rewrite(int row, const Cells& cells)
{
    Q_ASSERT(find(cells[Account], cells[LocalID]) == row);
    // The hidden flag and account number stay; only the texts change.
    m_oRows[row].cells = cells;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void VOrderModel::setHidden(const std::function<bool(const QString& account)>& hide)
{
    // One answer per account number, so the callback runs once per account however many rows that
    // account has.
    std::vector<char> answers(m_oAccounts.size());
    for (int number = 0; number < m_oAccounts.size(); ++number)
        answers[number] = hide(m_oAccounts[number]);
    int first = -1;
    int last = -1;
    for (int at = 0; at < m_oRows.size(); ++at) {
        Row& row = m_oRows[at];
        const bool hidden = answers[row.account] != 0;
        if (row.hidden == hidden)
            continue;
        row.hidden = hidden;
        if (first < 0)
            first = at;
        last = at;
    }
    // One signal spans first to last changed row: if rows 2 and 7 changed, it covers 2 through 7,
    // unchanged rows between included.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, 0), {HiddenRole});
}

void VOrderModel::clear()
{
    beginResetModel();
    m_oRows.clear();
    m_oIndex.clear();
    m_oAccounts.clear();
    m_oAccountNumbers.clear();
    endResetModel();
}
