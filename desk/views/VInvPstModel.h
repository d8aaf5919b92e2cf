#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QAbstractProxyModel>
#include <QString>
#include <QVector>

#include <functional>

// The rows of the positions view: one per account, instrument and position
// direction. Every cell reads as a text (numbers included); the numbers are kept as numbers with the decimals their text was
// written with, and a key index finds a row without a scan, so that ticks for
// a hundred thousand rows stay cheap. Each row carries its visibility, which
// the filter model below applies.
class VInvPstModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        InvestorID,
        InstrumentID,
        PosiDirection,
        AvgOpenPrice,
        AvgPositionPrice,
        LastPrice,
        Commission,
        PositionProfit,
        FloatProfit,
        YesterdayPosition,
        TodayPosition,
        ClosableVolume,
        UseMargin,
        MarketValue,
        HedgeFlag,
        PositionDate,
        ColumnCount
    };
    static constexpr int FirstNumber = AvgOpenPrice;
    static constexpr int NumberCount = MarketValue - AvgOpenPrice + 1;
    static constexpr bool isNumberColumn(int column) { return column >= FirstNumber && column <= MarketValue; }

    struct Row
    {
        QString account;
        QString instrument;
        char direction = 0;
        char hedgeFlag = 0;
        char positionDate = 0;
        bool visible = true;
        // The account's number in the model, which sets it.
        int accountNumber = -1;
        // The numbers of the numeric columns (average open price to market
        // value) and the decimals of their texts (0 for the volumes): none
        // kept for the text columns.
        double values[NumberCount] = {};
        quint8 decimals[NumberCount] = {};

        // Other columns than the numeric ones are left alone.
        void setNumber(int column, double value, int places)
        {
            if (!isNumberColumn(column))
                return;
            values[column - FirstNumber] = value;
            decimals[column - FirstNumber] = quint8(places);
        }
        QString numberText(int column) const
        {
            return QString::number(values[column - FirstNumber], 'f', decimals[column - FirstNumber]);
        }
    };

    explicit VInvPstModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorts the rows by the column, numbers by value and texts as texts,
    // stably, as one reordering; rows added later go to the end.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QString text(int row, int column) const;
    const Row& row(int row) const { return m_oRows[row]; }
    // The row of (account, instrument, direction text), -1 when none.
    int findRow(const QString& account, const QString& instrument, const QString& direction) const;
    // The sums over an account's rows of margin, commission, position profit
    // and market value, in that order; false, and zeros, when it has none.
    bool accountSums(const QString& account, double (&sums)[4]) const;

    void appendRow(const Row& row);
    // Rewrites every cell; the row keeps its visibility.
    void replaceRow(int row, const Row& values);
    void removeRow(int row);
    // The live columns: last price, position profit, floating profit and
    // market value, all with the given decimals.
    void updateLive(int row, double lastPrice, double positionProfit, double floatProfit, double marketValue,
                    int decimals);
    // One numeric cell.
    void setNumber(int row, int column, double value, int decimals);
    // Sets every row's visibility by its account; the filter model must be
    // told afterwards (it is by VInvPstFilter::refilter).
    void setVisibility(const std::function<bool(const QString& account)>& visible);

    static QString columnHeader(int column);
    static QString charText(char code) { return QString(QChar(uchar(code))); }

private:
    struct Key
    {
        QString account;
        QString instrument;
        char direction;
        bool operator==(const Key& other) const
        {
            return direction == other.direction && account == other.account && instrument == other.instrument;
        }
    };
    friend uint qHash(const Key& key, uint seed)
    {
        return qHash(key.account, seed) ^ (qHash(key.instrument, seed) * 31u) ^ uint(uchar(key.direction));
    }

    static Key keyOf(const Row& row) { return {row.account, row.instrument, row.direction}; }
    void reindexFrom(int first);
    int numberOf(const QString& account);
    // Sets the row's account number; its account and instrument become the
    // model's one copy of each text, so that a hundred thousand rows hold a
    // few thousand strings rather than two each.
    void shareTexts(Row& r);

    QVector<Row> m_oRows;
    QHash<Key, int> m_oIndex;
    // Every account that has had rows, numbered as it first came: a
    // visibility pass asks once per account, not once per row.
    QVector<QString> m_oAccounts;
    QHash<QString, int> m_oAccountNumbers;
    // Every instrument that has had rows.
    QSet<QString> m_oInstruments;
};

// Shows the rows the model marks visible, in the model's order. Its own
// mapping, not QSortFilterProxyModel's: that one rewrites its whole mapping
// for every appended row, which makes a hundred thousand records arriving
// one by one quadratic. Appends and ticks cost one step here.
class VInvPstFilter final : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit VInvPstFilter(QObject* parent = nullptr);

    // Takes a VInvPstModel.
    void setSourceModel(QAbstractItemModel* model) override;
    // After the model's visibility changed.
    void refilter();

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rebuild();
    // A change of the rows shown as one layout change, keeping the current
    // and selected indexes on their rows where those stay shown.
    void beginLayout();
    void endLayout();
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);

    VInvPstModel* m_pModel = nullptr;
    QVector<int> m_oShown;     // shown row -> model row
    QVector<int> m_oShownAt;   // model row -> shown row, -1 when hidden
    // The shown rows a removal under way takes, -1 when none.
    int m_iRemoveFirst = -1;
    int m_iRemoveLast = -1;
    QModelIndexList m_oLayoutFrom;
    QList<QPersistentModelIndex> m_oLayoutSources;
};
