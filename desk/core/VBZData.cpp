/*
 * Keeps the desk's shared cache (accounts, their statistics, instruments, ticks, positions,
 * aliases, levels and stat records), each item behind its own LockedItem, so the link, market and
 * GUI threads read and write it through copies. Positions live in a PositionBook: per account an
 * AccountBook of records with running sums of margin, commission, profit and market value, and per
 * instrument an InstrumentHolders list of the accounts that hold it. On a tick, markInstrument
 * lays the instrument's positions out in one flat array, revalues them there and adjusts the sums
 * by differences. The laid-out figures are written back into the records (settled) before any
 * record is read, replaced or removed, and the layout is dropped whenever a position of that
 * instrument is added or removed.
 */
#include "VBZData.h"

#include "FieldCopy.h"
#include "TradingFormulas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Copies handed out share no container with the cache. The cache writes into
// a container in place once it holds the only reference, and Qt tests that
// with a relaxed load, which leaves what a reader did with a shared copy
// unordered against the write.
QStringList ownCopy(const QStringList& list)
{
    QStringList copy = list;
    // detach() gives the copy its own buffer now, while the cache's mutex is still held, rather
    // than at some later write.
    copy.detach();
    return copy;
}

// The same for maps, as statRecords hands them out.
template <class Key, class Value>
QMap<Key, Value> ownCopy(const QMap<Key, Value>& map)
{
    QMap<Key, Value> copy = map;
    copy.detach();
    return copy;
}

// Copies the value under key into out; false, and out untouched, when the key
// is missing.
template <class Map, class Key, class Value>
bool copyFound(const Map& map, const Key& key, Value& out)
{
    const auto found = map.constFind(key);
    if (found == map.constEnd())
        return false;
    out = *found;
    return true;
}

// std::map's find yields a key-value pair, so the value is taken from `second`.
template <class Key, class Value>
bool copyFound(const std::map<Key, Value>& map, const Key& key, Value& out)
{
    const auto found = map.find(key);
    if (found == map.end())
        return false;
    out = found->second;
    return true;
}

// Holdings a tick looks ahead to have the next ones' books and names on the
// way.
constexpr std::size_t kLookAhead = 4;

// Below every direction, as keys compare them.
constexpr char kLowestDirection = static_cast<char>(std::numeric_limits<signed char>::min());

// The key the position books use: instrument text from the fixed field, then the direction
// character.
PositionKey keyOf(const InvPstRecord& position)
{
    return PositionKey{fieldText(position.InstrumentID), position.PosiDirection};
}

} // namespace

// Appends even an id already present; addIfAbsent keeps the list free of repeats.
void BZIdList::add(const QString& id)
{
    m_oIds.with([&](QStringList& ids) { ids.append(id); });
}

void BZIdList::add(const QStringList& more)
{
    m_oIds.with([&](QStringList& ids) { ids.append(more); });
}

void BZIdList::addIfAbsent(const QString& id)
{
    // contains() is a linear scan, so each addition costs one pass over the list.
    m_oIds.with([&](QStringList& ids) {
        if (!ids.contains(id))
            ids.append(id);
    });
}

void BZIdList::addIfAbsent(const QStringList& more)
{
    // Each id is checked against the list as it grows, so one repeated inside `more` is added
    // once.
    m_oIds.with([&](QStringList& ids) {
        for (const QString& id : more) {
            if (!ids.contains(id))
                ids.append(id);
        }
    });
}

void BZIdList::remove(const QString& id)
{
    // removeOne drops only the first match; an id appended twice by add stays once.
    m_oIds.with([&](QStringList& ids) { ids.removeOne(id); });
}

void BZIdList::remove(const QStringList& gone)
{
    m_oIds.with([&](QStringList& ids) {
        for (const QString& id : gone)
            ids.removeOne(id);
    });
}

QStringList BZIdList::ids() const
{
    return m_oIds.with([](const QStringList& ids) { return ownCopy(ids); });
}

// Counts decimals up to the last non-zero one, at most 6. For 0.01 the text is "0.010000" with the
// point at 1: "0.010000" and "0.10000" are above zero, "0.0000" is not, so 2. For 1.0 the first
// rest is "0.000000", so 0.
int VBZData::precisionOf(double priceTick)
{
    const QString text = QString::number(priceTick, 'f', 6);
    const int point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int count = 0;
    for (int i = 0; i < 6; ++i) {
        if (point + i >= text.length())
            break;
        // The digits after the point, minus the i already counted, read back as a fraction; zero
        // means only zeros remain.
        const QString rest = QStringLiteral("0.") + text.right(text.length() - point - i - 1);
        if (rest.toDouble() <= 1e-11)
            break;
        ++count;
    }
    return count;
}

VBZData::VBZData() = default;

VBZData::~VBZData() = default;

void VBZData::setTradingAccount(const kuno::risk::TradingAccount& account)
{
    // The AccountID text is the key, so a later record of the same account replaces the earlier
    // one.
    const QString key = fieldText(account.AccountID);
    m_oTradingAccounts.with([&](auto& accounts) { accounts.insert(key, account); });
}

void VBZData::getTradingAccount(kuno::risk::TradingAccount& out, const QString& account) const
{
    // Cleared first so that an unknown account yields an all-zero record.
    out = kuno::risk::TradingAccount{};
    m_oTradingAccounts.with([&](const auto& accounts) { copyFound(accounts, account, out); });
}

void VBZData::setTradingAccountStat(const TradingAccountStat& stat)
{
    const QString key = fieldText(stat.AccountID);
    m_oAccountStats.with([&](auto& stats) { stats.insert(key, stat); });
}

void VBZData::getTradingAccountStat(TradingAccountStat& out, const QString& account) const
{
    out = TradingAccountStat{};
    m_oAccountStats.with([&](const auto& stats) { copyFound(stats, account, out); });
}

void VBZData::mergeTradingAccountStat(const kuno::risk::TradingAccount& account)
{
    // Replaces the funds part of the statistic but keeps its MarketValue; a new account starts
    // with MarketValue 0.
    const QString key = fieldText(account.AccountID);
    m_oAccountStats.with([&](auto& stats) {
        TradingAccountStat stat{};
        copyFound(stats, key, stat);
        static_cast<kuno::risk::TradingAccount&>(stat) = account;
        stats.insert(key, stat);
    });
}

// Sets the account's position profit, recomputes its net value, stores it and replaces its whole
// statistic, MarketValue included; an unknown account is created with only its id set. The
// statistics mutex is taken while the accounts mutex is held.
kuno::risk::TradingAccount VBZData::applyStatistic(const QString& account, double positionProfit,
                                                   double marketValue)
{
    return m_oTradingAccounts.with([&](auto& accounts) {
        kuno::risk::TradingAccount record{};
        if (!copyFound(accounts, account, record))
            copyToField(record.AccountID, account, FieldUse::Identifier, "AccountID");
        // Set before netValue, which reads PositionProfit through dynamicEquity.
        record.PositionProfit = positionProfit;
        record.NetValue = netValue(record);
        accounts.insert(account, record);
        m_oAccountStats.with([&](auto& stats) {
            TradingAccountStat stat{};
            static_cast<kuno::risk::TradingAccount&>(stat) = record;
            stat.MarketValue = marketValue;
            stats.insert(account, stat);
        });
        return record;
    });
}

void VBZData::addInstrumentID(const QString& id)
{
    m_oInstrumentIDs.with([&](QStringList& ids) { ids.append(id); });
}

void VBZData::addInstrumentIDs(const QStringList& more)
{
    m_oInstrumentIDs.with([&](QStringList& ids) { ids.append(more); });
}

QStringList VBZData::instrumentIDs() const
{
    return m_oInstrumentIDs.with([](const QStringList& ids) { return ownCopy(ids); });
}

void VBZData::setInstrument(CThostFtdcInstrumentField instrument)
{
    const QString key = fieldText(instrument.InstrumentID);
    // Computed outside the lock, since formatting the tick needs nothing shared.
    const int precision = precisionOf(instrument.PriceTick);
    m_oInstruments.with([&](InstrumentTable& table) {
        table.precisions.insert(key, precision);
        table.records.insert(key, instrument);
    });
}

bool VBZData::getInstrument(const QString& instrumentID, CThostFtdcInstrumentField& out) const
{
    return m_oInstruments.with(
        [&](const InstrumentTable& table) { return copyFound(table.records, instrumentID, out); });
}

int VBZData::pricePrecision(const QString& instrumentID) const
{
    // Locked although the views call it on the GUI thread only: it costs
    // nothing and leaves no thread rule to remember.
    const int stored = m_oInstruments.with(
        [&](const InstrumentTable& table) { return table.precisions.value(instrumentID, 2); });
    // Two decimals at least; an instrument not yet stored also gets 2.
    return stored < 2 ? 2 : stored;
}

void VBZData::setDepthMarketData(const CThostFtdcDepthMarketDataField& tick)
{
    setDepthMarketData(fieldText(tick.InstrumentID), tick);
}

void VBZData::setDepthMarketData(const QString& instrumentID, const CThostFtdcDepthMarketDataField& tick)
{
    // The newest tick of an instrument replaces the one before.
    m_oTicks.with([&](auto& ticks) { ticks.insert(instrumentID, tick); });
}

bool VBZData::getDepthMarketData(const QString& instrumentID, CThostFtdcDepthMarketDataField& out) const
{
    return m_oTicks.with([&](const auto& ticks) { return copyFound(ticks, instrumentID, out); });
}

// sign is +1 to count a position into the sums and -1 to take it out again.
void VBZData::AccountBook::add(const InvPstRecord& position, double sign)
{
    sums.useMargin += sign * position.UseMargin;
    sums.commission += sign * position.Commission;
    sums.positionProfit += sign * position.PositionProfit;
    sums.marketValue += sign * position.MarketValue;
}

// True when a full resum is due. With 10 positions the threshold is 64 + 80 = 144, so the 145th
// change resums; a sum that turned infinite or NaN resums at once.
bool VBZData::AccountBook::counted()
{
    const bool finite = std::isfinite(sums.useMargin) && std::isfinite(sums.commission)
                        && std::isfinite(sums.positionProfit) && std::isfinite(sums.marketValue);
    // Rounding grows by about one unit of the last place per change: a whole
    // sum every 64 changes a position leaves far below the cent shown, at an
    // eighth of a position's visit per change.
    return ++changes > 64 + 8 * positions.size() || !finite;
}

// True when the account holds another position of the instrument besides `position`, i.e. the
// other direction. kLowestDirection starts the scan at the instrument's first key.
bool VBZData::AccountBook::holdsBeside(const QString& instrumentID, const InvPstRecord* position) const
{
    // An account's positions in one instrument stand side by side.
    for (auto it = positions.lower_bound(PositionKey{instrumentID, kLowestDirection});
         it != positions.end() && it->first.InstrumentID == instrumentID; ++it) {
        if (&it->second != position)
            return true;
    }
    return false;
}

// Copies the formula inputs and current figures of the stored record, and remembers the record to
// write back into.
void VBZData::HeldPosition::take(InvPstRecord& stored)
{
    record = &stored;
    direction = stored.PosiDirection;
    volume = stored.Position;
    positionCost = stored.PositionCost;
    openCost = stored.OpenCost;
    marketValue = stored.MarketValue;
    positionProfit = stored.PositionProfit;
}

// Writes the laid-out market value and profit back into the stored record; the other fields there
// are the record's own.
void VBZData::HeldPosition::settle() const
{
    record->MarketValue = marketValue;
    record->PositionProfit = positionProfit;
}

// Sorted lazily by account so holdingOf can binary-search.
void VBZData::InstrumentHolders::sort()
{
    if (sorted)
        return;
    std::sort(holdings.begin(), holdings.end(),
              [](const HotHolding& a, const HotHolding& b) { return a.account < b.account; });
    sorted = true;
}

void VBZData::InstrumentHolders::add(const QString& account, AccountBook* book)
{
    // Appending in ascending account order keeps the list sorted; anything else marks it for the
    // next sort.
    if (!holdings.empty() && !(holdings.back().account < account))
        sorted = false;
    holdings.push_back(HotHolding{account, book, 0, 0});
}

// Sorts if needed, then finds the holding of exactly `account`, or null.
VBZData::HotHolding* VBZData::InstrumentHolders::holdingOf(const QString& account)
{
    sort();
    const auto found = std::lower_bound(holdings.begin(), holdings.end(), account,
                                        [](const HotHolding& holding, const QString& name) {
                                            return holding.account < name;
                                        });
    return found != holdings.end() && found->account == account ? &*found : nullptr;
}

void VBZData::InstrumentHolders::remove(const QString& account)
{
    // The index comes from the holding's address, since holdingOf returns a pointer into
    // `holdings`.
    if (const HotHolding* holding = holdingOf(account))
        holdings.erase(holdings.begin() + (holding - holdings.data()));
}

// Builds `held` so that each holding's positions of this instrument lie at [first, first + count),
// accounts in sorted order. Records are pointed to, not copied back, so they must stay in their
// maps until the next invalidate.
void VBZData::InstrumentHolders::layOut(const QString& instrumentID)
{
    sort();
    held.clear();
    // In key order within an account: direction order.
    const PositionKey first{instrumentID, kLowestDirection};
    for (HotHolding& holding : holdings) {
        holding.first = static_cast<int>(held.size());
        holding.count = 0;
        for (auto it = holding.book->positions.lower_bound(first);
             it != holding.book->positions.end() && it->first.InstrumentID == instrumentID; ++it) {
            held.emplace_back();
            held.back().take(it->second);
            ++holding.count;
        }
    }
    // Frees the spare capacity left from an earlier, larger layout.
    held.shrink_to_fit();
    stale = false;
}

// Settles the figures back first, unless already stale, so no revaluation made in the layout is
// lost when it is dropped.
void VBZData::InstrumentHolders::invalidate()
{
    if (!stale) {
        for (const HeldPosition& position : held)
            position.settle();
    }
    held.clear();
    stale = true;
}

// Null when there is no layout, the account holds nothing here, or the record is not among its
// laid-out positions.
VBZData::HeldPosition* VBZData::InstrumentHolders::find(const QString& account, const InvPstRecord* stored)
{
    if (stale)
        return nullptr;
    const HotHolding* holding = holdingOf(account);
    if (holding == nullptr)
        return nullptr;
    for (int i = holding->first; i < holding->first + holding->count; ++i) {
        if (held[static_cast<std::size_t>(i)].record == stored)
            return &held[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

VBZData::HeldPosition* VBZData::PositionBook::heldOf(const QString& account, const PositionKey& key,
                                                     const InvPstRecord* stored)
{
    // No holders entry means the instrument has never been laid out for anyone.
    const auto found = holders.find(key.InstrumentID);
    return found == holders.end() ? nullptr : found->find(account, stored);
}

void VBZData::PositionBook::settle(const QString& account, const PositionKey& key, InvPstRecord& stored)
{
    if (const HeldPosition* position = heldOf(account, key, &stored))
        position->settle();
}

// On a due resum, the sums are rebuilt from the records after each has taken its laid-out figures,
// so the resum uses the newest values.
void VBZData::PositionBook::changed(const QString& account, AccountBook& held)
{
    if (!held.counted())
        return;
    // In key order, as a whole sum was always taken.
    held.sums = PositionSums{};
    for (auto& entry : held.positions) {
        settle(account, entry.first, entry.second);
        held.add(entry.second, 1);
    }
    held.changes = 0;
}

// Stores or replaces a position, valued at the cached tick and instrument, and keeps the account's
// sums and the instrument's holder list in step.
void VBZData::setPosition(InvPstRecord position)
{
    const QString name = fieldText(position.InvestorID);
    const PositionKey key = keyOf(position);
    // Valued before the position lock is taken: no call holds two of them.
    CThostFtdcInstrumentField instrument{};
    CThostFtdcDepthMarketDataField tick{};
    getInstrument(key.InstrumentID, instrument);
    getDepthMarketData(key.InstrumentID, tick);
    position.MarketValue = marketValue(position, instrument, tick);
    m_oPositions.with([&](PositionBook& book) {
        // The names are stored once: the keys below share the account's and
        // the instrument's (a desk holds few instruments in many positions).
        const auto account = book.accounts.try_emplace(name).first;
        AccountBook& held = account->second;
        auto holdersOf = book.holders.find(key.InstrumentID);
        if (holdersOf == book.holders.end())
            holdersOf = book.holders.insert(key.InstrumentID, InstrumentHolders{});
        InstrumentHolders& holders = *holdersOf;
        // The key's instrument text is the holders entry's key, so both share one string.
        const auto stored = held.positions.try_emplace(PositionKey{holdersOf.key(), key.PosiDirection}, position);
        if (stored.second) {
            // A new record is not in the layout, so the layout is dropped and rebuilt on the next
            // tick; the account joins the holders only with its first position in the instrument.
            holders.invalidate();
            if (!held.holdsBeside(key.InstrumentID, &stored.first->second))
                holders.add(account->first, &held);
        } else {
            // Replacing: the old figures are settled into the record and then subtracted, so the
            // sums lose exactly what they had counted.
            InvPstRecord& record = stored.first->second;
            HeldPosition* hot = holders.find(name, &record);
            if (hot != nullptr)
                hot->settle();
            held.add(record, -1);
            record = position;
            // The layout takes the new record's inputs and figures, so it stays valid without a
            // rebuild.
            if (hot != nullptr)
                hot->take(record);
        }
        // Adds the new figures once the old ones are out; for a new record nothing was subtracted.
        held.add(position, 1);
        book.changed(name, held);
    });
}

void VBZData::removePosition(InvPstRecord position)
{
    const QString account = fieldText(position.InvestorID);
    const PositionKey key = keyOf(position);
    m_oPositions.with([&](PositionBook& book) {
        // operator[] creates an empty book for an unknown account before the lookup fails.
        AccountBook& held = book.accounts[account];
        const auto found = held.positions.find(key);
        if (found == held.positions.end())
            return;
        const auto holders = book.holders.find(key.InstrumentID);
        if (holders != book.holders.end()) {
            // Dropped before the erase below, as the layout points at the record being removed.
            holders->invalidate();
            if (!held.holdsBeside(key.InstrumentID, &found->second))
                holders->remove(account);
            if (holders->holdings.empty())
                book.holders.erase(holders);
        }
        held.add(found->second, -1);
        held.positions.erase(found);
        book.changed(account, held);
    });
}

// Not const: it settles laid-out figures into the record first so `out` carries them, and
// operator[] may add an empty account.
bool VBZData::getPosition(const QString& account, const QString& instrumentID, char direction, InvPstRecord& out)
{
    const PositionKey key{instrumentID, direction};
    return m_oPositions.with([&](PositionBook& book) {
        auto& held = book.accounts[account].positions;
        const auto found = held.find(key);
        if (found == held.end())
            return false;
        book.settle(account, key, found->second);
        out = found->second;
        return true;
    });
}

void VBZData::updatePositionProfit(const InvPstRecord& position)
{
    const QString account = fieldText(position.InvestorID);
    const PositionKey key = keyOf(position);
    m_oPositions.with([&](PositionBook& book) {
        AccountBook& held = book.accounts[account];
        const auto found = held.positions.find(key);
        // A profit computed for another volume than the stored one is ignored.
        if (found == held.positions.end() || found->second.Position != position.Position)
            return;
        HeldPosition* hot = book.heldOf(account, key, &found->second);
        if (hot != nullptr)
            hot->settle();
        // Adjusted by the difference: a stored 100 replaced by 130 adds 30 to the sum.
        held.sums.positionProfit += position.PositionProfit - found->second.PositionProfit;
        found->second.PositionProfit = position.PositionProfit;
        // Keeps the layout equal to the record, so the next settle does not write back the old
        // profit.
        if (hot != nullptr)
            hot->positionProfit = position.PositionProfit;
        book.changed(account, held);
    });
}

QMap<QString, QMap<PositionKey, InvPstRecord>> VBZData::positions() const
{
    // A full copy (no caller on a hot path: the feed uses markInstrument).
    return m_oPositions.with([](const PositionBook& book) {
        QMap<QString, QMap<PositionKey, InvPstRecord>> copy;
        for (const auto& account : book.accounts) {
            QMap<PositionKey, InvPstRecord> held;
            for (const auto& entry : account.second.positions)
                held.insert(held.cend(), entry.first, entry.second);
            copy.insert(copy.cend(), account.first, held);
        }
        // The copies take the figures of the laid-out positions, which may be
        // newer than their records.
        for (auto instrument = book.holders.cbegin(); instrument != book.holders.cend(); ++instrument) {
            if (instrument->stale)
                continue;
            for (const HotHolding& holding : instrument->holdings) {
                // The account is already in the copy, since every holding's account has a book.
                auto& held = copy[holding.account];
                for (int i = holding.first; i < holding.first + holding.count; ++i) {
                    const HeldPosition& position = instrument->held[static_cast<std::size_t>(i)];
                    InvPstRecord& record = held[PositionKey{instrument.key(), position.direction}];
                    record.MarketValue = position.marketValue;
                    record.PositionProfit = position.positionProfit;
                }
            }
        }
        return copy;
    });
}

QVector<AccountMarks> VBZData::markInstrument(const CThostFtdcDepthMarketDataField& tick,
                                              const CThostFtdcInstrumentField& instrument)
{
    return markInstrument(fieldText(tick.InstrumentID), tick, instrument);
}

// Revalues every position of the instrument at this tick and returns, per account with an open
// long or short, its positions' marks and updated sums. Returns empty for an instrument nobody
// holds.
QVector<AccountMarks> VBZData::markInstrument(const QString& instrumentID,
                                              const CThostFtdcDepthMarketDataField& tick,
                                              const CThostFtdcInstrumentField& instrument)
{
    QVector<AccountMarks> result;
    m_oPositions.with([&](PositionBook& book) {
        const auto found = book.holders.find(instrumentID);
        if (found == book.holders.end())
            return;
        InstrumentHolders& holders = *found;
        if (holders.stale)
            holders.layOut(instrumentID);
        result.reserve(static_cast<int>(holders.holdings.size()));
        // The last price is read through lastPriceOf once for all positions.
        const TickLastPrice last(tick);
        // The formulas read these four fields only.
        InvPstRecord inputs{};
        for (std::size_t h = 0; h < holders.holdings.size(); ++h) {
            // The books and the account names lie all over the heap: asked
            // for a few holdings ahead, they are on their way while the ones
            // before are done.
            if (h + kLookAhead < holders.holdings.size()) {
                __builtin_prefetch(holders.holdings[h + kLookAhead].book, 1);
                __builtin_prefetch(holders.holdings[h + kLookAhead].account.constData(), 1);
            }
            const HotHolding& holding = holders.holdings[h];
            AccountBook& held = *holding.book;
            AccountMarks marks;
            for (int i = holding.first; i < holding.first + holding.count; ++i) {
                HeldPosition& position = holders.held[static_cast<std::size_t>(i)];
                inputs.PosiDirection = position.direction;
                inputs.Position = position.volume;
                inputs.PositionCost = position.positionCost;
                inputs.OpenCost = position.openCost;
                const double value = marketValue(inputs, instrument, last);
                // The sum moves by the change only, e.g. 5000 revalued to 5200 adds 200.
                held.sums.marketValue += value - position.marketValue;
                position.marketValue = value;
                const char direction = position.direction;
                // Market value is tracked for every laid-out position, but profit and marks only
                // for a long or short with volume above 0.
                if ((direction != '2' && direction != '3') || position.volume <= 0)
                    continue;
                const double profit = positionProfit(inputs, last, instrument);
                held.sums.positionProfit += profit - position.positionProfit;
                position.positionProfit = profit;
                marks.marks[marks.count++] =
                    PositionMark{direction, profit, last.value(), value, floatProfit(inputs, last, instrument)};
            }
            // Called for every holding, marked or not, so each tick counts toward the next resum.
            book.changed(holding.account, held);
            if (marks.count == 0)
                continue;
            // The sums are read after changed(), so a resum on this tick is already included.
            marks.account = holding.account;
            marks.useMargin = held.sums.useMargin;
            marks.commission = held.sums.commission;
            marks.positionProfit = held.sums.positionProfit;
            marks.marketValue = held.sums.marketValue;
            result.append(std::move(marks));
        }
    });
    return result;
}

void VBZData::setAccountAlias(const QString& account, const QString& alias)
{
    // An empty account is ignored; an empty alias stores the account itself.
    if (account.isEmpty())
        return;
    m_oAliases.with([&](auto& aliases) { aliases.insert(account, alias.isEmpty() ? account : alias); });
}

QString VBZData::accountAlias(const QString& account)
{
    // An account never given an alias is stored with itself as its alias on first ask.
    return m_oAliases.with([&](auto& aliases) {
        QString& alias = aliases[account];
        if (alias.isEmpty())
            alias = account;
        return alias;
    });
}

void VBZData::incChildCount(const QString& account)
{
    m_oChildCounts.with([&](auto& counts) { ++counts[account]; });
}

void VBZData::decChildCount(const QString& account)
{
    // operator[] starts a missing count at 0, so decrementing first gives -1.
    m_oChildCounts.with([&](auto& counts) { --counts[account]; });
}

int VBZData::childCount(const QString& account)
{
    // An unknown account is stored with count 0.
    return m_oChildCounts.with([&](auto& counts) { return counts[account]; });
}

void VBZData::clearChildCounts()
{
    m_oChildCounts.with([](auto& counts) { counts.clear(); });
}

// The level is the number of non-empty ids in the path minus 3: "a|b|c" gives 0, "a|b|c|d" gives
// 1. A path of one id or none leaves the level unchanged.
void VBZData::setAccountLevel(const QString& account, const QString& bids)
{
    const int parts = bids.split(QLatin1Char('|'), Qt::SkipEmptyParts).size();
    if (parts <= 1)
        return;
    m_oLevels.with([&](auto& levels) { levels.insert(account, parts - 3); });
}

int VBZData::accountLevel(const QString& account)
{
    // operator[] stores 0 for an unknown account, so it reads as level 0.
    return m_oLevels.with([&](auto& levels) { return levels[account]; });
}

// Level 0 takes the first label even without children; other levels with no children take the
// retail label; levels 1 to 4 with children take theirs, and any other level an empty text.
QString VBZData::accountTypeText(const QString& account)
{
    return m_oLevels.with([&](auto& levels) {
        const int level = levels[account];
        // The child-count mutex is taken while the levels mutex is held.
        const int children = childCount(account);
        if (level == 0)
            return QStringLiteral("A主账户");
        if (children == 0)
            return QStringLiteral("F散户");
        switch (level) {
        case 1:
            return QStringLiteral("B一级代理");
        case 2:
            return QStringLiteral("C二级代理");
        case 3:
            return QStringLiteral("D三级代理");
        case 4:
            return QStringLiteral("E四级代理");
        default:
            return QString();
        }
    });
}

void VBZData::clearAccountLevels()
{
    m_oLevels.with([](auto& levels) { levels.clear(); });
}

void VBZData::renameAccount(const QString& from, const QString& to)
{
    if (from == to)
        return;
    // take() removes the entry under `from`, and insert overwrites any entry already under `to`.
    const auto move = [&](QMap<QString, int>& table) {
        if (table.contains(from))
            table.insert(to, table.take(from));
    };
    m_oChildCounts.with(move);
    m_oLevels.with(move);
}

void VBZData::setMdLoginData(kuno::risk::RiskMdLoginData data)
{
    m_oMdLogin.with([&](kuno::risk::RiskMdLoginData& stored) { stored = std::move(data); });
}

kuno::risk::RiskMdLoginData VBZData::mdLoginData() const
{
    return m_oMdLogin.copy();
}

void VBZData::setFlag(bool on)
{
    // Unlike the other members, the flag is set and read without a mutex.
    m_bFlag = on;
}

bool VBZData::flag() const
{
    return m_bFlag;
}

void VBZData::setStatRecord(const BZStatRecord& record)
{
    m_oStatRecord.with([&](BZStatRecord& stored) { stored = record; });
}

BZStatRecord VBZData::statRecord() const
{
    return m_oStatRecord.copy();
}

// Waits until no other call holds the stat record's mutex, then returns true.
bool VBZData::touchStatRecord()
{
    return m_oStatRecord.with([](BZStatRecord&) { return true; });
}

void VBZData::setStatRecords(const BZStatRecord& record)
{
    // Records are keyed by their text, so a record with the same text replaces the earlier one.
    m_oStatRecords.with([&](auto& records) { records.insert(record.text, record); });
}

void VBZData::setStatRecords(const QList<BZStatRecord>& more)
{
    m_oStatRecords.with([&](auto& records) {
        for (const BZStatRecord& record : more)
            records.insert(record.text, record);
    });
}

// Returns the record stored under `text`, or else the single stat record.
BZStatRecord VBZData::statRecord(const QString& text) const
{
    BZStatRecord found;
    const bool present = m_oStatRecords.with([&](const auto& records) { return copyFound(records, text, found); });
    // The single record is taken after the map's mutex is released.
    return present ? found : statRecord();
}

QMap<QString, BZStatRecord> VBZData::statRecords() const
{
    return m_oStatRecords.with([](const auto& records) { return ownCopy(records); });
}

BZIdList& VBZData::firstIdList()
{
    // The lists lock themselves, so handing out references needs no lock here.
    return m_oFirstIds;
}

BZIdList& VBZData::secondIdList()
{
    return m_oSecondIds;
}

BZIdList& VBZData::thirdIdList()
{
    return m_oThirdIds;
}

void VBZData::setInstrumentStatus(const CThostFtdcInstrumentStatusField& status)
{
    const QString key = fieldText(status.InstrumentID);
    // The latest status of an instrument replaces the one before.
    m_oInstrumentStatus.with([&](auto& statuses) { statuses.insert(key, status); });
}

bool VBZData::getInstrumentStatus(const QString& instrumentID, CThostFtdcInstrumentStatusField& out) const
{
    return m_oInstrumentStatus.with([&](const auto& statuses) { return copyFound(statuses, instrumentID, out); });
}

// Never deleted: the link's and the market's threads may still write while
// the process ends.
QPointer<VBZData> g_pBZData = new VBZData;
