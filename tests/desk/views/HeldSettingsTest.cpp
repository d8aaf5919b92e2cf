// What the desk reads once per run, read while another program holds the
// settings file: the defaults meanwhile, the user's values once it lets go,
// without a restart, and one line in the log that says so.

#include "HeldSettings.h"
#include "LogTail.h"
#include "MLogMgr.h"
#include "VInvPstView.h"
#include "VLockWidget.h"
#include "VMainForm.h"
#include "VMenuItem.h"
#include "VMsgView.h"
#include "VSettingsReread.h"
#include "VUserMenu.h"
#include "ViewsFixture.h"

#include <QCheckBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// One setting as another program writes it.
void store(const QString& group, const QString& key, const QString& value)
{
    {
        // A named connection keeps the default connection untouched; the inner scope ends db and
        // query before removeDatabase, because Qt warns when a connection is removed while handles
        // to it still live.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "held-settings-test");
        db.setDatabaseName("../config/localdb.db");
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // Deleting before inserting leaves exactly one row for the group and key, however often
        // store runs.
        query.prepare("delete from cfgsystem where groupname=? and paramname=?");
        query.addBindValue(group);
        query.addBindValue(key);
        ASSERT_TRUE(query.exec());
        query.prepare("insert into cfgsystem (groupname, paramname, paramvalue) values (?, ?, ?)");
        query.addBindValue(group);
        query.addBindValue(key);
        query.addBindValue(value);
        ASSERT_TRUE(query.exec());
    }
    QSqlDatabase::removeDatabase("held-settings-test");
}

class HeldSettingsTest : public ViewsFixture
{
protected:
    // Restores the three log switches read when the fixture was built, since the test below
    // changes them for the whole process.
    void TearDown() override
    {
        MLogMgr* log = MLogMgr::instance();
        log->setDebug(m_debug);
        log->setInfo(m_info);
        log->setError(m_error);
        ViewsFixture::TearDown();
    }

    // The switches are the process's: later cases find them as they were.
    bool m_debug = MLogMgr::instance()->isDebug();
    bool m_info = MLogMgr::instance()->isInfo();
    bool m_error = MLogMgr::instance()->isError();
};

// Writes the three log switches as 0 or 1, so a single string compare checks all three.
QString switches()
{
    const MLogMgr* log = MLogMgr::instance();
    return QString("debug %1 info %2 error %3").arg(log->isDebug()).arg(log->isInfo()).arg(log->isError());
}

// The lock counts as watching only when it has exactly one direct child timer and that timer is
// running.
QString idleLock(const VLockWidget& lock)
{
    const QList<QTimer*> timers = lock.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    const bool watching = timers.size() == 1 && timers.front()->isActive();
    return QString("lock %1 after %2 ms, %3").arg(lock.autoLock()).arg(lock.autoLockTime()).arg(watching ? "watching" : "idle");
}

} // namespace

TEST_F(HeldSettingsTest, WhatIsReadOncePerRunTakesTheUsersValuesOnceTheHoldEnds)
{
    store("Log", "debug", "1");
    store("Log", "info", "1");
    store("Log", "error", "0");
    store("System", "AutoLock", "1");
    store("System", "AutoLockTime", "1");
    store("RiskRemind", "Type", "5");
    store("UserMenu", "ShowMsg", "1");
    store("UserMenu", "ShowInvPst", "0");
    // Debug and error are set opposite to the stored values, so a read of the stored values shows
    // as a change.
    MLogMgr::instance()->setDebug(false);
    MLogMgr::instance()->setInfo(true);
    MLogMgr::instance()->setError(true);

    HeldSettings hold;
    // The holder's output is printed if the file could not be held.
    ASSERT_TRUE(hold.held()) << hold.output().toStdString();
    LogTail log;
    // As the desk makes them after the login.
    VMainForm form;
    // The reread is registered against the form with the log manager's load as its read step,
    // before the form makes its own first read.
    VSettingsReread::readNow(&form, [] { return MLogMgr::instance()->loadSysData(); });
    form.loadSysData();
    form.show();
    VLockWidget lock(&form);
    lock.startIdleTimer();

    struct Reader
    {
        const char* what;
        std::function<QString()> seen;
        QString during, after;
    };
    // During the hold each reader sees a default; after the hold it sees the stored value, and the
    // stored AutoLockTime of 1 shows as 60000 ms.
    const Reader readers[] = {
        {"log switches", switches, "debug 0 info 1 error 1", "debug 1 info 1 error 0"},
        {"idle lock", [&] { return idleLock(lock); }, "lock 0 after 0 ms, idle", "lock 1 after 60000 ms, watching"},
        {"reminder", [&] { return QString::number(form.msgView()->reminder().policy()); }, "0", "5"},
        {"hidden panel", [&] { return QString::number(form.msgView()->isHidden()); }, "0", "1"},
    };
    for (const Reader& reader : readers)
        EXPECT_EQ(reader.seen(), reader.during) << reader.what;

    // A switch the user sets during the hold stays as set.
    VMenuItem* invPst = nullptr;
    for (VMenuItem* item : form.userMenu()->findChildren<VMenuItem*>())
        if (item->key() == "ShowInvPst")
            invPst = item;
    ASSERT_NE(invPst, nullptr);
    // Unchecking ShowInvPst during the hold hides the positions panel; the reread after the hold
    // must keep it hidden.
    invPst->findChild<QCheckBox*>("cb_choice")->setChecked(false);
    ASSERT_TRUE(form.invPstView()->isHidden());

    ASSERT_TRUE(hold.release()) << "the end of the hold was not seen";
    // The reread after the hold comes asynchronously, so each reader gets up to 30 s to show the
    // stored value.
    for (const Reader& reader : readers)
        EXPECT_TRUE(waitUntil([&] { return reader.seen() == reader.after; }, 30000))
            << reader.what << ": " << reader.seen().toStdString();
    EXPECT_TRUE(form.invPstView()->isHidden()) << "the user's choice during the hold was undone";
    // However many settings are reread, exactly one log line reports it.
    EXPECT_EQ(log.texts("INFO ").filter("占用期间按默认值处理的设置已重新读取").size(), 1) << log.lines().join('\n').toStdString();
}
