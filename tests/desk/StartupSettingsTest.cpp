/*
 * Overwrites localdb.db with 8192 filler bytes and runs the desk while a timer answers each new
 * MMsgDlg box. For each box it records the labels' text and whether the login form existed yet,
 * and the driver rejects the login at once. The test then expects one kept damaged copy and one
 * box naming it and the damage, shown before the login form was built.
 */
#include "MMsgDlg.h"
#include "StartupDriver.h"
#include "StartupTestMain.h"
#include "VDeskMain.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>

// A damaged settings file is kept aside and rebuilt before anything reads it,
// and the user learns of it in a box that names the kept copy.
TEST(Startup, ADamagedSettingsFileIsToldInABoxBeforeTheLogin)
{
    const QDir config(QCoreApplication::applicationDirPath() + "/../config");
    const QString file = config.filePath("localdb.db");
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(8192, '\x5a'));
    }
    QStringList boxes;
    bool loginBuiltBeforeTheBox = false;
    QTimer answer;
    // The QPointer keeps the box already answered, so a box still showing on the next tick is not
    // recorded twice.
    QPointer<QWidget> last;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget());
        if (box == nullptr || box == last)
            return;
        last = box;
        loginBuiltBeforeTheBox = VDispatcher::instance() != nullptr && VDispatcher::instance()->loginForm() != nullptr;
        QStringList texts;
        for (QLabel* label : box->findChildren<QLabel*>())
            texts << label->text();
        boxes << texts.join('|');
        // Closing the box lets the start-up go on; otherwise the run waits until the driver gives
        // up.
        box->done(1);
    });
    answer.start(10);
    StartupDriver driver([](StartupDriver& d) { d.dispatcher()->loginForm()->reject(); });
    VDeskMain desk;
    EXPECT_EQ(desk.run(*static_cast<VApplication*>(qApp)), 0);
    EXPECT_FALSE(driver.timedOut);

    const QStringList kept = config.entryList({"localdb.damaged-*.db"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    ASSERT_EQ(boxes.size(), 1);
    // cleanPath removes the ".." in the config folder's path before the text comparison.
    EXPECT_TRUE(boxes.front().contains(QDir::cleanPath(config.absoluteFilePath(kept.front()))))
        << boxes.front().toStdString();
    EXPECT_TRUE(boxes.front().contains("设置文件localdb.db已损坏")) << boxes.front().toStdString();
    EXPECT_FALSE(loginBuiltBeforeTheBox);
    // Removed so that a later run does not find two kept copies.
    QFile::remove(config.filePath(kept.front()));
}

TOLLEN_STARTUP_TEST_MAIN
