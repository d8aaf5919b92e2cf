/*
 * Keeps waiting orders as text rows in slot storage and presents the shown ones as a flat Qt
 * table. m_oRows holds every row by slot, m_oIndex finds a live slot by key, m_oOrder lists the
 * live slots in display order, m_oView is the shown subsequence that forms the model's rows, and
 * m_oPlace maps a slot back to its row. apply, remove, setShown and sortBy change these together
 * and emit the matching Qt signals. Every path that marks a slot dead runs removeDeadFromView
 * before compact, so dead slots are already out of every list when compact renumbers the storage.
 */
#include "VWaitOrderModel.h"

#include "CellSort.h"
#include "FieldCopy.h"

#include <algorithm>
#include <climits>

namespace {

// Header captions in Column order; sizing the array by ColumnCount ties its length to the enum.
const char* const kHeaders[VWaitOrderModel::ColumnCount] = {
    "账号",     "公司代码", "本地报单号", "合约代码", "买卖",     "开平",     "数量",
    "价格",     "报单状态", "委托时间",   "状态信息", "前置编号", "会话编号", "报单引用",
};

// Turns a one-character code into text: 0 gives an empty string, and any other char becomes that
// Latin-1 character, so '0' becomes "0".
QString codeText(char code)
{
    return code == 0 ? QString() : QString(QChar::fromLatin1(code));
}

} // namespace

VWaitOrderModel::VWaitOrderModel(QObject* parent) : QAbstractTableModel(parent) {}

QString VWaitOrderModel::headerText(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kHeaders[column]) : QString();
}

// The cells are built in Column enum order, which keyOf, data and the header captions index by.
// The price is fixed to two decimals, so 3512.5 becomes "3512.50".
VWaitOrderModel::Cells VWaitOrderModel::cellTexts(const kuno::risk::CThostFtdcOrderField& order)
{
    return {fieldText(order.InvestorID),
            fieldText(order.BrokerID),
            fieldText(order.OrderLocalID),
            fieldText(order.InstrumentID),
            codeText(order.Direction),
            fieldText(order.CombOffsetFlag),
            QString::number(order.VolumeTotalOriginal),
            QString::number(order.LimitPrice, 'f', 2),
            codeText(order.OrderStatus),
            fieldText(order.InsertTime),
            fieldText(order.StatusMsg),
            QString::number(order.FrontID),
            QString::number(order.SessionID),
            fieldText(order.OrderRef)};
}

int VWaitOrderModel::rowCount(const QModelIndex& parent) const
{
    // Only the top level has rows, as in a flat table, and it counts the shown rows, not all the
    // stored ones.
    return parent.isValid() ? 0 : m_oView.size();
}

int VWaitOrderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VWaitOrderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_oView.size() || index.column() >= ColumnCount)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Display and edit roles both return the stored text.
    return cells(index.row())[index.column()];
}

QVariant VWaitOrderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headerText(section);
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

void VWaitOrderModel::apply(const std::vector<kuno::risk::CThostFtdcOrderField>& orders, const ShowsAccount& shows)
{
    std::vector<int> added;
    std::vector<int> changed;
    bool removed = false;
    for (const kuno::risk::CThostFtdcOrderField& order : orders) {
        Cells cells = cellTexts(order);
        const Key key = keyOf(cells);
        const auto found = m_oIndex.find(key);
        if (found == m_oIndex.end()) {
            // An order the model does not know and whose status is already final is never stored.
            if (isFinal(order.OrderStatus))
                continue;
            const int slot = static_cast<int>(m_oRows.size());
            const bool shown = shows(cells[Account]);
            // A new account gets the next number in m_oAccounts, which setShown later uses to ask
            // once per account.
            auto number = m_oAccountNumbers.constFind(cells[Account]);
            if (number == m_oAccountNumbers.constEnd()) {
                number = m_oAccountNumbers.insert(cells[Account], m_oAccounts.size());
                m_oAccounts.append(cells[Account]);
            }
            m_oRows.push_back(Row{std::move(cells), true, shown, number.value()});
            // The new slot's place stays -1 until the insertion below, so a rewrite later in the
            // same batch does not count it as changed.
            m_oPlace.push_back(-1);
            // Indexed at once, so a later order with the same key in this batch finds this slot.
            m_oIndex.insert(key, slot);
            // Appended to the end of m_oOrder even after a sort, which matches where the insertion
            // below puts it in the view.
            m_oOrder.push_back(slot);
            added.push_back(slot);
            continue;
        }
        const int slot = found.value();
        // A final status marks the slot dead and drops its key, but the slot itself stays until
        // compact(). A slot added earlier in the same batch never reaches the view.
        if (isFinal(order.OrderStatus)) {
            m_oRows[slot].alive = false;
            m_oIndex.erase(found);
            ++m_nDead;
            removed = true;
            continue;
        }
        // The account is part of the key, so a rewrite cannot move a row to another account, and
        // the row's shown flag and account number stay valid.
        m_oRows[slot].cells = std::move(cells);
        if (m_oPlace[slot] >= 0)
            changed.push_back(slot);
    }

    // Removals run first, so m_oPlace already holds the post-removal rows when the changed range
    // is computed.
    if (removed)
        removeDeadFromView();

    int first = INT_MAX;
    int last = -1;
    // A slot rewritten and then finalized in the same batch is skipped. The range spans every row
    // between the lowest and highest changed place: if rows 3 and 10 changed, one dataChanged
    // covers rows 3 to 10.
    for (const int slot : changed) {
        if (!m_oRows[slot].alive)
            continue;
        first = std::min(first, m_oPlace[slot]);
        last = std::max(last, m_oPlace[slot]);
    }
    if (last >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1), {Qt::DisplayRole, Qt::EditRole});

    // Added slots go after all the existing view rows, in the order they were added, which keeps
    // m_oView equal to m_oOrder filtered by shown.
    int shownAdded = 0;
    for (const int slot : added)
        shownAdded += m_oRows[slot].alive && m_oRows[slot].shown ? 1 : 0;
    if (shownAdded > 0) {
        const int start = m_oView.size();
        beginInsertRows(QModelIndex(), start, start + shownAdded - 1);
        for (const int slot : added)
            if (m_oRows[slot].alive && m_oRows[slot].shown) {
                m_oPlace[slot] = m_oView.size();
                m_oView.append(slot);
            }
        endInsertRows();
    }
    compact();
}

void VWaitOrderModel::removeDeadFromView()
{
    // A dead row starts a run when it is the first row or follows a live row, so dead, dead, live,
    // dead counts two runs.
    int runs = 0;
    for (int row = 0; row < m_oView.size(); ++row)
        if (!m_oRows[m_oView[row]].alive && (row == 0 || m_oRows[m_oView[row - 1]].alive))
            ++runs;
    if (runs <= kMaxRemovalRuns) {
        // The runs of adjacent removed rows from the bottom up, one removal each.
        int end = m_oView.size();
        // Working from the bottom up keeps the row numbers of the runs above valid after each
        // removal.
        while (end > 0) {
            while (end > 0 && m_oRows[m_oView[end - 1]].alive)
                --end;
            if (end == 0)
                break;
            int begin = end - 1;
            while (begin > 0 && !m_oRows[m_oView[begin - 1]].alive)
                --begin;
            beginRemoveRows(QModelIndex(), begin, end - 1);
            m_oView.remove(begin, end - begin);
            endRemoveRows();
            end = begin;
        }
    } else {
        // Removals spread over a large table: one change of the layout, in
        // which the selection and the current row follow their rows, costs
        // less than a removal (and a move of every row after it) per run.
        emit layoutAboutToBeChanged();
        // Each persistent index is turned into its slot before the view changes, then back into
        // that slot's new row, or into an invalid index when its row was removed.
        const QModelIndexList before = persistentIndexList();
        std::vector<int> heldSlots;
        heldSlots.reserve(before.size());
        for (const QModelIndex& index : before)
            heldSlots.push_back(m_oView[index.row()]);
        m_oView.erase(std::remove_if(m_oView.begin(), m_oView.end(), [this](int slot) { return !m_oRows[slot].alive; }),
                      m_oView.end());
        rebuildPlaces();
        QModelIndexList after;
        after.reserve(before.size());
        for (int i = 0; i < before.size(); ++i)
            after << (m_oRows[heldSlots[i]].alive ? index(m_oPlace[heldSlots[i]], before[i].column()) : QModelIndex());
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }
    // Dead slots leave m_oOrder as well, hidden ones included. m_oPlace is rebuilt here for the
    // first branch, which did not update it.
    m_oOrder.erase(std::remove_if(m_oOrder.begin(), m_oOrder.end(), [this](int slot) { return !m_oRows[slot].alive; }),
                   m_oOrder.end());
    rebuildPlaces();
}

void VWaitOrderModel::rebuildPlaces()
{
    // m_oPlace must be as long as m_oRows; hidden and dead slots end at -1.
    std::fill(m_oPlace.begin(), m_oPlace.end(), -1);
    for (int row = 0; row < m_oView.size(); ++row)
        m_oPlace[m_oView[row]] = row;
}

void VWaitOrderModel::compact()
{
    // Dead slots are dropped once they are most of the storage.
    if (m_nDead < 1024 || m_nDead * 2 < static_cast<int>(m_oRows.size()))
        return;
    // Maps each old slot to its new one. Dead slots map to -1, and they appear in none of the
    // lists below because removeDeadFromView already took them out.
    std::vector<int> moved(m_oRows.size(), -1);
    std::vector<Row> rows;
    rows.reserve(m_oRows.size() - m_nDead);
    for (size_t slot = 0; slot < m_oRows.size(); ++slot)
        if (m_oRows[slot].alive) {
            moved[slot] = static_cast<int>(rows.size());
            rows.push_back(std::move(m_oRows[slot]));
        }
    m_oRows = std::move(rows);
    // Only slot numbers change, not model rows, so no model signal is needed and persistent
    // indexes stay valid. m_oAccounts keeps every account, and the row numbers into it stay as
    // they are.
    for (auto it = m_oIndex.begin(); it != m_oIndex.end(); ++it)
        it.value() = moved[it.value()];
    for (int& slot : m_oOrder)
        slot = moved[slot];
    for (int& slot : m_oView)
        slot = moved[slot];
    m_oPlace.assign(m_oRows.size(), -1);
    rebuildPlaces();
    m_nDead = 0;
}

void VWaitOrderModel::setShown(const ShowsAccount& shows)
{
    // A model reset, so the views drop their selection and persistent indexes.
    beginResetModel();
    // Asks shows once per known account: 5000 rows over 3 accounts make 3 calls.
    std::vector<char> answers(m_oAccounts.size());
    for (int number = 0; number < m_oAccounts.size(); ++number)
        answers[number] = shows(m_oAccounts[number]);
    m_oView.clear();
    for (const int slot : m_oOrder) {
        Row& row = m_oRows[slot];
        row.shown = answers[row.account] != 0;
        if (row.shown)
            m_oView.append(slot);
    }
    rebuildPlaces();
    endResetModel();
}

void VWaitOrderModel::sortBy(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> heldSlots;
    heldSlots.reserve(before.size());
    // Every persistent index points at a shown row, so its slot is taken from m_oView.
    for (const QModelIndex& index : before)
        heldSlots.push_back(m_oView[index.row()]);

    const bool numeric = isNumberColumn(column);
    // The whole of m_oOrder is sorted, hidden rows too, so those rows already stand in sorted
    // place when a later filter shows them.
    sortRowsByCell(m_oOrder, order,
                   [&](int slot) { return CellSortKey::of(m_oRows[slot].cells[column], numeric); });
    m_oView.clear();
    for (const int slot : m_oOrder)
        if (m_oRows[slot].shown)
            m_oView.append(slot);
    rebuildPlaces();

    QModelIndexList after;
    after.reserve(before.size());
    // The sort does not change which slots are shown, so every held slot finds a row again.
    for (int i = 0; i < before.size(); ++i)
        after << index(m_oPlace[heldSlots[i]], before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void VWaitOrderModel::remove(const QVector<Key>& keys)
{
    bool removed = false;
    for (const Key& key : keys) {
        const auto found = m_oIndex.find(key);
        if (found == m_oIndex.end())
            continue;
        // Hidden rows have no view row, so for them removeDeadFromView only takes the slot out of
        // m_oOrder.
        m_oRows[found.value()].alive = false;
        m_oIndex.erase(found);
        ++m_nDead;
        removed = true;
    }
    if (!removed)
        return;
    removeDeadFromView();
    compact();
}

void VWaitOrderModel::clear()
{
    // Account numbering starts over as well.
    beginResetModel();
    m_oRows.clear();
    m_oIndex.clear();
    m_oOrder.clear();
    m_oView.clear();
    m_oPlace.clear();
    m_nDead = 0;
    m_oAccounts.clear();
    m_oAccountNumbers.clear();
    endResetModel();
}

QVector<VWaitOrderModel::Key> VWaitOrderModel::allKeys() const
{
    QVector<Key> keys;
    keys.reserve(static_cast<int>(m_oOrder.size()));
    // Keys come in the current display order, hidden rows included.
    for (const int slot : m_oOrder)
        keys << keyOf(m_oRows[slot].cells);
    return keys;
}

int VWaitOrderModel::shownRow(const Key& key) const
{
    // Gives -1 for an unknown key, and m_oPlace gives -1 for a hidden one.
    const int slot = m_oIndex.value(key, -1);
    return slot < 0 ? -1 : m_oPlace[slot];
}
