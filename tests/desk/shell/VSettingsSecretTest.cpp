/*
 * Tests that settings passwords stay out of the local settings database. VSettingsSecret::write
 * puts a group's password into the secret store, and VSettingsSecret::read returns it. The first
 * time read finds a clear-text Password row, it moves that row into the store. The fixture helpers
 * reopen the database and read the raw file, so each check sees what is on disk.
 * TOLLEN_NO_SECRET_STORE picks the tests: with a store, passwords round-trip and rows are emptied;
 * without one, reads and writes fail and a legacy row is kept.
 */
#include "VSettingsSecret.h"

#include "../DeskTestApp.h"
#include "SettingsFixture.h"
#include "VLocalDb.h"
#include "VSecretStore.h"

#include <QFile>

static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

class SettingsSecret : public SettingsFixture
{
protected:
    // Reads the group's Password through a fresh database handle; value(0) gives an empty string
    // when nothing came back, so an absent row and an empty one look alike.
    QString row(const QString& group)
    {
        VLocalDb db("../config");
        const QVariantList values = db.getValues(group, {"Password"});
        return values.value(0).toString();
    }
    void setRow(const QString& group, const QString& value)
    {
        VLocalDb db("../config");
        ASSERT_TRUE(db.open());
        db.setValue(group, "Password", value);
        db.close();
    }
    QByteArray fileBytes() const
    {
        QFile file(m_dir.filePath("config/localdb.db"));
        // A missing or unreadable file gives empty bytes, so a contains() check on it would pass.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

#ifndef TOLLEN_NO_SECRET_STORE

TEST_F(SettingsSecret, WrittenPasswordReadsBackAndTheRowStaysEmpty)
{
    VLocalDb db("../config");
    QString password = "untouched";
    ASSERT_TRUE(VSettingsSecret::read(db, "Email", &password));
    EXPECT_EQ(password, "") << "never written reads as no password";

    ASSERT_TRUE(VSettingsSecret::write("Email", "mail-secret"));
    ASSERT_TRUE(VSettingsSecret::write("Market", "market-secret"));
    ASSERT_TRUE(VSettingsSecret::read(db, "Email", &password));
    EXPECT_EQ(password, "mail-secret");
    ASSERT_TRUE(VSettingsSecret::read(db, "Market", &password));
    EXPECT_EQ(password, "market-secret");
    EXPECT_EQ(row("Email"), "");
    EXPECT_EQ(row("Market"), "");
    // The raw bytes are checked as well as the row, so the secret must not linger anywhere in the
    // file.
    EXPECT_FALSE(fileBytes().contains("mail-secret"));
}

TEST_F(SettingsSecret, LegacyRowMovesIntoTheStoreOnceAndLeavesTheFile)
{
    const QByteArray legacy = "legacy-clear-text-9f3a";
    setRow("Email", legacy);
    ASSERT_TRUE(fileBytes().contains(legacy));

    VLocalDb db("../config");
    QString password;
    ASSERT_TRUE(VSettingsSecret::read(db, "Email", &password));
    EXPECT_EQ(password, QString(legacy));
    EXPECT_EQ(row("Email"), "");
    EXPECT_FALSE(fileBytes().contains(legacy)) << "the old bytes must not stay in the file";

    QString stored;
    // Looks in the store directly, under the service and key the move uses, to show the value was
    // stored and not only returned.
    EXPECT_EQ(VSecretStore::readSecret("Tollen settings", "Email/Password", &stored), VSecretStore::Answer::Found);
    EXPECT_EQ(stored, QString(legacy));
    // A second read, with the row now empty, must still find the password in the store.
    ASSERT_TRUE(VSettingsSecret::read(db, "Email", &password));
    EXPECT_EQ(password, QString(legacy));
}

#else

// Run with a session bus address that leads nowhere.
TEST_F(SettingsSecret, WithoutAStoreNothingIsReadOrStoredAndTheRowIsKept)
{
    setRow("Market", "old-row");
    VLocalDb db("../config");
    QString password = "untouched";
    // With no store answering, read fails and leaves the output as it was instead of giving the
    // row's text.
    EXPECT_FALSE(VSettingsSecret::read(db, "Market", &password));
    EXPECT_EQ(password, "untouched");
    EXPECT_EQ(row("Market"), "old-row") << "a legacy row is kept until it can move";
    EXPECT_FALSE(VSettingsSecret::write("Email", "x"));
}

#endif
