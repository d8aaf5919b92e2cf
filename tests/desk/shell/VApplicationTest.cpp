/*
 * Tests how the application feeds input to the idle lock. With a lock widget registered, only some
 * event types restart its idle count. A lock that is unarmed or not registered is never restarted,
 * and a deleted widget is not reached. Each onTimer tick stands for a tenth of a second, so a
 * 1-minute limit is 600 ticks.
 */
#include "LockFixture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

class VApplicationTest : public LockFixture
{
};

// Builds the matching event subclass for each input type, and a plain QEvent for every other type.
std::unique_ptr<QEvent> makeEvent(QEvent::Type type)
{
    const QPointF at(5, 5);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return std::make_unique<QMouseEvent>(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    case QEvent::MouseMove:
        return std::make_unique<QMouseEvent>(type, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return std::make_unique<QKeyEvent>(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    case QEvent::Wheel:
        return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                             Qt::NoScrollPhase, false);
    default:
        return std::make_unique<QEvent>(type);
    }
}

} // namespace

TEST_F(VApplicationTest, OnlyPressesAndMovesRestartTheIdleCount)
{
    struct Case
    {
        QEvent::Type type;
        bool restarts;
    };
    // Only a button press, a mouse move and a key press restart the count; after 599 ticks, an
    // event that does not restart it lets the 600th tick lock.
    const Case cases[] = {
        {QEvent::MouseButtonPress, true},
        {QEvent::MouseMove, true},
        {QEvent::KeyPress, true},
        {QEvent::MouseButtonRelease, false},
        {QEvent::MouseButtonDblClick, false},
        {QEvent::KeyRelease, false},
        {QEvent::Wheel, false},
        {QEvent::HoverMove, false},
        {QEvent::Enter, false},
        {QEvent::FocusIn, false},
        {QEvent::ShortcutOverride, false},
    };
    QWidget target;
    for (const Case& c : cases) {
        // A fresh lock for each case keeps one case's count from carrying into the next.
        auto lock = makeLock("1", "1");
        app()->setLockWidget(lock.get());
        tick(*lock, 599);
        std::unique_ptr<QEvent> event = makeEvent(c.type);
        // The event goes to a plain widget, so any restart must come from the application's
        // handling rather than the lock widget itself.
        QApplication::sendEvent(&target, event.get());
        tick(*lock, 1);
        EXPECT_EQ(lock->isLocked(), !c.restarts) << "event type " << c.type;
    }
}

TEST_F(VApplicationTest, KeyPressJustBeforeTheLimitRestartsTheFullWait)
{
    auto lock = makeLock("1", "5");
    app()->setLockWidget(lock.get());
    QWidget target;
    tick(*lock, 2990);   // 4 minutes 59 seconds
    std::unique_ptr<QEvent> press = makeEvent(QEvent::KeyPress);
    QApplication::sendEvent(&target, press.get());
    // The press at 2990 ticks restarted the count, so 2999 more ticks stay under the 3000-tick
    // limit for 5 minutes, and one more tick locks.
    tick(*lock, 2999);
    EXPECT_FALSE(lock->isLocked());
    tick(*lock, 1);
    EXPECT_TRUE(lock->isLocked());
}

TEST_F(VApplicationTest, InputIsNotWatchedWhenTheLockIsNotArmed)
{
    struct Case
    {
        const char* autoLock;
        const char* minutes;
        bool registered;
    };
    // In each case the key press is expected to be ignored, so the 600th tick still leaves the
    // widget locked.
    const Case cases[] = {
        {"0", "1", true},
        {"1", "0", true},
        {"1", "1", false},
    };
    QWidget target;
    for (const Case& c : cases) {
        auto lock = makeLock(c.autoLock, c.minutes);
        app()->setLockWidget(c.registered ? lock.get() : nullptr);
        tick(*lock, 599);
        std::unique_ptr<QEvent> press = makeEvent(QEvent::KeyPress);
        QApplication::sendEvent(&target, press.get());
        tick(*lock, 1);
        EXPECT_TRUE(lock->isLocked()) << c.autoLock << " / " << c.minutes << " / " << c.registered;
    }
}

TEST_F(VApplicationTest, ADeletedLockWidgetIsNoLongerReached)
{
    QWidget target;
    auto lock = makeLock("1", "1");
    app()->setLockWidget(lock.get());
    // The widget is deleted while still registered, and the following key press must not reach it.
    lock.reset();
    std::unique_ptr<QEvent> press = makeEvent(QEvent::KeyPress);
    QApplication::sendEvent(&target, press.get());   // must not reach the deleted widget
    SUCCEED();
}
