#pragma once

#include "KunoRiskRecords.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPair>
#include <QVector>

#include <array>
#include <functional>

// The orders of every watched account as text, one row per order in the order
// they first arrived. An order is known by its account and local order
// number: local numbers are the trading front's and repeat across accounts.
// Each row carries whether the account filter hides it (HiddenRole of column
// 0), so the hidden state survives rewrites as the table keeps it.
class VOrderModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Account,
        LocalID,
        Instrument,
        Direction,
        Offset,
        Volume,
        Price,
        Status,
        InsertTime,
        StatusMsg,
        ColumnCount
    };
    static constexpr int HiddenRole = Qt::UserRole + 1;
    using Cells = std::array<QString, ColumnCount>;

    explicit VOrderModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell texts of an order; the price with the instrument's decimals.
    static Cells cellTexts(const kuno::risk::CThostFtdcOrderField& order);

    // The row of the order's account and local number, -1 when none.
    int find(const QString& account, const QString& localID) const;
    // Appends a row; returns its number.
    int append(const Cells& cells, bool hidden);
    // New texts of the same order (same account and local number).
    void rewrite(int row, const Cells& cells);
    bool isHidden(int row) const { return m_oRows[row].hidden; }
    const Cells& cells(int row) const { return m_oRows[row].cells; }
    // Sets every row's hidden state from its account, asking once per
    // account; the rows whose state changed are told as changed.
    void setHidden(const std::function<bool(const QString& account)>& hide);
    void clear();

private:
    struct Row
    {
        Cells cells;
        bool hidden = false;
        // The account's number in m_oAccounts.
        int account = 0;
    };
    using Key = QPair<QString, QString>;

    QVector<Row> m_oRows;
    QHash<Key, int> m_oIndex;
    // Every account that has rows, numbered as it first came: a filter pass
    // asks once per account and marks rows by number, hashing no text.
    QVector<QString> m_oAccounts;
    QHash<QString, int> m_oAccountNumbers;
};
