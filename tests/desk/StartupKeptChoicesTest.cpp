// The close of a logged-in desk while another program holds what it has to
// save: the user menu's switch (localdb.db held after the login) and the
// saved login (history.data's lock held through the login). Built once per
// way: the holds stand through the close; they end while the close waits;
// the close is asked for (SIGTERM) while the login is finishing.

#include "LogTail.h"
#include "ModalBoxes.h"
#include "SqliteLockHolder.h"
#include "StartupDriver.h"
#include "StartupServer.h"
#include "StartupTestMain.h"
#include "StoredSetting.h"
#include "VDeskMain.h"
#include "VMenuItem.h"
#include "VUserMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>
#include <iostream>
#include <memory>

#if defined(TOLLEN_KEPT_HOLDS_END)
#define TOLLEN_KEPT_TEST WhatAHoldKeptIsSavedWhenTheHoldEndsDuringTheClose
#elif defined(TOLLEN_KEPT_AT_LOGIN)
#define TOLLEN_KEPT_TEST ALoginAHoldKeptIsToldWhenTheCloseComesAsTheLoginFinishes
#else
#define TOLLEN_KEPT_TEST WhatAHoldStillKeepsAtTheCloseIsToldAndLogged
#endif

namespace {

const QString kUser = "风控员01";
const QString kSwitch = "显示风控消息";

QString savedUsers(const QString& history)
{
    QSettings settings(history, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value("login/users").toString();
}

QWidget* shownWindow(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

TEST(Startup, TOLLEN_KEPT_TEST)
{
    const QDir config(QCoreApplication::applicationDirPath() + "/../config");
    // A program folder of its own: nothing of earlier runs.
    config.mkpath(".");
    for (const QString& left : config.entryList(QDir::Files))
        QFile::remove(config.filePath(left));
    StartupServer server;
    const QString db = config.filePath("localdb.db");
    const QString history = config.filePath("history.data");
    const QString shownBefore = storedSetting(db, "UserMenu", "ShowMsg");
    ASSERT_EQ(shownBefore, "0");

    auto historyHolder = std::make_unique<QLockFile>(history + ".lock");
    ASSERT_TRUE(historyHolder->tryLock(0));
    std::unique_ptr<SqliteLockHolder> dbHolder;

    ModalBoxes boxes;
    int boxesWhenReleaseBegan = -1;
    QElapsedTimer closing;
    qint64 closeWaitMs = -1;
    bool savingShown = false;
    QTimer duringTheClose;
    QObject::connect(&duringTheClose, &QTimer::timeout, [&] {
        if (savingShown || shownWindow("closeSaving") == nullptr)
            return;
        savingShown = true;
#ifdef TOLLEN_KEPT_HOLDS_END
        // The other programs let go while the desk says that it is saving.
        if (dbHolder)
            dbHolder->release();
        historyHolder.reset();
#endif
    });
    duringTheClose.start(5);
    const auto closeBegins = [&](StartupDriver& d) {
        QObject::connect(d.dispatcher()->stateCube(), &QObject::destroyed, [&] {
            boxesWhenReleaseBegan = boxes.boxes.size();
            closeWaitMs = closing.elapsed();
        });
        closing.start();
    };

    LogTail log;
    VDeskMain desk;
    QTimer closer;
    StartupDriver driver(
        [&](StartupDriver& d) {
#ifdef TOLLEN_KEPT_AT_LOGIN
            // The close signal is read in the same turn as the login's answer.
            QObject::connect(d.dispatcher()->loginForm(), &QDialog::accepted, [&] {
                closeBegins(d);
                ::raise(SIGTERM);
                QCoreApplication::processEvents();
            });
#endif
            d.login(kUser, "pw");
        },
        [&](StartupDriver& d) {
            // Another program takes the settings file; the user unticks the switch.
            [&] {
                dbHolder = std::make_unique<SqliteLockHolder>(db,
#ifdef TOLLEN_KEPT_HOLDS_END
                                                              SqliteLockHolder::Hold::Writes
#else
                                                              SqliteLockHolder::Hold::ReadsAndWrites
#endif
                );
                ASSERT_TRUE(dbHolder->held()) << dbHolder->output().toStdString();
                VMenuItem* item = nullptr;
                for (VMenuItem* each : d.dispatcher()->mainForm()->userMenu()->findChildren<VMenuItem*>())
                    if (each->text() == kSwitch)
                        item = each;
                ASSERT_NE(item, nullptr);
                auto* box = item->findChild<QCheckBox*>("cb_choice");
                ASSERT_TRUE(box->isChecked());
                box->click();
                EXPECT_TRUE(item->hasKept());
            }();
            // Closed from the event loop of the run, as the user would.
            QObject::connect(&closer, &QTimer::timeout, [&] {
                if (!desk.steps().contains("正在初始化邮件系统...") || QThread::currentThread()->loopLevel() != 1)
                    return;
                closer.stop();
                closeBegins(d);
                d.dispatcher()->mainForm()->close();
            });
            closer.start(5);
        });
    const int result = desk.run(*static_cast<VApplication*>(qApp));
    std::cout << "the close waited " << closeWaitMs << " ms before the release\n";

    EXPECT_FALSE(driver.timedOut);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(driver.destroyed, kReleaseOrder);
    EXPECT_TRUE(savingShown);
    const QStringList boxTexts = boxes.texts;
#ifdef TOLLEN_KEPT_HOLDS_END
    EXPECT_TRUE(boxTexts.isEmpty()) << boxTexts.join('\n').toStdString();
    EXPECT_EQ(storedSetting(db, "UserMenu", "ShowMsg"), "1");
    EXPECT_TRUE(savedUsers(history).startsWith(kUser + ":")) << savedUsers(history).toStdString();
    EXPECT_TRUE(log.texts("ERROR").filter("未能保存").isEmpty()) << log.lines().join('\n').toStdString();
#else
    // One box, before the release, naming what was not saved.
    ASSERT_EQ(boxTexts.size(), 1) << boxTexts.join('\n').toStdString();
    EXPECT_EQ(boxesWhenReleaseBegan, 1);
    EXPECT_EQ(boxes.boxes[0].title, "警告");
    EXPECT_GT(boxes.boxes[0].autoClose, 0);
    EXPECT_TRUE(boxTexts[0].contains(kUser)) << boxTexts[0].toStdString();
    const QStringList logged = log.texts("ERROR").filter("未能保存");
    ASSERT_EQ(logged.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains(kUser)) << logged[0].toStdString();
#ifdef TOLLEN_KEPT_AT_LOGIN
    // The close came before the loading: the desk returned from the login.
    EXPECT_FALSE(desk.steps().contains("登陆成功..."));
    EXPECT_FALSE(boxTexts[0].contains(kSwitch)) << boxTexts[0].toStdString();
#else
    EXPECT_TRUE(boxTexts[0].contains(kSwitch)) << boxTexts[0].toStdString();
    EXPECT_TRUE(logged[0].contains(kSwitch)) << logged[0].toStdString();
#endif
    EXPECT_EQ(savedUsers(history), "");
    if (dbHolder)
        dbHolder->release();
    EXPECT_EQ(storedSetting(db, "UserMenu", "ShowMsg"), shownBefore);
#endif
}

TOLLEN_STARTUP_TEST_MAIN
