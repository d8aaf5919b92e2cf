#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A runnable-tree look-alike in a temporary folder: bin/ is the current
// directory, config/ and data/ hold copies of the seeded databases.
class SettingsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        ASSERT_TRUE(root.mkpath("bin") && root.mkpath("config") && root.mkpath("data"));
        ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/config/localdb.db", root.filePath("config/localdb.db")));
        ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/data/systemdb.db", root.filePath("data/systemdb.db")));
        for (const char* file : {"config/localdb.db", "data/systemdb.db"})
            QFile(root.filePath(file)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        m_oldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root.filePath("bin")));
    }

    void TearDown() override { QDir::setCurrent(m_oldDir); }

    QTemporaryDir m_dir;
    QString m_oldDir;
};
