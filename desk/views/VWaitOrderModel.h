#pragma once

#include "KunoRiskRecords.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPair>
#include <QVector>

#include <array>
#include <functional>
#include <vector>

// The waiting orders of every watched account as text, kept in the order
// they arrived; the model's rows are those the account filter leaves shown,
// in that order or the order of the user's last sort. An order is known by
// its account and local order number (local numbers repeat across accounts).
//
// Orders are applied in batches: a batch's rewrites go out as one
// dataChanged, its removals as one removal per run of adjacent shown rows
// (one change of the layout beyond kMaxRemovalRuns runs) and its additions
// as one insertion at the end. Hidden rows cost nothing.
class VWaitOrderModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Account,
        Broker,
        LocalID,
        Instrument,
        Direction,
        Offset,
        Volume,
        Price,
        Status,
        InsertTime,
        StatusMsg,
        FrontID,
        SessionID,
        OrderRef,
        ColumnCount
    };
    using Cells = std::array<QString, ColumnCount>;
    using Key = QPair<QString, QString>;
    // Whether an account's rows are shown.
    using ShowsAccount = std::function<bool(const QString& account)>;
    static constexpr int kMaxRemovalRuns = 32;

    explicit VWaitOrderModel(QObject* parent = nullptr);

    static QString headerText(int column);
    static Cells cellTexts(const kuno::risk::CThostFtdcOrderField& order);
    // All traded and cancelled end an order's wait.
    static bool isFinal(char status) { return status == '0' || status == '5'; }
    static Key keyOf(const Cells& cells) { return {cells[Account], cells[LocalID]}; }
    // The columns a sort orders by value: the counts, the price and the
    // numbers the front gives (local order number, front, session, order
    // reference). Account and broker ids are codes and sort as texts.
    static bool isNumberColumn(int column)
    {
        return column == LocalID || column == Volume || column == Price || column == FrontID || column == SessionID
               || column == OrderRef;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Applies orders in arrival order: a new waiting order is appended (shown
    // as `shows` answers, asked once per new row), a known one rewritten in
    // place keeping its shown state, a final status removes its row.
    void apply(const std::vector<kuno::risk::CThostFtdcOrderField>& orders, const ShowsAccount& shows);
    // Every row's shown state anew; the rows keep their order.
    void setShown(const ShowsAccount& shows);
    // Sorts the shown rows and every later one by a column (numbers by value); rows
    // arriving afterwards go at the end.
    void sortBy(int column, Qt::SortOrder order);
    // Removes the rows of these keys, shown or hidden; unknown keys are skipped.
    void remove(const QVector<Key>& keys);
    void clear();

    // The cells of a shown row.
    const Cells& cells(int row) const { return m_oRows[m_oView[row]].cells; }
    // Every row's key, hidden ones included.
    QVector<Key> allKeys() const;
    // All rows, shown or hidden.
    int totalCount() const { return m_oIndex.size(); }
    // The shown row of a key, -1 when hidden or unknown.
    int shownRow(const Key& key) const;

private:
    struct Row
    {
        Cells cells;
        bool alive = true;
        bool shown = true;
        // The account's number in m_oAccounts.
        int account = 0;
    };

    // Takes the removed rows out of the view as runs of adjacent rows.
    void removeDeadFromView();
    void rebuildPlaces();
    void compact();

    // Storage in arrival order; a removed row's slot stays until compact().
    std::vector<Row> m_oRows;
    QHash<Key, int> m_oIndex;
    // Every live slot in the shown order (arrival or the last sort).
    std::vector<int> m_oOrder;
    // The shown slots, in that order: the model's rows.
    QVector<int> m_oView;
    // A slot's model row, -1 when not shown.
    std::vector<int> m_oPlace;
    int m_nDead = 0;
    // Every account that has had rows, numbered as it first came: a pass over
    // the rows asks once per account and marks rows by number, hashing no text.
    QVector<QString> m_oAccounts;
    QHash<QString, int> m_oAccountNumbers;
};
