#pragma once

#include "../shell/SettingsFixture.h"
#include "ModalBoxes.h"
#include "VLocalDb.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <functional>

// The program folder of SettingsFixture, with helpers that read and write
// the settings database behind the pages' back.
class OptionsFixture : public SettingsFixture
{
public:
    // The stored text, or an invalid value when the row is missing.
    QVariant setting(const QString& group, const QString& key)
    {
        VLocalDb db(QStringLiteral("../config"));
        if (!db.open())
            return QVariant();
        db.query(QStringLiteral("select paramvalue from cfgsystem where groupname=? and paramname=?"), {group, key});
        const QVariant value = db.rowCount() > 0 ? QVariant(db.value(0).toString()) : QVariant();
        db.close();
        return value;
    }

    // A null text removes the row.
    void setSetting(const QString& group, const QString& key, const char* value)
    {
        sql(QStringLiteral("delete from cfgsystem where groupname=? and paramname=?"), {group, key});
        if (value != nullptr)
            sql(QStringLiteral("insert into cfgsystem (groupname, paramname, paramvalue) values(?,?,?)"),
                {group, key, QString::fromUtf8(value)});
    }

    int sql(const QString& statement, const QVariantList& values = {})
    {
        VLocalDb db(QStringLiteral("../config"));
        EXPECT_TRUE(db.open());
        const int result = db.execute(statement, values);
        EXPECT_GE(result, 0) << db.lastError().toStdString();
        db.close();
        return result;
    }

    QByteArray databaseBytes() const
    {
        QFile file(m_dir.filePath("config/localdb.db"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A folder where the database should be: it cannot be opened.
    void spoilDatabase()
    {
        ASSERT_TRUE(QFile::remove(m_dir.filePath("config/localdb.db")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("config/localdb.db"));
    }

    // Back to a fresh copy of the seeded database.
    void resetDatabase()
    {
        const QString path = m_dir.filePath("config/localdb.db");
        QDir(path).removeRecursively();
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/config/localdb.db", path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    ModalBoxes m_boxes;
};
