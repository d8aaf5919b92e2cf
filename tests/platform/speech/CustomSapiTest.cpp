/*
 * Tests CustomSapi speech: Render returns WAV bytes, and Play synthesizes away from the calling
 * thread and hands a temporary file to a Phonon player. readWav accepts only the plain
 * 44-byte-header PCM layout, rms measures loudness, and eventually pumps Qt events until the
 * player state changes. A global test environment creates the QApplication that the media
 * framework needs before any test runs.
 */
#include "CustomSapi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QtEndian>

#include <QTest>

#include <phonon/MediaObject>
#include <phonon/MediaSource>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The media framework needs an application object.
class AppEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Static because QApplication needs argc and argv to stay valid for its whole lifetime.
        static int argc = 1;
        static char name[] = "test_CustomSapi";
        static char* argv[] = {name, nullptr};
        // An existing application is left alone; TearDown then deletes nothing, because m_pApp is
        // still null.
        if (!QCoreApplication::instance())
            m_pApp = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_pApp;
        m_pApp = nullptr;
    }

private:
    QApplication* m_pApp = nullptr;
};
auto* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

struct Wav
{
    bool valid = false;
    int channels = 0;
    int bits = 0;
    int rate = 0;
    QVector<qint16> samples;
};

Wav readWav(const QByteArray& bytes)
{
    Wav wav;
    // Only the plain layout passes: "RIFF" at 0, "WAVEfmt " at 8 and "data" at 36.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " || bytes.mid(36, 4) != "data")
        return wav;
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    // The RIFF size must equal the file size minus 8, and format tag 1 means PCM.
    if (qFromLittleEndian<quint32>(raw + 4) != quint32(bytes.size() - 8) || qFromLittleEndian<quint16>(raw + 20) != 1)
        return wav;
    wav.channels = qFromLittleEndian<quint16>(raw + 22);
    wav.rate = static_cast<int>(qFromLittleEndian<quint32>(raw + 24));
    wav.bits = qFromLittleEndian<quint16>(raw + 34);
    // Samples are read as 16-bit little-endian whatever the bits field says; tests check bits on
    // their own. A second of 16 kHz mono is 32000 data bytes in a 32044-byte file, RIFF size
    // 32036, giving 16000 samples.
    const quint32 size = qFromLittleEndian<quint32>(raw + 40);
    if (size != quint32(bytes.size() - 44) || size % 2 != 0)
        return wav;
    for (quint32 at = 44; at < quint32(bytes.size()); at += 2)
        wav.samples << qFromLittleEndian<qint16>(raw + at);
    wav.valid = true;
    return wav;
}

double rms(const QVector<qint16>& samples)
{
    double sum = 0;
    for (qint16 s : samples)
        sum += double(s) * s;
    // Root of the mean square: samples 3 and -4 give sqrt(12.5), about 3.54. No samples give 0.
    return samples.isEmpty() ? 0 : std::sqrt(sum / samples.size());
}

// Serves the events until the condition holds, for at most 20 s.
template <class Condition>
bool eventually(Condition condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 20000)
            return false;
        // Each pass handles events for up to 10 ms, so signals from the synthesis thread reach
        // this thread while it waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QString playedFile(CustomSapi& voice)
{
    // Empty until Play has created a player.
    return voice.Player() ? voice.Player()->currentSource().url().toLocalFile() : QString();
}

// A long risk message that mixes Chinese with Latin letters and digits.
const QString kMessage = QStringLiteral("风控用户强平: 账号8001, 合约rb2505, 已强平");

TEST(CustomSapi, SpeaksARiskMessageInMandarin)
{
    CustomSapi voice;
    ASSERT_TRUE(voice.Init());
    const Wav wav = readWav(voice.Render(kMessage));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_GT(wav.rate, 8000);
    // Every character is spoken: well over a second of sound, not silence.
    EXPECT_GT(wav.samples.size(), wav.rate * 2) << "seconds " << double(wav.samples.size()) / wav.rate;
    EXPECT_GT(rms(wav.samples), 500.0);

    // The Chinese is read, not skipped: the whole message takes clearly
    // longer than its Latin letters and digits alone.
    const Wav latin = readWav(voice.Render(QStringLiteral("8001 rb2505")));
    ASSERT_TRUE(latin.valid);
    EXPECT_GT(wav.samples.size(), latin.samples.size() * 2);
}

TEST(CustomSapi, NothingToSayOrNoEngineGivesNoSound)
{
    CustomSapi voice;
    // Render gives nothing before Init, and Play before Init must not create a player.
    EXPECT_TRUE(voice.Render(kMessage).isEmpty()) << "before Init";
    voice.Play(kMessage);
    ASSERT_TRUE(voice.Init());
    for (const QString& text : {QString(), QStringLiteral("   \n")}) {
        EXPECT_TRUE(voice.Render(text).isEmpty());
        voice.Play(text);
    }
    // Gives any background work time to create a player before the check that none exists.
    QTest::qWait(300);
    EXPECT_EQ(voice.Player(), nullptr);
}

TEST(CustomSapi, PlayReturnsAtOnceAndGivesTheSpeechToThePlayer)
{
    auto voice = std::make_unique<CustomSapi>();
    ASSERT_TRUE(voice->Init());
    QElapsedTimer clock;
    clock.start();
    voice->Play(kMessage);
    // A 100 ms bound on Play shows the synthesis does not block the caller.
    EXPECT_LT(clock.elapsed(), 100) << "the synthesis runs off the calling thread";
    ASSERT_TRUE(eventually([&] { return !playedFile(*voice).isEmpty(); }));
    const QString first = playedFile(*voice);
    QFile played(first);
    ASSERT_TRUE(played.open(QIODevice::ReadOnly)) << first.toStdString();
    const Wav wav = readWav(played.readAll());
    ASSERT_TRUE(wav.valid);
    EXPECT_GT(wav.samples.size(), wav.rate * 2);
    EXPECT_GT(rms(wav.samples), 500.0);
    // The temporary file must be readable by its owner only.
    EXPECT_FALSE(played.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));

    // The next message replaces the file, and the voice takes the last along.
    voice->Play(QStringLiteral("风控服务器断开"));
    ASSERT_TRUE(eventually([&] { return playedFile(*voice) != first; }));
    EXPECT_FALSE(QFile::exists(first));
    const QString second = playedFile(*voice);
    EXPECT_TRUE(QFile::exists(second));
    // Destroying the voice deletes the last file it played.
    voice.reset();
    EXPECT_FALSE(QFile::exists(second));
}

TEST(CustomSapi, OnlyTheLatestOfQuickMessagesIsSpokenAndNoneAfterTheVoiceGoes)
{
    auto voice = std::make_unique<CustomSapi>();
    ASSERT_TRUE(voice->Init());
    const Wav expected = readWav(voice->Render(QStringLiteral("风控服务器断开")));
    // Five long messages, then the short one; only the last may be played.
    for (int i = 0; i < 5; ++i)
        voice->Play(kMessage);
    voice->Play(QStringLiteral("风控服务器断开"));
    ASSERT_TRUE(eventually([&] { return !playedFile(*voice).isEmpty(); }));
    // Gives any later switch of file time to happen before the file is read.
    QTest::qWait(500);
    QFile played(playedFile(*voice));
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    const Wav wav = readWav(played.readAll());
    // The short message, not the long one (the voice varies a little).
    EXPECT_LT(std::abs(wav.samples.size() - expected.samples.size()), expected.samples.size() / 5);

    // Destroyed mid-synthesis: nothing is played later, nothing crashes.
    voice->Play(kMessage);
    voice.reset();
    // Events run during this wait, so a synthesis result that arrived after destruction would show
    // up here.
    QTest::qWait(300);
}

} // namespace
