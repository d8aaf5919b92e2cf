#include "LogTail.h"
#include "ModalBoxes.h"
#include "QStringPrinter.h"
#include "SqliteLockHolder.h"
#include "StartupDriver.h"
#include "StartupTestMain.h"
#include "StoredSetting.h"
#include "VConfig.h"
#include "VDeskMain.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

// Another program holds the settings file in a write through the check and
// on: the desk starts without touching it and says so in a box. What the box
// says holds: the login dialog takes input while the file is still held (the
// rest built on the defaults), and once the other program lets go the desk
// reads and writes the user's own values again.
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
    ASSERT_EQ(storedSetting(file, "UserMenu", "ShowSett"), "0");

    SqliteLockHolder holder(file);
    ASSERT_TRUE(holder.held()) << holder.output().toStdString();
    g_pConfig->setCheckBusyTimeout(300);

    // The other program lets go 40 s after the box: far longer than the
    // brief waits of the building after it add up to, far shorter than a
    // driver's wait of five seconds for each of its statements.
    QTimer letGo;
    letGo.setSingleShot(true);
    QObject::connect(&letGo, &QTimer::timeout, [&] { holder.release(); });
    ModalBoxes boxes;
    boxes.onBox = [&](const ModalBoxes::Box&) { letGo.start(40000); };
    bool heldAtLogin = false;
    QString typed;
    QVariant typeAtLogin;
    StartupDriver driver([&](StartupDriver& d) {
        heldAtLogin = holder.held();
        VLoginForm* form = d.dispatcher()->loginForm();
        auto* password = form->findChild<QLineEdit*>("lePwd");
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(password, &key);
        typed = password->text();

        // The other program lets go: the next use reaches the file.
        holder.release();
        VLocalDb* db = g_pConfig->m_pLocalDb.get();
        if (auto use = db->session()) {
            typeAtLogin = db->getValue("RiskRemind", "Type");
            db->setValue("UserMenu", "ShowSett", "1");
        }
        form->reject();
    });
    const LogTail log;
    VDeskMain desk;
    EXPECT_EQ(desk.run(*static_cast<VApplication*>(qApp)), 0);
    EXPECT_FALSE(driver.timedOut);

    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join('\n').toStdString();
    EXPECT_TRUE(boxes.texts.front().startsWith("设置文件localdb.db正被其他程序占用")) << boxes.texts.front().toStdString();
    EXPECT_TRUE(heldAtLogin) << "the login dialog took input only once the other program let go";
    EXPECT_EQ(typed, "a");
    EXPECT_EQ(typeAtLogin.toString(), "5");
    EXPECT_EQ(storedSetting(file, "UserMenu", "ShowSett"), "1");
    EXPECT_TRUE(config.entryList({"*.damaged-*"}, QDir::Files).isEmpty());
    // The check found the file held and told the user: no statement after
    // it waits the driver's whole wait for that again (and says so).
    EXPECT_EQ(log.texts().filter(QRegularExpression("毫秒后仍无法(读写|写入)")).join('\n'), "");
}

TOLLEN_STARTUP_TEST_MAIN
