#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace Phonon {
class MediaObject;
}
class QTemporaryFile;

// The reminder's text-to-speech voice: the Mandarin voice of espeak-ng, whose
// speech is played through the desktop's media framework like the alert
// sound. Used from the GUI thread; the synthesis runs on a thread of its own.
class CustomSapi final
{
public:
    CustomSapi();
    ~CustomSapi();
    CustomSapi(const CustomSapi&) = delete;
    CustomSapi& operator=(const CustomSapi&) = delete;

    // Starts the speech engine and selects the Mandarin voice. False (and
    // logged) when either fails; Play then says nothing.
    bool Init();
    // Speaks the text, cutting off what this voice was still saying; returns
    // at once. When several come quickly, only the latest is spoken.
    void Play(const QString& text);

    // The speech of the text as a WAV file image (16-bit mono PCM); empty
    // when the engine is not set up or there is nothing to say.
    QByteArray Render(const QString& text) const;
    // The player of the speech; null until the first is ready.
    Phonon::MediaObject* Player() const { return m_pPlayer; }

private:
    struct Worker;
    void playWav(const QByteArray& wav);
    // Plays the finished synthesis if it is still wanted (GUI thread).
    void takeFinished();

    std::atomic<bool> m_bReady{false};
    Phonon::MediaObject* m_pPlayer = nullptr;
    std::unique_ptr<QTemporaryFile> m_pFile;
    // The last Play's number (GUI thread): older syntheses are not played.
    int m_nLatest = 0;
    // The synthesis thread, and what tells the GUI thread it finished.
    std::unique_ptr<Worker> m_pWorker;
};
