/*
 * Exercises VBZData, the store of instruments, ticks, positions, funds, account levels, child
 * counts, aliases and id lists, mostly one behaviour per test. Positions are held per account in a
 * map keyed by instrument and direction. markInstrument revalues one instrument's holders against
 * a tick, writes the new profit and market value back into each position, and returns per-account
 * sums of margin, commission, profit and value. The tests cover lookups of unknown keys, the
 * ordering of maps and marks, running sums that must match a full sum after thousands of random
 * writes, and concurrent readers that must never see a half-written record.
 */
#include "CoreFixtures.h"
#include "TradingFormulas.h"
#include "VBZData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

// precisionOf counts the price tick's decimals up to six and gives 0 past that, so 1e-7 gives 0.
// pricePrecision shows at least 2: a tick of 1 (stored 0) shows 2, 0.001 shows 3, and an unknown
// instrument shows 2.
TEST(VBZData, PricePrecisionFollowsThePriceTick)
{
    VBZData data;
    const struct {
        const char* id;
        double priceTick;
        int stored, shown;
    } table[] = {
        {"t0001", 0.001, 3, 3},     {"t05", 0.5, 1, 2},   {"t1", 1, 0, 2},       {"t00001", 0.0001, 4, 4},
        {"t02", 0.2, 1, 2},         {"t005", 0.05, 2, 2}, {"t5", 5, 0, 2},       {"t0025", 0.0025, 4, 4},
        {"t1e6", 0.000001, 6, 6},   {"t1e7", 0.0000001, 0, 2},  // past six decimals
    };
    // Every instrument is stored before any is read, so each lookup must find its own record among
    // the others.
    for (const auto& row : table)
        data.setInstrument(makeInstrument(row.id, 10, row.priceTick));
    for (const auto& row : table) {
        EXPECT_EQ(VBZData::precisionOf(row.priceTick), row.stored) << row.id;
        EXPECT_EQ(data.pricePrecision(QString::fromLatin1(row.id)), row.shown) << row.id;
    }
    EXPECT_EQ(data.pricePrecision(QStringLiteral("unknown")), 2);

    // A failed lookup leaves the out record as it was, so VolumeMultiple stays 7.
    CThostFtdcInstrumentField out = makeInstrument("untouched", 7, 0);
    EXPECT_FALSE(data.getInstrument(QStringLiteral("unknown"), out));
    EXPECT_EQ(out.VolumeMultiple, 7);
    ASSERT_TRUE(data.getInstrument(QStringLiteral("t0001"), out));
    EXPECT_EQ(out.PriceTick, 0.001);

    // A record sent again replaces the first, precision included.
    data.setInstrument(makeInstrument("t0001", 10, 0.0001));
    // Sending t0001 again with a tick of 0.0001 moves its shown precision from 3 to 4.
    EXPECT_EQ(data.pricePrecision(QStringLiteral("t0001")), 4);
}

// The level is the number of non-empty parts of the | separated string less 3: m|a|b gives 0,
// m|a|b|c gives 1, and m|a or |m||a| give -1. Level 0 gives the A text whatever the children.
// Levels 1 to 4 give B to E with children and F without. Any other level gives F without children
// and empty text with them.
TEST(VBZData, AccountTypeTextFromLevelAndChildren)
{
    const struct {
        const char* bids;  // nullptr: no level ever set
        int children;
        const char* text;
    } table[] = {
        {nullptr, 0, "A主账户"},        {nullptr, 3, "A主账户"},
        {"m|a", 0, "F散户"},            {"m|a", 1, ""},  // two parts: level -1
        {"|m||a|", 0, "F散户"},         // empty parts do not count
        {"m|a|b", 0, "A主账户"},        {"m|a|b", 2, "A主账户"},
        {"m|a|b|c", 1, "B一级代理"},    {"m|a|b|c", 0, "F散户"},
        {"m|a|b|c|d", 1, "C二级代理"},  {"m|a|b|c|d", 0, "F散户"},
        {"m|a|b|c|d|e", 1, "D三级代理"}, {"m|a|b|c|d|e|f", 4, "E四级代理"},
        {"m|a|b|c|d|e|f|g", 1, ""},     {"m|a|b|c|d|e|f|g", 0, "F散户"},
    };
    int row = 0;
    for (const auto& line : table) {
        // Each row gets a fresh VBZData, so levels and child counts from earlier rows cannot carry
        // over.
        VBZData data;
        const QString account = QStringLiteral("acct%1").arg(row++);
        if (line.bids)
            data.setAccountLevel(account, QString::fromUtf8(line.bids));
        for (int i = 0; i < line.children; ++i)
            data.incChildCount(account);
        EXPECT_EQ(data.accountTypeText(account), QString::fromUtf8(line.text)) << (line.bids ? line.bids : "-");
    }

    VBZData data;
    data.setAccountLevel(QStringLiteral("x"), QStringLiteral("m|a|b|c"));
    // One part stores nothing, so x keeps level 1 from m|a|b|c. After clearAccountLevels it reads
    // 0, as an account never set does.
    data.setAccountLevel(QStringLiteral("x"), QStringLiteral("m"));  // one part stores nothing
    EXPECT_EQ(data.accountLevel(QStringLiteral("x")), 1);
    data.clearAccountLevels();
    EXPECT_EQ(data.accountLevel(QStringLiteral("x")), 0);
}

// Child counts start at 0 for any account and move by one per call. An alias falls back to the
// account's own ID when none is set or the alias is set empty.
TEST(VBZData, ChildCountsAndAliases)
{
    VBZData data;
    const QString a = QStringLiteral("8001");
    EXPECT_EQ(data.childCount(a), 0);
    data.incChildCount(a);
    data.incChildCount(a);
    data.decChildCount(a);
    EXPECT_EQ(data.childCount(a), 1);
    data.decChildCount(QStringLiteral("8002"));
    EXPECT_EQ(data.childCount(QStringLiteral("8002")), -1);  // no lower bound
    data.clearChildCounts();
    EXPECT_EQ(data.childCount(a), 0);

    EXPECT_EQ(data.accountAlias(QStringLiteral("8003")), "8003");  // unknown: the account, stored
    data.setAccountAlias(a, QStringLiteral("张三"));
    EXPECT_EQ(data.accountAlias(a), "张三");
    data.setAccountAlias(a, QString());
    EXPECT_EQ(data.accountAlias(a), a);
    // Even after an alias is set for the empty account ID, reading that ID gives the empty string.
    data.setAccountAlias(QString(), QStringLiteral("nobody"));
    EXPECT_EQ(data.accountAlias(QString()), QString());
}

// setTradingAccount keys by the record's AccountID, so the write with PreBalance 200 replaces the
// one with 100. getTradingAccount overwrites the whole out record, clearing the junk Deposit of
// 55, and an unknown account gives an all-zero record. The stat records follow the same rules.
TEST(VBZData, TradingAccountsAndStatsAreKeyedByAccountID)
{
    VBZData data;
    kuno::risk::TradingAccount account{};
    std::strcpy(account.AccountID, "8001");
    account.PreBalance = 100;
    data.setTradingAccount(account);
    account.PreBalance = 200;
    data.setTradingAccount(account);

    kuno::risk::TradingAccount out{};
    out.Deposit = 55;  // junk the call must clear
    data.getTradingAccount(out, QStringLiteral("8001"));
    EXPECT_EQ(out.PreBalance, 200);
    EXPECT_EQ(out.Deposit, 0);
    data.getTradingAccount(out, QStringLiteral("unknown"));
    const kuno::risk::TradingAccount zero{};
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);

    TradingAccountStat stat{};
    std::strcpy(stat.AccountID, "8001");
    stat.MarketValue = 1.5e6;
    data.setTradingAccountStat(stat);
    TradingAccountStat statOut{};
    data.getTradingAccountStat(statOut, QStringLiteral("8001"));
    EXPECT_EQ(statOut.MarketValue, 1.5e6);
    data.getTradingAccountStat(statOut, QStringLiteral("8002"));
    EXPECT_EQ(statOut.MarketValue, 0);
}

// addInstrumentIDs and addInstrumentID append without dropping duplicates, so two adds of the same
// two IDs plus one more leave five entries.
TEST(VBZData, ListsLoginDataAndTheUncalledItems)
{
    VBZData data;
    const QStringList ids{QStringLiteral("IF2406"), QStringLiteral("rb2410")};
    data.addInstrumentIDs(ids);
    data.addInstrumentIDs(ids);
    data.addInstrumentID(QStringLiteral("IF2406"));
    EXPECT_EQ(data.instrumentIDs(), ids + ids + QStringList{QStringLiteral("IF2406")});

    EXPECT_TRUE(data.mdLoginData().IPPort.empty());
    data.setMdLoginData({"tcp://127.0.0.1:41205", "9999", "md001", "pw"});
    // setMdLoginData replaces all four fields, so the empty user of the second call replaces
    // md001.
    data.setMdLoginData({"tcp://10.0.0.1:1", "", "", ""});
    EXPECT_EQ(data.mdLoginData().IPPort, "tcp://10.0.0.1:1");
    EXPECT_TRUE(data.mdLoginData().User.empty());

    EXPECT_FALSE(data.flag());
    data.setFlag(true);
    EXPECT_TRUE(data.flag());

    EXPECT_TRUE(data.touchStatRecord());
    data.setStatRecord({QStringLiteral("single"), 1, {1, 2, 3, 4}});
    data.setStatRecords(QList<BZStatRecord>{{QStringLiteral("a"), 2, {}}, {QStringLiteral("b"), 3, {}}});
    // The single-record overload of setStatRecords replaces a in the map, so its number becomes 5.
    // A name missing from the map reads the record from setStatRecord, which is not itself among
    // the map's keys.
    data.setStatRecords(BZStatRecord{QStringLiteral("a"), 5, {}});
    EXPECT_EQ(data.statRecord(QStringLiteral("a")).number, 5);
    EXPECT_EQ(data.statRecord(QStringLiteral("missing")).text, "single");  // the single record stands in
    EXPECT_EQ(data.statRecords().keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // addIfAbsent skips IDs already present, so x twice gives one x, and removing x leaves y.
    data.firstIdList().addIfAbsent(QStringList{QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")});
    data.firstIdList().remove(QStringLiteral("x"));
    EXPECT_EQ(data.firstIdList().ids(), QStringList{QStringLiteral("y")});
    // add keeps duplicates, giving x, x, y; removing x and y takes one x and the y, leaving one x.
    data.secondIdList().add(QStringList{QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")});
    data.secondIdList().remove(QStringList{QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(data.secondIdList().ids(), QStringList{QStringLiteral("x")});

    CThostFtdcInstrumentStatusField status{};
    std::strcpy(status.InstrumentID, "IF2406");
    // Only the ID and Reserved2[0] are set, and both must come back from getInstrumentStatus.
    status.Reserved2[0] = '2';
    data.setInstrumentStatus(status);
    CThostFtdcInstrumentStatusField statusOut{};
    ASSERT_TRUE(data.getInstrumentStatus(QStringLiteral("IF2406"), statusOut));
    EXPECT_EQ(statusOut.Reserved2[0], '2');
}

// positions() groups by account in ascending ID order, then by instrument and direction. Uppercase
// IF sorts before lowercase rb, and direction '2' before '3'.
TEST(VBZData, PositionsKeyedByAccountInstrumentAndDirection)
{
    VBZData data;
    data.setPosition(makePosition("8002", "rb2410", '2', 5));
    data.setPosition(makePosition("8001", "rb2410", '3', 2));
    data.setPosition(makePosition("8001", "IF2406", '2', 1));
    data.setPosition(makePosition("8001", "rb2410", '2', 4));

    const auto all = data.positions();
    ASSERT_EQ(all.keys(), (QStringList{QStringLiteral("8001"), QStringLiteral("8002")}));
    QStringList order;
    for (auto it = all["8001"].cbegin(); it != all["8001"].cend(); ++it)
        order << it.key().InstrumentID + QLatin1Char(it.key().PosiDirection);
    EXPECT_EQ(order, (QStringList{QStringLiteral("IF24062"), QStringLiteral("rb24102"), QStringLiteral("rb24103")}));

    InvPstRecord out{};
    ASSERT_TRUE(data.getPosition(QStringLiteral("8001"), QStringLiteral("rb2410"), '3', out));
    EXPECT_EQ(out.Position, 2);
    // The removal matches by account, instrument and direction only: the volume 0 given here
    // differs from the stored 2, yet the position goes.
    data.removePosition(makePosition("8001", "rb2410", '3', 0));
    EXPECT_FALSE(data.getPosition(QStringLiteral("8001"), QStringLiteral("rb2410"), '3', out));
    data.removePosition(makePosition("8001", "rb2410", '3', 0));  // absent: nothing happens
    // 8001 keeps the IF2406 long and the rb2410 long.
    EXPECT_EQ(data.positions()["8001"].size(), 2);
}

// updatePositionProfit takes the new profit only when a position with the same account, instrument
// and direction exists and its volume equals the update's. Every other row leaves the 25 stored by
// the first.
TEST(VBZData, ProfitUpdateOnlyForAnUnchangedVolume)
{
    VBZData data;
    InvPstRecord stored = makePosition("8001", "IF2406", '2', 3);
    stored.PositionProfit = 10;
    data.setPosition(stored);

    const struct {
        const char* account;
        char direction;
        int volume;
        double profit;
        double expected;  // stored profit afterwards
    } table[] = {
        {"8001", '2', 3, 25, 25},   // same volume: taken
        {"8001", '2', 4, 99, 25},   // volume changed meanwhile: refused
        {"8001", '3', 3, 77, 25},   // other direction: no such position
        {"9009", '2', 3, 66, 25},   // unknown account: nothing stored
    };
    for (const auto& row : table) {
        InvPstRecord update = makePosition(row.account, "IF2406", row.direction, row.volume);
        update.PositionProfit = row.profit;
        data.updatePositionProfit(update);
        InvPstRecord out{};
        ASSERT_TRUE(data.getPosition(QStringLiteral("8001"), QStringLiteral("IF2406"), '2', out));
        EXPECT_EQ(out.PositionProfit, row.expected) << row.account << row.direction << row.volume;
    }
    // The unknown account was looked up and left an empty map behind.
    const auto all = data.positions();
    // Looking up 9009 created an empty inner map, so positions() lists an account that holds
    // nothing.
    ASSERT_TRUE(all.contains(QStringLiteral("9009")));
    EXPECT_TRUE(all[QStringLiteral("9009")].isEmpty());
}

// markInstrument returns one AccountMarks per account holding the instrument with a non-zero
// volume. 8002's zero-volume rb long and 8003's gold-only holding give those accounts no entry.
TEST(VBZData, MarkInstrumentRevaluesItsHoldersOnly)
{
    VBZData data;
    const auto rb = makeInstrument("rb2410", 10, 1);
    const auto au = makeInstrument("au2412", 1000, 0.02);
    data.setInstrument(rb);
    data.setInstrument(au);
    data.setDepthMarketData(makeTick("au2412", 560));

    // 8001 holds rb both ways and au; 8002 holds rb long with volume 0 only;
    // 8003 holds au only.
    InvPstRecord longRb = makePosition("8001", "rb2410", '2', 2, 2 * 10 * 3500.0, 2 * 10 * 3480.0);
    longRb.UseMargin = 1000;
    longRb.Commission = 3;
    InvPstRecord shortRb = makePosition("8001", "rb2410", '3', 1, 10 * 3550.0, 10 * 3560.0);
    shortRb.UseMargin = 600;
    shortRb.Commission = 2;
    InvPstRecord goldLong = makePosition("8001", "au2412", '2', 1, 1000 * 550.0, 1000 * 550.0);
    goldLong.UseMargin = 9000;
    goldLong.PositionProfit = 10000;
    data.setPosition(longRb);
    data.setPosition(shortRb);
    data.setPosition(goldLong);
    data.setPosition(makePosition("8002", "rb2410", '2', 0, 0, 0));
    data.setPosition(makePosition("8003", "au2412", '3', 1, 550000, 550000));

    const auto tick = makeTick("rb2410", 3600);
    const QVector<AccountMarks> marks = data.markInstrument(tick, rb);
    ASSERT_EQ(marks.size(), 1);
    const AccountMarks& m = marks[0];
    EXPECT_EQ(m.account, "8001");
    ASSERT_EQ(m.count, 2);
    // An account's marks follow its key order, long '2' before short '3'.
    EXPECT_EQ(m.marks[0].PosiDirection, '2');
    EXPECT_EQ(m.marks[1].PosiDirection, '3');
    EXPECT_EQ(m.marks[0].positionProfit, positionProfit(longRb, tick, rb));
    // Long: (3600 - 3500) x 10 x 2 = 2000 from the average position price 3500. Short: -(3600 -
    // 3550) x 10 = -500.
    EXPECT_EQ(m.marks[0].positionProfit, (3600 - 3500) * 10 * 2);
    EXPECT_EQ(m.marks[1].positionProfit, -(3600 - 3550) * 10 * 1);
    EXPECT_EQ(m.marks[0].floatProfit, floatProfit(longRb, tick, rb));
    EXPECT_EQ(m.marks[1].marketValue, marketValue(shortRb, rb, tick));
    EXPECT_EQ(m.marks[0].lastPrice, 3600);

    // Sums over all of 8001's positions: the gold position keeps its stored
    // profit and the value it got from its own tick when it was stored.
    EXPECT_EQ(m.useMargin, 1000 + 600 + 9000);
    EXPECT_EQ(m.commission, 3 + 2);
    EXPECT_EQ(m.positionProfit, 2000 - 500 + 10000);
    EXPECT_EQ(m.marketValue, 3600.0 * 20 + 3600.0 * 10 + 560.0 * 1000);

    // The profits were written back.
    InvPstRecord out{};
    ASSERT_TRUE(data.getPosition(QStringLiteral("8001"), QStringLiteral("rb2410"), '3', out));
    // The short now holds the -500 computed for the tick.
    EXPECT_EQ(out.PositionProfit, -500);

    // Once 8001 no longer holds rb at all, the instrument has no holder left
    // with a volume.
    data.removePosition(longRb);
    data.removePosition(shortRb);
    // With both rb positions gone no marks come back, and an instrument nobody holds gives none
    // either.
    EXPECT_TRUE(data.markInstrument(tick, rb).isEmpty());
    EXPECT_TRUE(data.markInstrument(makeTick("cu2407", 70000), makeInstrument("cu2407", 5, 10)).isEmpty());
}

// The feed merges the marks of one instrument by account, so they come in
// account order however the holders arrived or left.
TEST(VBZData, MarksComeInAccountOrderWhateverOrderTheHoldersCameIn)
{
    VBZData data;
    const auto rb = makeInstrument("rb2410", 10, 1);
    data.setInstrument(rb);
    for (const char* account : {"8003", "8001", "8002"})
        data.setPosition(makePosition(account, "rb2410", '2', 1, 10 * 3500.0, 10 * 3500.0));
    const auto tick = makeTick("rb2410", 3600);
    auto accounts = [&] {
        QStringList order;
        for (const AccountMarks& marks : data.markInstrument(tick, rb))
            order << marks.account;
        return order;
    };
    EXPECT_EQ(accounts(), (QStringList{"8001", "8002", "8003"}));

    // The removal matches by key, so 8002's volume-1 long goes even though this record's costs are
    // 0.
    data.removePosition(makePosition("8002", "rb2410", '2', 1, 0, 0));
    data.setPosition(makePosition("8004", "rb2410", '3', 1, 10 * 3500.0, 10 * 3500.0));
    data.setPosition(makePosition("8000", "rb2410", '3', 1, 10 * 3500.0, 10 * 3500.0));
    // A second position of a holder adds no holder.
    data.setPosition(makePosition("8001", "rb2410", '3', 1, 10 * 3500.0, 10 * 3500.0));
    EXPECT_EQ(accounts(), (QStringList{"8000", "8001", "8003", "8004"}));
    const QVector<AccountMarks> marks = data.markInstrument(tick, rb);
    ASSERT_EQ(marks.size(), 4);
    // marks[1] is 8001, which now holds rb long and short, so its count is 2.
    EXPECT_EQ(marks[1].count, 2);
}

// A tick's figures are the position's own from then on, whichever way it is
// changed or read next: a profit sent after the tick moves the account's sum
// from the tick's profit, and a read sees both figures.
TEST(VBZData, WritesAndReadsAfterATickStartFromTheTicksFigures)
{
    VBZData data;
    const auto rb = makeInstrument("rb2410", 10, 1);
    const auto au = makeInstrument("au2412", 1000, 0.02);
    data.setInstrument(rb);
    data.setInstrument(au);
    const InvPstRecord steel = makePosition("8001", "rb2410", '2', 2, 2 * 10 * 3500.0, 2 * 10 * 3480.0);
    const InvPstRecord gold = makePosition("8001", "au2412", '2', 1, 1000 * 550.0, 1000 * 550.0);
    data.setPosition(steel);
    data.setPosition(gold);

    // The tick at 3600 sets the long's profit to (3600 - 3500) x 20 = 2000 and its value to 72000.
    ASSERT_EQ(data.markInstrument(makeTick("rb2410", 3600), rb).size(), 1);
    // The caller's copy still has the profit it was sent with.
    InvPstRecord update = steel;
    update.PositionProfit = 50;
    // Volume 2 matches the stored one, so 50 replaces 2000 and the account's profit sum moves by
    // -1950.
    data.updatePositionProfit(update);
    const auto goldTick = makeTick("au2412", 560);
    const QVector<AccountMarks> marks = data.markInstrument(goldTick, au);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].positionProfit, 50 + positionProfit(gold, goldTick, au));
    // 72000 kept from the rb tick at 3600, plus 560 x 1000 for gold.
    EXPECT_EQ(marks[0].marketValue, 3600.0 * 20 + 560.0 * 1000);

    ASSERT_EQ(data.markInstrument(makeTick("rb2410", 3700), rb).size(), 1);
    const InvPstRecord copied = data.positions()[QStringLiteral("8001")][PositionKey{QStringLiteral("rb2410"), '2'}];
    // At 3700 the profit is (3700 - 3500) x 20 = 4000 and the value 74000. Both are seen in the
    // positions() copy and through getPosition.
    EXPECT_EQ(copied.PositionProfit, 4000);
    EXPECT_EQ(copied.MarketValue, 3700.0 * 20);
    InvPstRecord read{};
    ASSERT_TRUE(data.getPosition(QStringLiteral("8001"), QStringLiteral("rb2410"), '2', read));
    EXPECT_EQ(read.PositionProfit, 4000);
    EXPECT_EQ(read.MarketValue, 3700.0 * 20);

    // A new record replaces the ticked one whole.
    InvPstRecord more = steel;
    more.Position = 3;
    more.PositionProfit = 7;
    data.setPosition(more);
    const QVector<AccountMarks> after = data.markInstrument(goldTick, au);
    ASSERT_EQ(after.size(), 1);
    // The sum takes the new record's 7, not any profit from an earlier tick.
    EXPECT_EQ(after[0].positionProfit, 7 + positionProfit(gold, goldTick, au));
}

// The sums move by the change of each write instead of being summed again:
// after many ticks, replaced and removed positions and profit updates they
// must still be those of a whole sum, to a hundredth of the cent shown
// (with values of billions).
TEST(VBZData, AccountSumsFollowEveryWriteAsAWholeSumWould)
{
    // Mixes random stores, removals, profit updates and ticks over 3 accounts and 6 instruments.
    // It then compares each account's latest sums with a sum over its stored positions.
    VBZData data;
    constexpr int kInstruments = 6;
    constexpr int kAccounts = 3;
    std::vector<CThostFtdcInstrumentField> instruments;
    for (int i = 0; i < kInstruments; ++i) {
        // Large and small multiples: values of 1e9 next to figures of a few yuan.
        instruments.push_back(makeInstrument(QByteArray("in").append(char('0' + i)).constData(),
                                             i % 2 ? 100000 : 1, 0.01));
        data.setInstrument(instruments.back());
    }
    auto idOf = [](int i) { return QByteArray("in").append(char('0' + i)); };
    auto accountOf = [](int k) { return QByteArray("80").append(char('0' + k)); };
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes every run identical. The shift drops the
    // low bits, which repeat with short periods, before the modulo.
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    auto randomPosition = [&] {
        const int volume = next(4);  // 0 now and then
        InvPstRecord position = makePosition(accountOf(next(kAccounts)).constData(), idOf(next(kInstruments)).constData(),
                                             "123"[next(3)], volume, volume * 3000.37, volume * 2999.91);
        position.UseMargin = next(100000) / 7.0;
        position.Commission = next(1000) / 3.0;
        position.PositionProfit = next(2000) / 9.0 - 100;
        return position;
    };

    std::map<QString, AccountMarks> last;  // the newest marks each account got
    for (int step = 0; step < 20000; ++step) {
        // next(10) chooses the action: 0 stores, 1 removes, 2 updates a stored profit, and 3 to 9
        // tick an instrument, so about seven steps in ten are ticks.
        switch (next(10)) {
        case 0:
            data.setPosition(randomPosition());
            break;
        case 1:
            data.removePosition(randomPosition());
            break;
        case 2: {
            InvPstRecord update = randomPosition();
            InvPstRecord stored{};
            // The update starts from the stored record, so its volume matches and the new profit
            // is taken.
            if (data.getPosition(fieldText(update.InvestorID), fieldText(update.InstrumentID), update.PosiDirection,
                                 stored)) {
                stored.PositionProfit = next(100000) / 11.0;
                data.updatePositionProfit(stored);
            }
            break;
        }
        default: {
            const int i = next(kInstruments);
            const auto tick = makeTick(idOf(i).constData(), 3000 + next(20000) / 100.0);
            // Only accounts holding the ticked instrument with a volume get marks, and each keeps
            // only its newest.
            for (const AccountMarks& marks : data.markInstrument(tick, instruments[i]))
                last[marks.account] = marks;
        }
        }
    }
    // Every instrument is marked at a last price, then once more at the same
    // price, so that each account's newest marks follow all writes.
    for (int pass = 0; pass < 2; ++pass) {
        last.clear();
        for (int i = 0; i < kInstruments; ++i) {
            const auto tick = makeTick(idOf(i).constData(), 3100);
            for (const AccountMarks& marks : data.markInstrument(tick, instruments[i]))
                last[marks.account] = marks;
        }
    }
    // all.value gives an empty map for an account with no entry, and its sums are then 0.
    const auto all = data.positions();
    ASSERT_FALSE(last.empty());
    for (const auto& entry : last) {
        const AccountMarks& marks = entry.second;
        double margin = 0, commission = 0, profit = 0, value = 0;
        for (const InvPstRecord& position : all.value(entry.first)) {
            margin += position.UseMargin;
            commission += position.Commission;
            profit += position.PositionProfit;
            value += position.MarketValue;
        }
        SCOPED_TRACE(entry.first.toStdString());
        // 1e-4 is a hundredth of a cent on amounts of up to about 1e9.
        EXPECT_NEAR(marks.useMargin, margin, 1e-4);
        EXPECT_NEAR(marks.commission, commission, 1e-4);
        EXPECT_NEAR(marks.positionProfit, profit, 1e-4);
        EXPECT_NEAR(marks.marketValue, value, 1e-4);
    }
}

// Ticks, positions, accounts and the tree's levels written and read by
// several threads at once: every copy handed out must be whole. Run under
// ThreadSanitizer by the desk sanitizer check.
TEST(VBZData, ConcurrentWritersAndReadersSeeWholeRecords)
{
    VBZData data;
    constexpr int kInstruments = 8;
    constexpr int kRounds = 1500;
    auto id = [](int i) { return QStringLiteral("in%1").arg(i); };
    for (int i = 0; i < kInstruments; ++i)
        data.setInstrument(makeInstrument(id(i).toLatin1().constData(), 10, 0.5));

    // torn counts every copy that breaks a relation its writer set in a single call; the test
    // expects 0.
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // the market library's callback thread
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kInstruments; ++i) {
                // LastPrice is i x 1000 plus less than 1000, so LastPrice / 1000 gives the
                // instrument's index; bid and ask are set equal to the last price.
                auto tick = makeTick(id(i).toLatin1().constData(), i * 1000 + round % 1000);
                tick.BidPrice1 = tick.LastPrice;
                tick.AskPrice1 = tick.LastPrice;
                data.setDepthMarketData(tick);
            }
        }
    });
    threads.emplace_back([&] {  // the link's receive threads: positions
        for (int round = 0; round < kRounds; ++round) {
            const QByteArray account = QByteArray("a") + QByteArray::number(round % 40);
            auto position = makePosition(account.constData(), id(round % kInstruments).toLatin1().constData(),
                                         round % 2 ? '2' : '3', 1 + round % 5, 100, 100);
            // Readers check UseMargin == Position x 10 on every position copy they get.
            position.UseMargin = position.Position * 10.0;
            data.setPosition(position);
            // Every seventh round removes the position just stored, so the profit update after it
            // finds no position.
            if (round % 7 == 0)
                data.removePosition(position);
            position.PositionProfit = round;
            data.updatePositionProfit(position);
        }
    });
    threads.emplace_back([&] {  // the link's receive threads: funds
        for (int round = 0; round < kRounds; ++round) {
            kuno::risk::TradingAccount account{};
            std::snprintf(account.AccountID, sizeof account.AccountID, "a%d", round % 40);
            account.PreBalance = round;
            // PreBalance and Available are written equal in one call, so a reader that sees them
            // differ has a torn record.
            account.Available = round;
            data.setTradingAccount(account);
        }
    });
    threads.emplace_back([&] {  // the account view
        for (int round = 0; round < kRounds; ++round) {
            const QString account = QStringLiteral("a%1").arg(round % 40);
            data.setAccountLevel(account, QStringLiteral("m|x|y|z"));
            data.incChildCount(account);
            data.accountTypeText(account);
        }
    });
    threads.emplace_back([&] {  // the delayed-task thread: the feed's recomputation
        for (int round = 0; round < kRounds; ++round) {
            const int i = round % kInstruments;
            CThostFtdcDepthMarketDataField tick{};
            CThostFtdcInstrumentField instrument{};
            // Both lookups must succeed before checking, since early rounds may run before the
            // tick thread has stored anything.
            if (data.getDepthMarketData(id(i), tick) && data.getInstrument(id(i), instrument)) {
                if (tick.BidPrice1 != tick.LastPrice || int(tick.LastPrice) / 1000 != i)
                    ++torn;
                for (const AccountMarks& marks : data.markInstrument(tick, instrument)) {
                    // A count outside 1 to 2 is taken as a torn marks record.
                    if (marks.count < 1 || marks.count > 2)
                        ++torn;
                }
            }
        }
    });
    threads.emplace_back([&] {  // the views
        for (int round = 0; round < kRounds; ++round) {
            const auto all = data.positions();
            for (const auto& held : all) {
                for (const InvPstRecord& position : held) {
                    if (position.UseMargin != position.Position * 10.0)
                        ++torn;
                }
            }
            kuno::risk::TradingAccount account{};
            // An account not yet stored reads as all zero, which passes the equality check.
            data.getTradingAccount(account, QStringLiteral("a%1").arg(round % 40));
            if (account.PreBalance != account.Available)
                ++torn;
            data.pricePrecision(id(round % kInstruments));
        }
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0);
}
