/*
 * Holds position rows in a flat table model, and supplies a proxy that shows only the rows flagged
 * visible. The model hashes (account, instrument, direction) to row for lookups. It numbers each
 * account in order of first appearance, so visibility and sums work per account number. It also
 * keeps one stored copy of each account and instrument text for the rows to use. Every change to
 * the row vector updates the hash in the same step. The filter keeps two mappings, shown row to
 * model row and model row to shown row or -1. It follows the model's inserts, removals, data
 * changes and sorts, and rebuilds both mappings when visibility changes.
 */
#include "VInvPstModel.h"

#include "CellSort.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <vector>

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
        // Every other column is a number held by the row; an unknown column gives an empty text.
        return isNumberColumn(column) ? r.numberText(column) : QString();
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
    // The direction must be one character with a code up to 0xff, and is stored as a char. "0"
    // looks up the key with '0', while "" or a two-character text returns -1.
    if (direction.size() != 1 || direction.at(0).unicode() > 0xff)
        return -1;
    return m_oIndex.value(Key{account, instrument, char(direction.at(0).unicode())}, -1);
}

bool VInvPstModel::accountSums(const QString& account, double (&sums)[4]) const
{
    // Zeroed first, so callers still get zeros when this returns false.
    std::fill(std::begin(sums), std::end(sums), 0.0);
    const int number = m_oAccountNumbers.value(account, -1);
    // An account the model has never seen has no number.
    if (number < 0)
        return false;
    // Filled in this order: sums[0] is margin, [1] commission, [2] position profit and [3] market
    // value.
    const int columns[4] = {UseMargin, Commission, PositionProfit, MarketValue};
    bool held = false;
    for (const Row& r : m_oRows) {
        if (r.accountNumber != number)
            continue;
        held = true;
        for (int i = 0; i < 4; ++i)
            sums[i] += r.values[columns[i] - FirstNumber];
    }
    // Also false for an account whose rows were all removed, because account numbers stay
    // assigned.
    return held;
}

void VInvPstModel::appendRow(const Row& row)
{
    const int at = m_oRows.size();
    beginInsertRows(QModelIndex(), at, at);
    m_oRows.append(row);
    // Done after the append, so the row rewritten is the stored one.
    shareTexts(m_oRows.last());
    m_oIndex.insert(keyOf(m_oRows.last()), at);
    endInsertRows();
}

// Overwrites every value but keeps the row's visibility. The hash entry moves only when the new
// values carry a different key.
void VInvPstModel::replaceRow(int row, const Row& values)
{
    Row& r = m_oRows[row];
    const bool visible = r.visible;
    const bool moved = !(keyOf(r) == keyOf(values));
    if (moved)
        m_oIndex.remove(keyOf(r));
    r = values;
    r.visible = visible;
    shareTexts(r);
    if (moved)
        m_oIndex.insert(keyOf(r), row);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void VInvPstModel::removeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    // The key is removed before the row goes, and the rows after it are re-entered at their index
    // one lower.
    m_oIndex.remove(keyOf(m_oRows[row]));
    m_oRows.remove(row);
    reindexFrom(row);
    endRemoveRows();
}

// One dataChanged from LastPrice to MarketValue covers the four columns written and the columns
// between them.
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

int VInvPstModel::numberOf(const QString& account)
{
    // Numbers start at 0, follow first-seen order and index m_oAccounts: the first account gets 0
    // and the next new one 1. No number is ever given back.
    auto number = m_oAccountNumbers.constFind(account);
    if (number == m_oAccountNumbers.constEnd()) {
        number = m_oAccountNumbers.insert(account, m_oAccounts.size());
        m_oAccounts.append(account);
    }
    return number.value();
}

// Points the row's account and instrument at the model's stored texts, and records the account
// number that sums and visibility use.
void VInvPstModel::shareTexts(Row& r)
{
    r.accountNumber = numberOf(r.account);
    r.account = m_oAccounts[r.accountNumber];
    r.instrument = *m_oInstruments.insert(r.instrument);
}

void VInvPstModel::setVisibility(const std::function<bool(const QString&)>& visible)
{
    // The callback runs once per account number rather than once per row.
    std::vector<char> answers(m_oAccounts.size());
    for (int number = 0; number < m_oAccounts.size(); ++number)
        answers[number] = visible(m_oAccounts[number]);
    // Emits nothing; the filter picks up the flags on its next rebuild.
    for (Row& r : m_oRows)
        r.visible = answers[r.accountNumber] != 0;
}

void VInvPstModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // Emitted before any row moves, so listeners such as the filter capture their indexes against
    // the old order.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int count = m_oRows.size();
    // The numbers by the value shown, the ids and codes by their text.
    const bool numeric = !(column == InvestorID || column == InstrumentID || column == PosiDirection
                           || column == HedgeFlag || column == PositionDate);
    QVector<int> byKey(count);
    std::iota(byKey.begin(), byKey.end(), 0);
    sortRowsByCell(byKey, order, [&](int row) { return CellSortKey::of(text(row, column), numeric); });

    QVector<Row> sorted;
    sorted.reserve(count);
    // newRow maps each old row to its new position: if byKey is [2,0,1], old row 2 goes first and
    // newRow becomes [1,2,0].
    QVector<int> newRow(count);
    for (int at = 0; at < count; ++at) {
        sorted.append(std::move(m_oRows[byKey[at]]));
        newRow[byKey[at]] = at;
    }
    m_oRows.swap(sorted);
    // Any row may have moved, so the whole hash is rebuilt.
    reindexFrom(0);

    // Persistent indexes follow their rows to the new positions before layoutChanged is emitted.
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
    // Starting from 0, the hash is emptied first so no stale key survives. From a later row only
    // those rows' entries are rewritten; the caller has already removed the key of the deleted
    // row.
    if (first == 0)
        m_oIndex.clear();
    for (int row = first; row < m_oRows.size(); ++row)
        m_oIndex.insert(keyOf(m_oRows[row]), row);
}

VInvPstFilter::VInvPstFilter(QObject* parent) : QAbstractProxyModel(parent) {}

void VInvPstFilter::setSourceModel(QAbstractItemModel* model)
{
    beginResetModel();
    // Drops every connection from the previous model to this proxy.
    if (m_pModel != nullptr)
        disconnect(m_pModel, nullptr, this, nullptr);
    // A model of any other type leaves the proxy empty.
    m_pModel = qobject_cast<VInvPstModel*>(model);
    QAbstractProxyModel::setSourceModel(m_pModel);
    if (m_pModel != nullptr) {
        connect(m_pModel, &QAbstractItemModel::rowsInserted, this, &VInvPstFilter::onRowsInserted);
        connect(m_pModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &VInvPstFilter::onRowsAboutToBeRemoved);
        connect(m_pModel, &QAbstractItemModel::rowsRemoved, this, &VInvPstFilter::onRowsRemoved);
        connect(m_pModel, &QAbstractItemModel::dataChanged, this, &VInvPstFilter::onDataChanged);
        connect(m_pModel, &QAbstractItemModel::layoutAboutToBeChanged, this, &VInvPstFilter::beginLayout);
        // The sort has already moved the source persistent indexes taken by beginLayout, so after
        // the rebuild endLayout can map them to their new shown rows.
        connect(m_pModel, &QAbstractItemModel::layoutChanged, this, [this] {
            rebuild();
            endLayout();
        });
    }
    rebuild();
    endResetModel();
}

void VInvPstFilter::rebuild()
{
    m_oShown.clear();
    const int count = m_pModel != nullptr ? m_pModel->rowCount() : 0;
    // Example: visible flags true, false, true give m_oShown [0,2] and m_oShownAt [0,-1,1].
    m_oShownAt.fill(-1, count);
    for (int row = 0; row < count; ++row) {
        if (m_pModel->row(row).visible) {
            m_oShownAt[row] = m_oShown.size();
            m_oShown.append(row);
        }
    }
}

void VInvPstFilter::refilter()
{
    // Used after the model's visibility flags change, when shown rows may appear, vanish or shift
    // together.
    beginLayout();
    rebuild();
    endLayout();
}

void VInvPstFilter::beginLayout()
{
    emit layoutAboutToBeChanged();
    // Each persistent proxy index is kept as a source index, which survives the source's own
    // changes.
    m_oLayoutFrom = persistentIndexList();
    m_oLayoutSources.clear();
    for (const QModelIndex& index : m_oLayoutFrom)
        m_oLayoutSources.append(QPersistentModelIndex(mapToSource(index)));
}

void VInvPstFilter::endLayout()
{
    QModelIndexList to;
    to.reserve(m_oLayoutSources.size());
    for (const QPersistentModelIndex& source : m_oLayoutSources)
        to.append(mapFromSource(source));
    // Indexes on rows that are now hidden map to an invalid index.
    changePersistentIndexList(m_oLayoutFrom, to);
    m_oLayoutFrom.clear();
    m_oLayoutSources.clear();
    emit layoutChanged();
}

QModelIndex VInvPstFilter::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() >= m_oShown.size())
        return QModelIndex();
    return m_pModel->index(m_oShown[proxyIndex.row()], proxyIndex.column());
}

QModelIndex VInvPstFilter::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= m_oShownAt.size())
        return QModelIndex();
    const int row = m_oShownAt[sourceIndex.row()];
    // -1 in m_oShownAt marks a hidden row.
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QModelIndex VInvPstFilter::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_oShown.size() || column < 0 || column >= VInvPstModel::ColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex VInvPstFilter::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int VInvPstFilter::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_oShown.size();
}

int VInvPstFilter::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : VInvPstModel::ColumnCount;
}

QVariant VInvPstFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only column headers come from the model; row numbers are the proxy's own.
    if (orientation == Qt::Horizontal && m_pModel != nullptr)
        return m_pModel->headerData(section, orientation, role);
    return QAbstractItemModel::headerData(section, orientation, role);
}

void VInvPstFilter::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    if (first != m_oShownAt.size()) {
        // Not an append (the model only appends): the whole mapping again.
        refilter();
        return;
    }
    // New model rows come after all existing ones, so each visible one is appended to the end of
    // the shown list, with one insert signal per row.
    for (int row = first; row <= last; ++row) {
        // Every new model row gets an entry; hidden rows keep -1.
        m_oShownAt.append(-1);
        if (!m_pModel->row(row).visible)
            continue;
        const int at = m_oShown.size();
        beginInsertRows(QModelIndex(), at, at);
        m_oShown.append(row);
        m_oShownAt[row] = at;
        endInsertRows();
    }
}

void VInvPstFilter::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    m_iRemoveFirst = m_iRemoveLast = -1;
    if (parent.isValid())
        return;
    // Shown rows keep the model's order: the ones removed are one run.
    for (int row = first; row <= last; ++row) {
        const int at = m_oShownAt[row];
        if (at < 0)
            continue;
        if (m_iRemoveFirst < 0)
            m_iRemoveFirst = at;
        m_iRemoveLast = at;
    }
    // Announced before the model drops the rows, while the old mapping still holds.
    if (m_iRemoveFirst >= 0)
        beginRemoveRows(QModelIndex(), m_iRemoveFirst, m_iRemoveLast);
}

void VInvPstFilter::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int removed = last - first + 1;
    if (m_iRemoveFirst >= 0)
        m_oShown.remove(m_iRemoveFirst, m_iRemoveLast - m_iRemoveFirst + 1);
    // Example: flags true, false, true, true, true give m_oShown [0,2,3,4] and m_oShownAt
    // [0,-1,1,2,3]. Removing model rows 2 to 3 (shown rows 1 to 2) leaves [0,4], shifted to [0,2],
    // and [0,-1,3], shifted to [0,-1,1].
    m_oShownAt.remove(first, removed);
    const int shownRemoved = m_iRemoveFirst >= 0 ? m_iRemoveLast - m_iRemoveFirst + 1 : 0;
    for (int& row : m_oShown)
        if (row > last)
            row -= removed;
    for (int& at : m_oShownAt)
        if (at > m_iRemoveLast && m_iRemoveLast >= 0)
            at -= shownRemoved;
    if (m_iRemoveFirst >= 0)
        endRemoveRows();
    // Reset, so a later removal of only hidden rows starts from a clean state.
    m_iRemoveFirst = m_iRemoveLast = -1;
}

void VInvPstFilter::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QVector<int>& roles)
{
    // One signal per shown row, since neighbouring model rows may be hidden or far apart in the
    // proxy. value() gives -1 for rows past the mapping.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int at = m_oShownAt.value(row, -1);
        if (at >= 0)
            emit dataChanged(createIndex(at, topLeft.column()), createIndex(at, bottomRight.column()), roles);
    }
}
