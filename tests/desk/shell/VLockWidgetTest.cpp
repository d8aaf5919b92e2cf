/*
 * Checks the lock screen: how the auto-lock and minutes settings become an idle limit in
 * milliseconds, how 100 ms idle ticks lock the screen, which password unlocks it, and that no way
 * of closing or escaping it reveals the main window. LockFixture supplies makeLock, tick,
 * passwordField, the login facade m_risk and the main window. tryUnlock clicks the unlock button
 * while a zero-delay timer reads and dismisses any message box that the click opens. A global
 * environment sets up the application before any test runs.
 */
#include "LockFixture.h"
#include "MFunctions.h"
#include "MMsgDlg.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <limits>

// Registered at static initialization, so the LockTestApp environment is in place before the first
// test.
static auto* const g_app = ::testing::AddGlobalTestEnvironment(new LockTestApp);

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

class VLockWidgetTest : public LockFixture
{
protected:
    static QTimer* idleTimer(VLockWidget& lock)
    {
        // Looks only at direct children and returns null unless exactly one timer is found, so the
        // assert in the settings test also catches an extra timer.
        const QList<QTimer*> timers = lock.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        return timers.size() == 1 ? timers.front() : nullptr;
    }

    static QString userShown(VLockWidget& lock) { return lock.findChild<QLabel*>("lb_user")->text(); }

    // Types the password and presses the unlock button; returns the text of
    // the message box it raised, empty when none came up.
    static QString tryUnlock(VLockWidget& lock, const QString& password)
    {
        passwordField(lock)->setText(password);
        // The shared pointer keeps the captured text alive for the lambda, which copies it, and
        // lets the caller read what the lambda wrote.
        auto shown = std::make_shared<QString>();
        // A zero-delay single shot fires from the event loop of the modal box that click() blocks
        // in; when no box opens, click returns, the guard is destroyed and never fires, so the
        // result stays empty.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [shown] {
            if (auto* box = qobject_cast<MMsgDlg*>(QApplication::activeModalWidget())) {
                for (const QLabel* label : box->findChildren<QLabel*>())
                    if (!label->text().isEmpty())
                        *shown = label->text();
                // Closing the box ends its modal loop so that click() can return.
                box->reject();
            }
        });
        guard.start(0);
        lock.findChild<QPushButton*>("btn_unlock")->click();
        return *shown;
    }

    // What the user sees: the lock screen up, the main window gone.
    void expectLocked(const VLockWidget& lock, const std::string& where)
    {
        EXPECT_TRUE(lock.isLocked()) << where;
        EXPECT_TRUE(lock.isVisible()) << where;
        EXPECT_FALSE(m_mainWindow.isVisible()) << where;
    }
};

} // namespace

TEST_F(VLockWidgetTest, SettingsDecideTheIdleLimitAndWhetherTheTimerRuns)
{
    struct Case
    {
        const char* autoLock;
        const char* minutes;
        bool on;
        int milliseconds;
        bool timerRuns;
    };
    // Auto-lock is on for "1", "true" and "yes", and off for "0", "false", "FALSE", empty or
    // missing. The minutes must be a plain positive integer or the limit is 0 and the timer stays
    // off. An off switch still yields 300000 for 5 minutes but never starts the timer. The limit
    // is minutes times 60000: 35791 gives 2147460000, which fits, while 35792 would give
    // 2147520000 and is held at kIntMax.
    const Case cases[] = {
        {"1", "5", true, 300000, true},
        {"true", "1", true, 60000, true},
        {"yes", "2", true, 120000, true},
        {"0", "5", false, 300000, false},
        {"false", "5", false, 300000, false},
        {"FALSE", "5", false, 300000, false},
        {"", "5", false, 300000, false},
        {nullptr, "5", false, 300000, false},
        {"1", "0", true, 0, false},
        {"1", "", true, 0, false},
        {"1", nullptr, true, 0, false},
        {"1", "abc", true, 0, false},
        {"1", "5min", true, 0, false},
        {"1", "-5", true, 0, false},
        {"1", "-99999999999999", true, 0, false},
        // The largest that fits in an int, then everything above held at the limit.
        {"1", "35791", true, 35791 * 60000, true},
        {"1", "35792", true, kIntMax, true},
        {"1", "2147483647", true, kIntMax, true},
        {"1", "9223372036854775807", true, kIntMax, true},
        {"1", "99999999999999999999999999999999", true, kIntMax, true},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.autoLock ? c.autoLock : "(none)") + " / " +
                                  (c.minutes ? c.minutes : "(none)");
        auto lock = makeLock(c.autoLock, c.minutes);
        EXPECT_EQ(lock->autoLock(), c.on) << where;
        EXPECT_EQ(lock->autoLockTime(), c.milliseconds) << where;
        QTimer* timer = idleTimer(*lock);
        ASSERT_NE(timer, nullptr);
        EXPECT_FALSE(timer->isActive()) << where;
        // The timer is off after construction and starts only on startIdleTimer, then ticks every
        // 100 ms.
        lock->startIdleTimer();
        EXPECT_EQ(timer->isActive(), c.timerRuns) << where;
        if (c.timerRuns) {
            EXPECT_EQ(timer->interval(), 100) << where;
        }
        lock->stopIdleTimer();
        EXPECT_FALSE(timer->isActive()) << where;
    }
}

TEST_F(VLockWidgetTest, TimerLocksWhenTheIdleTicksReachTheLimit)
{
    struct Case
    {
        const char* minutes;
        int quietTicks;   // ticks that pass without locking
        bool nextLocks;   // whether the tick after them locks
    };
    // At 100 ms a tick, 1 minute is 600 ticks, so 599 pass quietly and the 600th locks; 5 minutes
    // is 3000 ticks. At the clamped limits, 1001 ticks are far below the lock point.
    const Case cases[] = {
        {"1", 599, true},
        {"5", 2999, true},
        // A limit computed in 32 bits would wrap below zero and lock at the first tick.
        {"35792", 1000, false},
        {"99999999999999999999", 1000, false},
    };
    for (const Case& c : cases) {
        auto lock = makeLock("1", c.minutes);
        tick(*lock, c.quietTicks);
        EXPECT_FALSE(lock->isLocked()) << c.minutes;
        EXPECT_TRUE(m_mainWindow.isVisible()) << c.minutes;
        tick(*lock, 1);
        EXPECT_EQ(lock->isLocked(), c.nextLocks) << c.minutes;
        if (c.nextLocks) {
            expectLocked(*lock, c.minutes);
            EXPECT_EQ(userShown(*lock), QStringLiteral("风控员07"));
            // Unlocks before the next case so that the main window is visible again.
            lock->unlock();
        }
    }
}

TEST_F(VLockWidgetTest, TicksPauseWhileLockedAndStartAgainFromZeroAtTheUnlock)
{
    auto lock = makeLock("1", "1");
    tick(*lock, 600);
    ASSERT_TRUE(lock->isLocked());
    // Ticks while locked change nothing and leave the screen up.
    tick(*lock, 5000);
    expectLocked(*lock, "ticks while locked");
    EXPECT_EQ(tryUnlock(*lock, QStringLiteral("Secret-1")), QString());
    ASSERT_FALSE(lock->isLocked());
    // The count restarts at the unlock: a full 599 quiet ticks pass again before the 600th locks.
    tick(*lock, 599);
    EXPECT_FALSE(lock->isLocked());
    tick(*lock, 1);
    EXPECT_TRUE(lock->isLocked());
}

TEST_F(VLockWidgetTest, OnlyTheLoggedInUsersPasswordUnlocks)
{
    const QString mismatch = QStringLiteral("输入的密码与登录的用户不匹配");
    struct Case
    {
        const char* loginPassword;
        const char* typed;
        bool unlocks;
    };
    // The match is exact: case, a trailing space and a prefix all fail, non-ASCII passwords work,
    // and an empty typed password unlocks only an empty login password.
    const Case cases[] = {
        {"Secret-1", "Secret-1", true},
        {"Secret-1", "secret-1", false},
        {"Secret-1", "Secret-1 ", false},
        {"Secret-1", "Secret-", false},
        {"Secret-1", "", false},
        {"密码口令", "密码口令", true},
        {"", "", true},
        {"", "x", false},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.loginPassword) + " <- " + c.typed;
        // The user is set and the main window shown again for every case, because a failed case
        // leaves the window hidden.
        m_risk.setLoginUser({QStringLiteral("风控员07"), QString::fromUtf8(c.loginPassword), 0, true});
        m_mainWindow.show();
        auto lock = makeLock("0", "10");
        lock->lock();
        const QString box = tryUnlock(*lock, QString::fromUtf8(c.typed));
        if (c.unlocks) {
            EXPECT_EQ(box, QString()) << where;
            EXPECT_FALSE(lock->isLocked()) << where;
            EXPECT_FALSE(lock->isVisible()) << where;
            EXPECT_TRUE(m_mainWindow.isVisible()) << where;
            // Nothing of the password stays in the hidden lock screen.
            EXPECT_EQ(passwordField(*lock)->text(), QString()) << where;
        } else {
            EXPECT_EQ(box, mismatch) << where;
            expectLocked(*lock, where);
            // After a wrong password the typed text stays in the field.
            EXPECT_EQ(passwordField(*lock)->text(), QString::fromUtf8(c.typed)) << where;
        }
    }
}

TEST_F(VLockWidgetTest, NoLoginMeansNoUnlock)
{
    auto lock = makeLock("0", "10");
    lock->lock();
    // The login facade is removed after locking, so the unlock click must raise a non-empty
    // message and leave the screen locked.
    VDispatcher::instance()->setBZRisk(nullptr);
    EXPECT_FALSE(tryUnlock(*lock, QString()).isEmpty());
    expectLocked(*lock, "no login facade");
}

TEST_F(VLockWidgetTest, EscapeAndClosingNeverRevealTheMainWindow)
{
    auto lock = makeLock("1", "1");
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    tick(*lock, 600);
    ASSERT_TRUE(lock->isLocked());

    // Each attempt runs against the same locked screen, and it must stay locked after each one,
    // including after a wrong password.
    const std::pair<const char*, std::function<void()>> attempts[] = {
        {"Escape", [&] { QTest::keyClick(lock.get(), Qt::Key_Escape); }},
        {"Escape in the password field", [&] { QTest::keyClick(passwordField(*lock), Qt::Key_Escape); }},
        {"close()", [&] { lock->close(); }},
        {"reject()", [&] { QMetaObject::invokeMethod(lock.get(), "reject"); }},
        {"title-bar close button", [&] { lock->frame().closeButton()->click(); }},
        {"wrong password", [&] { tryUnlock(*lock, QStringLiteral("guess")); }},
    };
    for (const auto& attempt : attempts) {
        attempt.second();
        QApplication::processEvents();
        expectLocked(*lock, attempt.first);
    }
    // The spy catches any moment when Qt counted every window as closed, which can quit the
    // application when the last window closes.
    EXPECT_EQ(lastWindowClosed.count(), 0);

    // Once unlocked the lock screen closes like any dialog.
    EXPECT_EQ(tryUnlock(*lock, QStringLiteral("Secret-1")), QString());
    EXPECT_FALSE(lock->isVisible());
    EXPECT_TRUE(m_mainWindow.isVisible());
    EXPECT_EQ(lastWindowClosed.count(), 0);
}

TEST_F(VLockWidgetTest, LockCommandWorksWithAutoLockOffAndShowsAnEmptyField)
{
    auto lock = makeLock("0", "10");
    // With auto-lock off, startIdleTimer leaves the timer idle, yet lock() still works.
    lock->startIdleTimer();
    EXPECT_FALSE(idleTimer(*lock)->isActive());
    passwordField(*lock)->setText(QStringLiteral("left over"));
    lock->lock();
    expectLocked(*lock, "lock command");
    EXPECT_EQ(userShown(*lock), QStringLiteral("风控员07"));
    // lock() clears text left in the field and keeps the masked echo mode.
    EXPECT_EQ(passwordField(*lock)->text(), QString());
    EXPECT_EQ(passwordField(*lock)->echoMode(), QLineEdit::Password);
}

TEST_F(VLockWidgetTest, FormIsAFixedDialogWithOnlyTheCloseButton)
{
    auto lock = makeLock("0", "10");
    EXPECT_EQ(lock->objectName(), QStringLiteral("VLockWidget"));
    EXPECT_EQ(lock->windowTitle(), QStringLiteral("锁屏"));
    EXPECT_EQ(passwordField(*lock)->placeholderText(), QStringLiteral("请输入密码"));
    auto* button = lock->findChild<QPushButton*>("btn_unlock");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("解锁"));
    EXPECT_FALSE(button->icon().isNull());
    const QLabel* picture = lock->findChild<QLabel*>("lb_lock");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap(Qt::ReturnByValue).isNull());
    // The frame cannot be resized and shows only its close button, and its size policy is fixed on
    // both axes.
    EXPECT_FALSE(lock->isResizable());
    EXPECT_FALSE(lock->isMaxVisible());
    EXPECT_FALSE(lock->isMinVisible());
    EXPECT_TRUE(lock->isCloseVisible());
    EXPECT_EQ(lock->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(lock->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// Set TOLLEN_SHOT_DIR to keep a picture of the lock screen, e.g. under
// `xvfb-run -a` with the xcb platform.
TEST_F(VLockWidgetTest, LockScreenShowsTheUserName)
{
    auto lock = makeLock("0", "10");
    // Under the program's own style sheet, as the program shows it.
    QFile style(QStringLiteral(":/img/style/kuno_tollen_desk.qss"));
    ASSERT_TRUE(style.open(QIODevice::ReadOnly));
    // The style sheet bytes pass through fromGbk before they are applied, and the user name is
    // checked after events run under that sheet.
    lock->setStyleSheet(fromGbk(style.readAll()));
    lock->lock();
    QApplication::processEvents();
    EXPECT_EQ(userShown(*lock), QStringLiteral("风控员07"));
    const QByteArray folder = qgetenv("TOLLEN_SHOT_DIR");
    // Saves the grab only when the folder variable is set and non-empty, so normal runs write no
    // file.
    if (!folder.isEmpty()) {
        EXPECT_TRUE(lock->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("lock_screen.png")));
    }
}
