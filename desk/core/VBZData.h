#pragma once

#include "CThostFtdcMdApi.h"
#include "InvPstRecord.h"
#include "KunoRiskRecords.h"
#include "LockedItem.h"
#include "PositionKey.h"
#include "TradingAccountStat.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstddef>
#include <map>
#include <vector>

// The figures of one position after a tick of its instrument.
struct PositionMark
{
    char PosiDirection = 0;
    double positionProfit = 0;
    double lastPrice = 0;
    double marketValue = 0;
    double floatProfit = 0;
};

// One account holding the ticked instrument: its long, then its short
// position, and the sums over all its positions.
struct AccountMarks
{
    QString account;
    int count = 0;
    PositionMark marks[2];
    double useMargin = 0;
    double commission = 0;
    double positionProfit = 0;
    double marketValue = 0;
};

// A statistic record the class offers without a caller.
struct BZStatRecord
{
    QString text;
    int number = 0;
    double values[4] = {0, 0, 0, 0};
};

// A list of ids with its own mutex (offered without a caller).
class BZIdList final
{
public:
    void add(const QString& id);
    void add(const QStringList& ids);
    void addIfAbsent(const QString& id);
    void addIfAbsent(const QStringList& ids);
    void remove(const QString& id);
    void remove(const QStringList& ids);
    QStringList ids() const;

private:
    LockedItem<QStringList> m_oIds;
};

// The one in-memory cache of the program, shared by the link's callback
// threads, the market-data threads, the delayed-task thread and the views.
// Every item has a mutex of its own that a call holds for its whole run, and
// every read hands out a copy. The only calls that hold two mutexes are
// accountTypeText (levels, then child counts) and applyStatistic (trading
// accounts, then stats).
class VBZData final : public QObject
{
    Q_OBJECT

public:
    VBZData();
    ~VBZData() override;

    void setTradingAccount(const kuno::risk::TradingAccount& account);
    void getTradingAccount(kuno::risk::TradingAccount& out, const QString& account) const;
    void setTradingAccountStat(const TradingAccountStat& stat);
    void getTradingAccountStat(TradingAccountStat& out, const QString& account) const;
    // A record that arrived: its stat is overwritten with it and keeps the
    // market value stored (zero when there is none).
    void mergeTradingAccountStat(const kuno::risk::TradingAccount& account);
    // A market-data statistic of the account: the cached record takes the
    // position profit and its recomputed net value, and is stored with the
    // market value as its stat. One step, so that a record the link threads
    // store meanwhile is never overwritten by older figures. Returns the
    // record as stored (zero-filled but for the id when none was cached).
    kuno::risk::TradingAccount applyStatistic(const QString& account, double positionProfit, double marketValue);

    void addInstrumentID(const QString& id);
    void addInstrumentIDs(const QStringList& ids);
    QStringList instrumentIDs() const;

    void setInstrument(CThostFtdcInstrumentField instrument);
    bool getInstrument(const QString& instrumentID, CThostFtdcInstrumentField& out) const;
    // Decimals to show the instrument's prices with: never fewer than 2.
    int pricePrecision(const QString& instrumentID) const;
    // What is stored for a price tick: the position of its last non-zero
    // digit among its first six decimals.
    static int precisionOf(double priceTick);

    void setDepthMarketData(const CThostFtdcDepthMarketDataField& tick);
    // The same, for a caller that has read the tick's instrument id already.
    void setDepthMarketData(const QString& instrumentID, const CThostFtdcDepthMarketDataField& tick);
    bool getDepthMarketData(const QString& instrumentID, CThostFtdcDepthMarketDataField& out) const;

    // Stores the position valued at the instrument's newest tick.
    void setPosition(InvPstRecord position);
    void removePosition(InvPstRecord position);
    bool getPosition(const QString& account, const QString& instrumentID, char direction, InvPstRecord& out);
    // Takes the profit only while the stored volume is still the given one.
    void updatePositionProfit(const InvPstRecord& position);
    QMap<QString, QMap<PositionKey, InvPstRecord>> positions() const;
    // Revalues every position in the tick's instrument at that tick: each
    // long or short position with a volume gets its profit, and each account
    // holding one comes back, in account order, with its marks and the sums
    // over all its positions. The market-data feed calls this for the newest
    // tick of an instrument.
    // The sums are kept up to date by the change of each write rather than
    // summed again, so a tick costs its instrument's holdings only.
    QVector<AccountMarks> markInstrument(const CThostFtdcDepthMarketDataField& tick,
                                         const CThostFtdcInstrumentField& instrument);
    // The same, for a caller that has read the tick's instrument id already.
    QVector<AccountMarks> markInstrument(const QString& instrumentID, const CThostFtdcDepthMarketDataField& tick,
                                         const CThostFtdcInstrumentField& instrument);

    void setAccountAlias(const QString& account, const QString& alias);
    QString accountAlias(const QString& account);
    void incChildCount(const QString& account);
    void decChildCount(const QString& account);
    int childCount(const QString& account);
    void clearChildCounts();
    void setAccountLevel(const QString& account, const QString& bids);
    int accountLevel(const QString& account);
    QString accountTypeText(const QString& account);
    void clearAccountLevels();
    // An account's id changed: its child count and level go with it.
    void renameAccount(const QString& from, const QString& to);

    void setMdLoginData(kuno::risk::RiskMdLoginData data);
    kuno::risk::RiskMdLoginData mdLoginData() const;

    // Offered without a caller.
    void setFlag(bool on);
    bool flag() const;
    void setStatRecord(const BZStatRecord& record);
    BZStatRecord statRecord() const;
    bool touchStatRecord();
    void setStatRecords(const BZStatRecord& record);
    void setStatRecords(const QList<BZStatRecord>& records);
    BZStatRecord statRecord(const QString& text) const;
    QMap<QString, BZStatRecord> statRecords() const;
    BZIdList& firstIdList();
    BZIdList& secondIdList();
    BZIdList& thirdIdList();
    void setInstrumentStatus(const CThostFtdcInstrumentStatusField& status);
    bool getInstrumentStatus(const QString& instrumentID, CThostFtdcInstrumentStatusField& out) const;

private:
    struct InstrumentTable
    {
        QHash<QString, CThostFtdcInstrumentField> records;
        QHash<QString, int> precisions;
    };
    struct PositionSums
    {
        double useMargin = 0;
        double commission = 0;
        double positionProfit = 0;
        double marketValue = 0;
    };
    // One account's positions and the sums over them. A write moves the sums
    // by its change; once the changes since the last whole sum outnumber the
    // positions several times (or a sum is no longer finite) they are summed
    // whole again, so rounding cannot build up and the cost stays constant
    // per change.
    struct AccountBook
    {
        // Nodes stay put: the holdings point at them.
        std::map<PositionKey, InvPstRecord> positions;
        PositionSums sums;
        std::size_t changes = 0;

        void add(const InvPstRecord& position, double sign);
        // Counts one change: true when the sums are due to be taken whole.
        bool counted();
        // Whether the account holds the instrument in a position besides
        // the given one.
        bool holdsBeside(const QString& instrumentID, const InvPstRecord* position) const;
    };
    // What a tick reads and writes of one held position: the inputs of the
    // formulas, and the position's newest market value and profit, kept with
    // the other holdings of its instrument so that a tick touches one run of
    // memory. While its instrument's layout stands these two figures are the
    // position's own and the record's copies may be older: a record is
    // brought up to date (settled) before it is read.
    struct HeldPosition
    {
        InvPstRecord* record = nullptr;
        char direction = 0;
        int volume = 0;
        double positionCost = 0;
        double openCost = 0;
        double marketValue = 0;
        double positionProfit = 0;

        void take(InvPstRecord& stored);
        void settle() const;
    };
    // One account's positions in one instrument: where they stand in the
    // tick's layout.
    struct HotHolding
    {
        QString account;
        AccountBook* book = nullptr;
        int first = 0;
        int count = 0;
    };
    // The holders of one instrument, in account order (once sorted: a new
    // holder joins at the end, and the list is sorted before it is searched
    // or walked), and the tick's layout of their positions, made again after
    // a holding came or went and kept in step in place when a held position
    // only changes.
    struct InstrumentHolders
    {
        std::vector<HotHolding> holdings;
        std::vector<HeldPosition> held;
        bool sorted = true;
        bool stale = true;

        void add(const QString& account, AccountBook* book);
        void remove(const QString& account);
        HotHolding* holdingOf(const QString& account);
        void layOut(const QString& instrumentID);
        // Settles every record and drops the layout.
        void invalidate();
        // The layout's entry of a stored position, or null while stale.
        HeldPosition* find(const QString& account, const InvPstRecord* stored);

    private:
        void sort();
    };
    struct PositionBook
    {
        std::map<QString, AccountBook> accounts;
        QHash<QString, InstrumentHolders> holders;

        HeldPosition* heldOf(const QString& account, const PositionKey& key, const InvPstRecord* stored);
        // Brings one stored record up to date with its instrument's layout.
        void settle(const QString& account, const PositionKey& key, InvPstRecord& stored);
        // Counts a change of the account's sums and takes them whole when due.
        void changed(const QString& account, AccountBook& held);
    };

    LockedItem<QMap<QString, kuno::risk::TradingAccount>> m_oTradingAccounts;
    LockedItem<QMap<QString, TradingAccountStat>> m_oAccountStats;
    LockedItem<QStringList> m_oInstrumentIDs;
    LockedItem<InstrumentTable> m_oInstruments;
    LockedItem<QHash<QString, CThostFtdcDepthMarketDataField>> m_oTicks;
    LockedItem<PositionBook> m_oPositions;
    LockedItem<QMap<QString, QString>> m_oAliases;
    LockedItem<QMap<QString, int>> m_oChildCounts;
    LockedItem<QMap<QString, int>> m_oLevels;
    LockedItem<kuno::risk::RiskMdLoginData> m_oMdLogin;

    std::atomic<bool> m_bFlag{false};
    LockedItem<BZStatRecord> m_oStatRecord;
    LockedItem<QMap<QString, BZStatRecord>> m_oStatRecords;
    BZIdList m_oFirstIds;
    BZIdList m_oSecondIds;
    BZIdList m_oThirdIds;
    LockedItem<QHash<QString, CThostFtdcInstrumentStatusField>> m_oInstrumentStatus;
};

// The one cache, made before main runs and never deleted.
extern QPointer<VBZData> g_pBZData;
