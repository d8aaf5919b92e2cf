#include "ModalBoxes.h"
#include "QStringPrinter.h"
#include "SqliteLockHolder.h"
#include "StartupDriver.h"
#include "StartupTestMain.h"
#include "VConfig.h"
#include "VDeskMain.h"

#include <QApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

// Another program holds the settings file in a write through the whole check:
// the desk starts without touching it, says so in a box, and once the lock is
// gone reads the user's own values.
TEST(Startup, ASettingsFileLockedByAnotherProgramKeepsTheUsersValues)
{
    const QDir config(QCoreApplication::applicationDirPath() + "/../config");
    const QString file = config.filePath("localdb.db");
    // The program folder is this test's own: a fresh file, no copies of earlier runs.
    for (const QString& left : config.entryList({"localdb.*"}, QDir::Files))
        QFile::remove(config.filePath(left));
    ASSERT_TRUE(QFile::copy(TOLLEN_TREE "/config/localdb.db", file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "user");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("update cfgsystem set paramvalue='5' where groupname='RiskRemind' and paramname='Type'"));
        ASSERT_EQ(query.numRowsAffected(), 1);
        query.clear();
        db.close();
    }
    QSqlDatabase::removeDatabase("user");

    SqliteLockHolder holder(file);
    ASSERT_TRUE(holder.held()) << holder.output().toStdString();
    g_pConfig->setCheckBusyTimeout(300);

    ModalBoxes boxes;
    // The other program ends its write while the user reads the box.
    boxes.onBox = [&](const ModalBoxes::Box&) { holder.release(); };
    QVariant typeAtLogin;
    StartupDriver driver([&](StartupDriver& d) {
        VLocalDb* db = g_pConfig->m_pLocalDb.get();
        if (db->open())
            typeAtLogin = db->getValue("RiskRemind", "Type");
        db->close();
        d.dispatcher()->loginForm()->reject();
    });
    VDeskMain desk;
    EXPECT_EQ(desk.run(*static_cast<VApplication*>(qApp)), 0);
    EXPECT_FALSE(driver.timedOut);

    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join('\n').toStdString();
    EXPECT_TRUE(boxes.texts.front().startsWith("设置文件localdb.db正被其他程序占用")) << boxes.texts.front().toStdString();
    EXPECT_EQ(typeAtLogin.toString(), "5");
    EXPECT_TRUE(config.entryList({"*.damaged-*"}, QDir::Files).isEmpty());
}

TOLLEN_STARTUP_TEST_MAIN
