/*
 * Tests RiskRemind, the pop-up reminder, with fakes in place of its sound and speech outputs. Both
 * fakes append to one shared list, so a test reads which outputs fired and in what order. Each
 * test runs in a temporary program folder whose bin is the current folder, so the reminder finds
 * its ../data/remind files only after copyFiles. Other cases use the real Phonon player through a
 * default-constructed RiskRemind.
 */
#include "RiskRemind.h"

#include "../DeskTestApp.h"
#include "LogTail.h"

#include <QBitmap>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <phonon/MediaObject>

// Same global DeskTestApp registration as the mail tests.
static auto* const g_app = ::testing::AddGlobalTestEnvironment(new DeskTestApp);

namespace {

using Calls = std::shared_ptr<QStringList>;

class FakeSound final : public RemindSound
{
public:
    explicit FakeSound(Calls calls) : m_calls(std::move(calls)) {}
    void restart() override { *m_calls << "restart"; }
    void silence() override { *m_calls << "silence"; }

private:
    Calls m_calls;
};

class FakeSpeech final : public RemindSpeech
{
public:
    explicit FakeSpeech(Calls calls) : m_calls(std::move(calls)) {}
    // The constructor calls init once, which shows up as "init" right after makeRemind.
    bool init() override
    {
        *m_calls << "init";
        return true;
    }
    void speak(const QString& text) override { *m_calls << "speak:" + text; }

private:
    Calls m_calls;
};

// A program folder whose ../data/remind holds the reminder's files (or not).
class RiskRemindTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName("Tollen");
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        ASSERT_TRUE(root.mkpath("bin") && root.mkpath("data/remind"));
        m_oldDir = QDir::currentPath();
        // With bin as the current folder, ../data/remind resolves to the temporary data/remind;
        // TearDown restores the old folder.
        ASSERT_TRUE(QDir::setCurrent(root.filePath("bin")));
    }
    void TearDown() override { QDir::setCurrent(m_oldDir); }

    void copyFiles()
    {
        for (const char* name : {"msg1.gif", "remind.png", "remind.mp3"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(TOLLEN_TREE "/data/remind/") + name,
                                    m_dir.filePath(QStringLiteral("data/remind/") + name)));
    }

    std::unique_ptr<RiskRemind> makeRemind()
    {
        // Both fakes share m_calls, and the shared_ptr keeps the list alive while the reminder
        // owns them.
        return std::make_unique<RiskRemind>(std::make_unique<FakeSound>(m_calls), std::make_unique<FakeSpeech>(m_calls));
    }

    static QMovie* movie(RiskRemind& remind) { return remind.findChild<QMovie*>(); }

    template <typename Condition>
    static bool eventually(Condition condition, int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > ms)
                return false;
            // qWait processes events, so the animation and the player keep advancing while the
            // condition is polled.
            QTest::qWait(10);
        }
        return true;
    }

    Calls m_calls = std::make_shared<QStringList>();
    QTemporaryDir m_dir;
    QString m_oldDir;
};

} // namespace

TEST_F(RiskRemindTest, EachPolicyFiresItsOutputs)
{
    copyFiles();
    struct Case
    {
        int policy;
        bool ball;
        bool sound;
        bool speech;
    } cases[] = {
        {0, true, false, true},  {1, true, true, false},   {2, true, false, false},  {3, false, false, true},
        {4, false, true, false}, {5, false, false, false}, {7, false, false, false}, {-1, false, false, false},
    };
    const QString text = "风控用户强平: 8001";
    // Per the table: 0 fires ball and speech, 1 ball and sound, 2 only the ball, 3 only speech, 4
    // only sound; 5, 7 and -1 fire nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        m_calls->clear();
        auto remind = makeRemind();
        EXPECT_EQ(*m_calls, QStringList{"init"});
        m_calls->clear();
        remind->setPolicy(c.policy);
        EXPECT_EQ(remind->policy(), c.policy);
        remind->remind(text);
        EXPECT_EQ(remind->isVisible(), c.ball);
        EXPECT_EQ(movie(*remind)->state() == QMovie::Running, c.ball);
        // The movie gets its file only when the ball shows; otherwise its file name stays empty.
        EXPECT_EQ(movie(*remind)->fileName(), c.ball ? QString("../data/remind/msg1.gif") : QString());
        QStringList expected;
        if (c.speech)
            expected << "speak:" + text;
        if (c.sound)
            expected << "restart";
        EXPECT_EQ(*m_calls, expected);
        remind->hide();
    }
}

TEST_F(RiskRemindTest, AlertsAreOffUntilThePolicyIsGiven)
{
    copyFiles();
    auto remind = makeRemind();
    // The default policy of 5 is one of the policies that fire nothing.
    EXPECT_EQ(remind->policy(), 5);
    m_calls->clear();
    remind->remind("风控服务器断开");
    EXPECT_FALSE(remind->isVisible());
    EXPECT_TRUE(m_calls->isEmpty());
}

TEST_F(RiskRemindTest, WindowTakesSizeAndRoundShapeFromTheImage)
{
    copyFiles();
    auto remind = makeRemind();
    EXPECT_EQ(remind->size(), QSize(200, 200));
    EXPECT_EQ(remind->windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    const QRegion shape = remind->mask();
    EXPECT_TRUE(shape.contains(QPoint(100, 100)));
    // The mask taken from the image is round, so (2, 2) in the corner falls outside it while the
    // centre (100, 100) is inside.
    EXPECT_FALSE(shape.contains(QPoint(2, 2))) << "the corners lie outside the ball";
    EXPECT_EQ(movie(*remind)->scaledSize(), QSize(200, 200));
    EXPECT_EQ(remind->findChild<QLabel*>()->movie(), movie(*remind));
}

TEST_F(RiskRemindTest, SecondAlertRestartsTheAnimationAndTheSound)
{
    copyFiles();
    auto remind = makeRemind();
    remind->setPolicy(1);
    remind->remind("风控用户强平 1");
    QMovie* animation = movie(*remind);
    // Waiting until the animation is past frame 1 makes the reset to frame 0 by the second alert
    // visible.
    ASSERT_TRUE(eventually([&] { return animation->currentFrameNumber() > 1; }));
    m_calls->clear();
    remind->remind("风控用户强平 2");
    EXPECT_EQ(animation->currentFrameNumber(), 0);
    EXPECT_EQ(animation->state(), QMovie::Running);
    EXPECT_TRUE(remind->isVisible());
    // Under policy 1, the second alert only restarts the sound; no speech is recorded.
    EXPECT_EQ(*m_calls, QStringList{"restart"});
}

TEST_F(RiskRemindTest, DismissingTheBallSilencesTheSound)
{
    copyFiles();
    auto remind = makeRemind();
    remind->setPolicy(1);
    const std::pair<const char*, std::function<void(RiskRemind&)>> ways[] = {
        {"hidden", [](RiskRemind& r) { r.hide(); }},
        {"double-clicked", [](RiskRemind& r) { QTest::mouseDClick(&r, Qt::LeftButton, {}, QPoint(100, 100)); }},
        {"clicked elsewhere", [](RiskRemind& r) { QTest::mouseClick(&r, Qt::LeftButton, {}, QPoint(-40, -40)); }},
    };
    for (const auto& [name, dismiss] : ways) {
        SCOPED_TRACE(name);
        remind->remind("风控用户强平");
        ASSERT_TRUE(remind->isVisible());
        m_calls->clear();
        dismiss(*remind);
        EXPECT_FALSE(remind->isVisible());
        ASSERT_FALSE(m_calls->isEmpty());
        // Silencing must come first; any calls after it are not checked.
        EXPECT_EQ(m_calls->first(), "silence");
    }
}

TEST_F(RiskRemindTest, MissingFilesLeaveAWorkingReminder)
{
    // copyFiles is not called, so these policies run without the animation and sound files.
    for (int policy : {0, 1, 4}) {
        auto remind = makeRemind();
        remind->setPolicy(policy);
        remind->remind("风控用户强平");
        QTest::qWait(50);
        EXPECT_FALSE(movie(*remind)->isValid());
        remind->hide();
    }
    // The real player: the ball still shows, the sound stays silent.
    RiskRemind remind;
    auto* player = remind.findChild<Phonon::MediaObject*>();
    ASSERT_NE(player, nullptr);
    QList<Phonon::State> states;
    QObject::connect(player, &Phonon::MediaObject::stateChanged, [&](Phonon::State state) { states << state; });
    remind.setPolicy(1);
    remind.remind("风控用户强平");
    EXPECT_TRUE(remind.isVisible());
    QTest::qWait(1500);
    // Within 1.5 s the player never reaches PlayingState with no sound file present.
    EXPECT_FALSE(states.contains(Phonon::PlayingState));
    EXPECT_NE(player->state(), Phonon::PlayingState);
    remind.hide();
}

TEST_F(RiskRemindTest, ClosingLogsAndStopsThePlayer)
{
    copyFiles();
    LogTail log;
    {
        // Leaving the scope destroys the reminder, which writes the INFO line checked next.
        auto remind = makeRemind();
    }
    EXPECT_TRUE(log.texts("INFO ").contains("policy退出提醒"));
}

// The real sound player plays the file (with no audio device, the media
// framework plays into a null sink) and stops at its end.
TEST_F(RiskRemindTest, RealPlayerPlaysTheSoundFile)
{
    copyFiles();
    RiskRemind remind;
    auto* player = remind.findChild<Phonon::MediaObject*>();
    ASSERT_NE(player, nullptr);
    // The player's source is kSoundFile resolved against the current folder.
    EXPECT_EQ(player->currentSource().url().toLocalFile(), QDir::current().absoluteFilePath(RiskRemind::kSoundFile));
    remind.setPolicy(1);
    remind.remind("风控用户强平");
    EXPECT_TRUE(eventually([&] { return player->state() == Phonon::PlayingState; }))
        << "state " << player->state() << " " << player->errorString().toStdString();
    EXPECT_TRUE(eventually([&] { return player->state() == Phonon::StoppedState; })) << "state " << player->state();
    remind.hide();
}

// Set TOLLEN_SHOT_DIR to keep a grab of the screen with the ball on it, e.g.
// under `xvfb-run -a` with the xcb platform.
TEST_F(RiskRemindTest, BallOnTheScreen)
{
    copyFiles();
    auto remind = makeRemind();
    remind->setPolicy(2);
    // At (60, 60) the 200-pixel window covers 60 to 259 inside the 320 by 320 grab.
    remind->move(60, 60);
    remind->remind("风控服务器");
    QTest::qWait(400);
    const QByteArray folder = qgetenv("TOLLEN_SHOT_DIR");
    if (!folder.isEmpty()) {
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 320, 320);
        EXPECT_TRUE(screen.save(QDir(QString::fromLocal8Bit(folder)).filePath("remind_ball.png")));
        // Outside the circle but inside the window's square, the screen shows through.
        if (QGuiApplication::platformName() == "xcb") {
            const QImage image = screen.toImage();
            // (63, 63) lies inside the window's square but outside the circle, so it matches (5,
            // 5) outside the window, while the centre (160, 160) shows the ball.
            EXPECT_EQ(image.pixel(63, 63), image.pixel(5, 5));
            EXPECT_NE(image.pixel(160, 160), image.pixel(5, 5));
        }
    }
    EXPECT_TRUE(remind->isVisible());
}
