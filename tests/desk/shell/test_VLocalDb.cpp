/*
 * Tests VLocalDb against the settings database under ../config that SettingsFixture prepares. It
 * covers the seeded cfgsystem rows, value round trips through getValue and setValue, which groups
 * a read inserts rows for, and storeValue's report of success. It also covers how loadConnections
 * appends cfgconnect rows. Each test opens the database in SetUp, then checks both the accessor's
 * answer and, through raw query and value calls, the row count behind it.
 */
#include "SettingsFixture.h"
#include "VLocalDb.h"

namespace {

class VLocalDbTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // ASSERT_TRUE stops the test here when the database cannot be opened, so no test body runs
        // on a closed accessor.
        ASSERT_TRUE(m_db.open());
    }

    // Counts the cfgsystem rows for one group and key, with both bound as parameters so quotes in
    // them reach the database unchanged. The tests use it to prove that writes and reads neither
    // duplicate rows nor create them unasked.
    int rows(const QString& group, const QString& key)
    {
        m_db.query("select count(*) as n from cfgsystem where groupname=? and paramname=?", {group, key});
        return m_db.value("n").toInt();
    }

    // The file localdb.db inside this directory is the one the tables-less test deletes and
    // recreates.
    VLocalDb m_db{QStringLiteral("../config")};
};

} // namespace

TEST_F(VLocalDbTest, TheSeedHoldsEveryKeyTheProgramReads)
{
    struct Key { const char* group; const char* key; const char* value; };
    // An empty expected value means the row exists with empty text, which isValid tells apart from
    // a missing row.
    const Key keys[] = {
        {"Email", "Host", ""}, {"Email", "Port", "25"}, {"Email", "SendUser", ""},
        {"Email", "Password", ""}, {"Email", "RecvUser", ""},
        {"Log", "debug", "0"}, {"Log", "info", "1"}, {"Log", "error", "1"},
        {"Market", "Host", ""}, {"Market", "Port", ""}, {"Market", "Broker", ""},
        {"Market", "User", ""}, {"Market", "Password", ""},
        {"RiskRemind", "Type", "1"},
        {"System", "AutoLock", "0"}, {"System", "AutoLockTime", "10"},
        {"UserMenu", "ShowAccount", "0"}, {"UserMenu", "ShowSett", "0"}, {"UserMenu", "ShowMsg", "0"},
        {"UserMenu", "ShowInvPst", "0"}, {"UserMenu", "ShowBanOpen", "0"},
        {"UserMenu", "ShowTdAcct", "0"},
    };
    // Each key gets three checks: it is present, it equals the seeded text, and exactly one row
    // backs it, so a duplicated seed row fails too.
    for (const Key& k : keys) {
        const QVariant value = m_db.getValue(k.group, k.key);
        EXPECT_TRUE(value.isValid()) << k.group << "/" << k.key;
        EXPECT_EQ(value.toString(), k.value) << k.group << "/" << k.key;
        EXPECT_EQ(rows(k.group, k.key), 1) << k.group << "/" << k.key;
    }
    // The seed holds no connections, so loading into an empty list succeeds and leaves it empty.
    QList<NetConnectInfo> connections;
    EXPECT_TRUE(m_db.loadConnections(connections));
    EXPECT_TRUE(connections.isEmpty());
}

TEST_F(VLocalDbTest, ValuesRoundTripAsTheyStand)
{
    // These values carry quotes, format markers, non-ASCII text, an empty string, a newline and
    // SQL fragments; each must come back unchanged.
    const QString values[] = {
        "it's", "\"double\"", "%1 %2 %%", "风控 中文", "'; delete from cfgsystem; --", "", "a\nb",
        "x' where groupname='Log",
    };
    // After each write the neighbouring keys are read too, so a value that escaped its statement
    // and touched other rows would show here.
    for (const QString& value : values) {
        m_db.setValue("Email", "Host", value);
        EXPECT_EQ(m_db.getValue("Email", "Host").toString(), value) << value.toStdString();
        EXPECT_EQ(m_db.getValue("Email", "Port").toString(), "25") << value.toStdString();
        EXPECT_EQ(m_db.getValue("Log", "info").toString(), "1") << value.toStdString();
    }
    m_db.query("select count(*) as n from cfgsystem");
    // 22 is the number of keys the seed test lists; the writes above must neither add nor remove a
    // row.
    EXPECT_EQ(m_db.value("n").toInt(), 22);
}

TEST_F(VLocalDbTest, QuotesInGroupOrKeyNeitherBreakNorWidenTheStatement)
{
    // Names carrying SQL match no seeded row, so Log/debug and Log/info keep their seeded 0 and 1.
    m_db.setValue("Log' or '1'='1", "debug", "x");
    m_db.setValue("Log", "debug' or '1'='1", "x");
    EXPECT_EQ(m_db.getValue("Log", "debug").toString(), "0");
    EXPECT_EQ(m_db.getValue("Log", "info").toString(), "1");
    EXPECT_FALSE(m_db.getValue("Log' or '1'='1", "info").isValid());
    EXPECT_FALSE(m_db.getValue("Log", "x' or paramname like '%").isValid());

    // A quoted key of an inserting group becomes its own row, unchanged.
    EXPECT_FALSE(m_db.getValue("Market", "it's").isValid());
    // Market is a group whose reads insert missing rows, so the read above added this row even
    // though it returned an invalid value.
    EXPECT_EQ(rows("Market", "it's"), 1);
}

TEST_F(VLocalDbTest, OnlyMarketAndRiskRemindReadsCreateMissingRows)
{
    struct Case { const char* group; bool created; };
    // Only the exact names Market and RiskRemind insert on a read; the lower-case spellings show
    // the match is case-sensitive.
    const Case cases[] = {
        {"Market", true}, {"RiskRemind", true},
        {"market", false}, {"riskremind", false}, {"Email", false}, {"Log", false}, {"Other", false},
    };
    // The first read is invalid for every group but creates a row only for the inserting ones; a
    // second read is then valid with empty text. setValue only updates an existing row, so for the
    // other groups the key stays missing.
    for (const Case& c : cases) {
        EXPECT_FALSE(m_db.getValue(c.group, "NewKey").isValid()) << c.group;
        EXPECT_EQ(rows(c.group, "NewKey"), c.created ? 1 : 0) << c.group;
        const QVariant again = m_db.getValue(c.group, "NewKey");
        EXPECT_EQ(again.isValid(), c.created) << c.group;
        EXPECT_EQ(again.toString(), "") << c.group;
        m_db.setValue(c.group, "NewKey", "stored");
        EXPECT_EQ(m_db.getValue(c.group, "NewKey").toString(), c.created ? "stored" : "") << c.group;
        EXPECT_EQ(rows(c.group, "NewKey"), c.created ? 1 : 0) << c.group;
    }
}

TEST_F(VLocalDbTest, ConnectionsComeFastestFirstAfterWhatTheListHeld)
{
    // The fourth value drives the order; 9, 100 and 20 differ in digit count, so text order and
    // numeric order disagree.
    const QVariantList rowsToAdd[] = {
        {"slow", "10.0.0.1", 9000, 9, 50, 1, "a"},
        {"fast", "10.0.0.2", 9001, 100, 5, 1, "it's"},
        {"off", "10.0.0.3", 9002, 20, 0, 0, ""},
    };
    for (const QVariantList& row : rowsToAdd)
        ASSERT_EQ(m_db.execute("insert into cfgconnect values(?,?,?,?,?,?,?)", row), 1);

    QList<NetConnectInfo> list;
    list.append(NetConnectInfo{"held", "h", 1, 0, 0, 1, ""});
    // The list already holds one entry; loadConnections appends after it instead of clearing, so
    // held stays first.
    ASSERT_TRUE(m_db.loadConnections(list));
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].connname, "held");
    EXPECT_EQ(list[1].connname, "fast");   // 100 > 20 > 9: numeric, not text order
    EXPECT_EQ(list[1].remark, "it's");
    EXPECT_EQ(list[1].port, 9001);
    EXPECT_EQ(list[1].netdelayed, 5);
    EXPECT_EQ(list[2].connname, "off");
    EXPECT_EQ(list[2].status, 0);
    EXPECT_EQ(list[3].connname, "slow");
    EXPECT_EQ(list[3].address, "10.0.0.1");
}

TEST_F(VLocalDbTest, ADatabaseWithoutTablesYieldsNothing)
{
    // The accessor is closed before the file is removed, so the open below starts from a database
    // with no tables.
    m_db.close();
    QFile::remove("../config/localdb.db");
    ASSERT_TRUE(m_db.open());   // SQLite makes an empty file
    // Without cfgsystem, even a Market read returns invalid and setValue stores nothing;
    // loadConnections fails and leaves the list with its single entry.
    EXPECT_FALSE(m_db.getValue("Market", "Host").isValid());
    m_db.setValue("Log", "debug", "1");
    EXPECT_FALSE(m_db.getValue("Log", "debug").isValid());
    QList<NetConnectInfo> list{NetConnectInfo{}};
    EXPECT_FALSE(m_db.loadConnections(list));
    EXPECT_EQ(list.size(), 1);
}

TEST_F(VLocalDbTest, StoreValueUpdatesOrAddsTheRowAndSaysWhetherItDid)
{
    struct Case { const char* group; const char* key; const char* value; };
    // Unlike setValue, storeValue inserts a row for any group when none exists and updates the row
    // in place when one does.
    const Case cases[] = {
        {"Log", "debug", "1"},              // an existing row
        {"Email", "NewKey", "it's %1"},     // a group that reads never fill
        {"NewGroup", "k", ""},
        {"Log", "debug", "0"},              // once more: still one row
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(m_db.storeValue(c.group, c.key, c.value)) << c.group << "/" << c.key;
        EXPECT_EQ(m_db.getValue(c.group, c.key).toString(), c.value) << c.group << "/" << c.key;
        EXPECT_EQ(rows(c.group, c.key), 1) << c.group << "/" << c.key;
    }

    // With the table dropped, storeValue reports failure and lastError names the table; once
    // closed it fails as well.
    m_db.execute("drop table cfgsystem");
    EXPECT_FALSE(m_db.storeValue("Log", "debug", "1"));
    EXPECT_TRUE(m_db.lastError().contains("cfgsystem")) << m_db.lastError().toStdString();
    m_db.close();
    EXPECT_FALSE(m_db.storeValue("Log", "debug", "1")) << "closed";
}
