/*
 * Tests VSQLConfig, the accessor beneath the settings databases: a directory set at construction
 * or by setDir, files opened by name, query and execute, table helpers, sessions and transactions.
 * The tests lean on one shared state: the open connection and its name, the current result set
 * with its cursor, and lastError, which a successful query clears. Several calls are made while
 * closed to pin down what they return then: execute gives 0 and query false.
 */
#include "SettingsFixture.h"
#include "VSQLConfig.h"

#include <QRegularExpression>

#include <chrono>
#include <future>

namespace {

class VSQLConfigTest : public SettingsFixture
{
protected:
    // Files are opened by name relative to this directory; nothing is opened at construction.
    VSQLConfig m_db{QStringLiteral("../config")};
};

} // namespace

TEST_F(VSQLConfigTest, QueryStandsOnTheFirstRowAndCountsRows)
{
    ASSERT_TRUE(m_db.open("localdb.db"));
    EXPECT_TRUE(m_db.lastError().isEmpty());
    // The seed holds three Log keys, so ordering by name puts debug first and info last.
    ASSERT_TRUE(m_db.query("select paramname from cfgsystem where groupname=? order by paramname",
                           {"Log"}));
    EXPECT_EQ(m_db.rowCount(), 3);
    // query has already moved onto row 0, so value works without a call to next.
    EXPECT_EQ(m_db.at(), 0);
    EXPECT_EQ(m_db.value("paramname").toString(), "debug");
    EXPECT_EQ(m_db.value(0).toString(), "debug");
    EXPECT_TRUE(m_db.next());
    EXPECT_TRUE(m_db.last());
    EXPECT_EQ(m_db.value("paramname").toString(), "info");
    EXPECT_TRUE(m_db.previous());
    EXPECT_TRUE(m_db.first());
    // previous from the first row moves before it and returns false; value is then invalid.
    EXPECT_FALSE(m_db.previous());
    EXPECT_FALSE(m_db.value("paramname").isValid());   // not on a valid row

    ASSERT_TRUE(m_db.query("select * from cfgsystem where groupname=?", {"nothing"}));
    EXPECT_EQ(m_db.rowCount(), 0);
}

TEST_F(VSQLConfigTest, StatementsWithoutRowsAndTheirResults)
{
    // While closed, execute returns 0, except for an empty statement, which gives -1; query fails
    // and at reports -1.
    EXPECT_EQ(m_db.execute("update cfgsystem set paramvalue='1'"), 0);   // closed
    EXPECT_EQ(m_db.execute(""), -1);
    EXPECT_FALSE(m_db.query("select 1"));
    EXPECT_FALSE(m_db.next());
    EXPECT_EQ(m_db.at(), -1);

    ASSERT_TRUE(m_db.open("localdb.db"));
    // query accepts a statement without rows and reports success with rowCount 0, while execute
    // returns the affected row count, here the three Log rows.
    EXPECT_TRUE(m_db.query("update cfgsystem set paramvalue=? where groupname=?", {"1", "Log"}));
    EXPECT_EQ(m_db.rowCount(), 0);
    EXPECT_EQ(m_db.execute("update cfgsystem set paramvalue=? where groupname=?", {"0", "Log"}), 3);
    EXPECT_EQ(m_db.execute(""), -1);
    EXPECT_EQ(m_db.execute("insert into cfgconnect values(?,?,?,?,?,?,?)",
                           {"n", "127.0.0.1", 1, 0, 0, 1, "it's"}),
              1);

    // A failing statement returns -1 and sets lastError, which the next successful query clears.
    EXPECT_EQ(m_db.execute("update nosuchtable set a=1"), -1);
    EXPECT_FALSE(m_db.lastError().isEmpty());
    EXPECT_FALSE(m_db.query("select * from nosuchtable"));
    EXPECT_TRUE(m_db.lastError().contains("nosuchtable"));
    EXPECT_TRUE(m_db.query("select 1"));
    EXPECT_TRUE(m_db.lastError().isEmpty());

    m_db.close();
    EXPECT_FALSE(m_db.isOpen());
    // After close, execute returns 0 again, which differs from the -1 of a failed statement.
    EXPECT_EQ(m_db.execute("update cfgsystem set paramvalue='1'"), 0);
}

TEST_F(VSQLConfigTest, EachOpeningUsesAFreshConnectionName)
{
    ASSERT_TRUE(m_db.open("localdb.db"));
    const QString first = m_db.connectionName();
    m_db.close();
    ASSERT_TRUE(m_db.open("localdb.db"));
    const QString second = m_db.connectionName();
    // Connection names are the file name, an underscore and a counter; the second opening gets the
    // next number.
    const QRegularExpression name("^localdb\\.db_(\\d+)$");
    const auto a = name.match(first), b = name.match(second);
    ASSERT_TRUE(a.hasMatch() && b.hasMatch()) << first.toStdString() << " " << second.toStdString();
    EXPECT_EQ(b.captured(1).toInt(), a.captured(1).toInt() + 1);
}

TEST_F(VSQLConfigTest, AFileThatCannotBeOpenedLeavesItClosed)
{
    // Opening fails because the directory does not exist; the message lands in lastError, later
    // calls see a closed accessor, and close can still be called.
    VSQLConfig missing(QStringLiteral("../no/such/folder"));
    EXPECT_FALSE(missing.open("localdb.db"));
    EXPECT_FALSE(missing.lastError().isEmpty());
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.query("select 1"));
    EXPECT_EQ(missing.execute("select 1"), 0);
    missing.close();

    // setDir closes and points the accessor elsewhere.
    ASSERT_TRUE(m_db.open("localdb.db"));
    // setDir closes the open connection. systemdb.db in the new directory has cfgsystem but not
    // cfgconnect.
    m_db.setDir(QStringLiteral("../data"));
    EXPECT_FALSE(m_db.isOpen());
    ASSERT_TRUE(m_db.open("systemdb.db"));
    EXPECT_TRUE(m_db.tableExists("cfgsystem"));
    EXPECT_FALSE(m_db.tableExists("cfgconnect"));
}

TEST_F(VSQLConfigTest, TablesByNameTakeOnlyPlainIdentifiers)
{
    ASSERT_TRUE(m_db.open("localdb.db"));
    EXPECT_TRUE(m_db.tableExists("cfgsystem"));
    EXPECT_TRUE(m_db.tableExists("cfgconnect"));
    // A name with quotes is not a plain identifier, so tableExists answers false.
    EXPECT_FALSE(m_db.tableExists("cfgsystem' or '1'='1"));

    // An empty name reuses the last table that selectTable accepted; before any has been accepted,
    // the call fails. With no condition every row is selected, 22 in cfgsystem.
    EXPECT_FALSE(m_db.selectTable("", ""));   // no table kept yet
    ASSERT_TRUE(m_db.selectTable("cfgsystem", "groupname=?", {"UserMenu"}));
    EXPECT_EQ(m_db.rowCount(), 6);
    EXPECT_EQ(m_db.tableName(), "cfgsystem");
    ASSERT_TRUE(m_db.selectTable("", ""));   // the kept table
    EXPECT_EQ(m_db.rowCount(), 22);

    // A name with a semicolon is refused and the kept name stays cfgsystem; the count of 22 below
    // shows no deletion ran.
    EXPECT_FALSE(m_db.selectTable("cfgsystem; delete from cfgsystem", ""));
    EXPECT_EQ(m_db.tableName(), "cfgsystem");
    ASSERT_TRUE(m_db.selectTable("", ""));
    EXPECT_EQ(m_db.rowCount(), 22);
}

// A second open by the thread that holds the accessor would destroy the
// connection its caller is still using: it is refused and changes nothing.
TEST_F(VSQLConfigTest, ANestedOpenIsRefusedAndLeavesTheCallersConnection)
{
    ASSERT_TRUE(m_db.open("localdb.db"));
    const QString name = m_db.connectionName();
    ASSERT_TRUE(m_db.query("select paramname from cfgsystem where groupname=? order by paramname", {"Log"}));
    // This open fails and sets lastError, but the connection, its name and the current row stay as
    // they were.
    EXPECT_FALSE(m_db.open("localdb.db"));
    EXPECT_FALSE(m_db.lastError().isEmpty());
    EXPECT_TRUE(m_db.isOpen());
    EXPECT_EQ(m_db.connectionName(), name);
    EXPECT_EQ(m_db.value("paramname").toString(), "debug") << "the caller's statement still stands";
    m_db.close();
    EXPECT_FALSE(m_db.isOpen());
}

TEST_F(VSQLConfigTest, ASessionClosesWhatItOpenedAndJoinsAnOpenUse)
{
    {
        // session opens the file and returns an object that tests true when open; leaving its
        // scope closes what it opened.
        auto use = m_db.session("localdb.db");
        ASSERT_TRUE(use);
        {
            // A session started while this thread already has the accessor open joins that use
            // instead of being refused like open.
            auto inner = m_db.session("localdb.db");   // e.g. a helper the caller calls
            EXPECT_TRUE(inner);
        }
        EXPECT_TRUE(m_db.isOpen()) << "the joined session leaves the closing to its caller";
        EXPECT_TRUE(m_db.query("select 1"));
    }
    EXPECT_FALSE(m_db.isOpen());

    // A session that could not open holds nothing: another thread gets in.
    VSQLConfig missing(QStringLiteral("../no/such/folder"));
    {
        auto use = missing.session("localdb.db");
        EXPECT_FALSE(use);
        // If the failed session still held the accessor, this thread's session would block; the
        // ten-second wait turns that into a failure instead of a hang. The thread's own session
        // fails on the missing folder, so it returns false.
        auto other = std::async(std::launch::async, [&missing] {
            auto theirs = missing.session("localdb.db");
            return theirs.isOpen();
        });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(other.get());
    }
    // Ending early and moving the session keep one close.
    auto first = m_db.session("localdb.db");
    auto moved = std::move(first);
    EXPECT_TRUE(moved);
    // close ends the moved session before its scope does, and the accessor is closed at once.
    moved.close();
    EXPECT_FALSE(m_db.isOpen());
}

TEST_F(VSQLConfigTest, ATransactionStandsByItsCommitOrItsRollback)
{
    // transaction fails while closed.
    EXPECT_FALSE(m_db.transaction()) << "closed";
    ASSERT_TRUE(m_db.open("localdb.db"));
    // Each call runs a fresh query, replacing the current result set.
    const auto debug = [this] {
        m_db.query("select paramvalue from cfgsystem where groupname='Log' and paramname='debug'");
        return m_db.value(0).toString();
    };
    ASSERT_TRUE(m_db.transaction());
    EXPECT_EQ(m_db.execute("update cfgsystem set paramvalue='7' where groupname='Log' and paramname='debug'"), 1);
    EXPECT_EQ(debug(), "7") << "seen inside";
    // The rollback restores the seeded 0.
    EXPECT_TRUE(m_db.rollback());
    EXPECT_EQ(debug(), "0");

    ASSERT_TRUE(m_db.transaction());
    m_db.execute("update cfgsystem set paramvalue='8' where groupname='Log' and paramname='debug'");
    debug();   // a result set still open does not hold the commit back
    EXPECT_TRUE(m_db.commit());
    m_db.close();
    // Reading through a new connection shows the commit reached the file.
    ASSERT_TRUE(m_db.open("localdb.db"));
    EXPECT_EQ(debug(), "8");
    // A commit with no transaction fails and sets lastError.
    EXPECT_FALSE(m_db.commit()) << "no transaction";
    EXPECT_FALSE(m_db.lastError().isEmpty());
}
