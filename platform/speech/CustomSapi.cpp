/*
 * Speaks text with espeak-ng. Play stores the newest text and its number in the worker and wakes
 * the worker thread. That thread renders through Render with the worker lock released, stores the
 * WAV under the lock and posts an event to FinishedSignal. On the GUI thread, takeFinished plays
 * the result only if its number still equals m_nLatest. The engine is process-wide and guarded by
 * g_oEngineMutex, and Init must succeed before Render or Play produce anything.
 */
#include "CustomSapi.h"

#include "MLogMgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QtEndian>

#include <phonon/MediaObject>
#include <phonon/MediaSource>

#include <espeak-ng/speak_lib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// espeak-ng is one engine per process: it is started once and shared by
// every voice, one synthesis at a time.
std::mutex g_oEngineMutex;
// Stays zero until espeak_Initialize succeeds; it is read and set only under g_oEngineMutex.
int g_nSampleRate = 0;

// Appends each chunk of 16-bit samples to the QByteArray that Render passes as user data. For
// example, 512 samples add 1024 bytes. Returning 0 lets the synthesis continue.
int collectSamples(short* samples, int count, espeak_EVENT* events)
{
    if (samples && count > 0 && events && events->user_data)
        static_cast<QByteArray*>(events->user_data)
            ->append(reinterpret_cast<const char*>(samples), count * static_cast<int>(sizeof(short)));
    return 0;
}

// Starts the engine once; the sample rate, or 0 when it cannot start.
int startEngine()
{
    // A failed start leaves the rate at 0, so a later Init tries again.
    if (g_nSampleRate > 0)
        return g_nSampleRate;
    // With synchronous output, espeak_Synth returns only after every sample has gone through the
    // callback.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        return 0;
    espeak_SetSynthCallback(collectSamples);
    g_nSampleRate = rate;
    return rate;
}

bool selectMandarin()
{
    // Voice names are tried first, then any voice listing the cmn language.
    for (const char* name : {"cmn", "zh"})
        if (espeak_SetVoiceByName(name) == EE_OK)
            return true;
    espeak_VOICE wanted{};
    wanted.languages = "cmn";
    return espeak_SetVoiceByProperties(&wanted) == EE_OK;
}

void putLe16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void putLe32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

QByteArray wavImage(const QByteArray& pcm, int rate)
{
    QByteArray wav;
    wav.reserve(44 + pcm.size());
    wav.append("RIFF", 4);
    // The RIFF size counts everything after this field: the 36 remaining header bytes plus the
    // data. For example, 8000 PCM bytes give 8036.
    putLe32(wav, 36 + pcm.size());
    wav.append("WAVEfmt ", 8);
    putLe32(wav, 16);
    putLe16(wav, 1); // PCM
    putLe16(wav, 1); // mono
    putLe32(wav, rate);
    // Byte rate and block align follow from one channel of 2-byte samples; at 22050 Hz the byte
    // rate is 44100.
    putLe32(wav, rate * 2);
    putLe16(wav, 2);
    putLe16(wav, 16);
    wav.append("data", 4);
    putLe32(wav, pcm.size());
    wav.append(pcm);
    return wav;
}

} // namespace

namespace {

// Told on the GUI thread that a synthesis finished. The news comes as a
// plain posted event whose content is never read: the speech itself is handed
// over under the worker's lock.
class FinishedSignal final : public QObject
{
public:
    explicit FinishedSignal(std::function<void()> onEvent) : m_oOnEvent(std::move(onEvent)) {}
    bool event(QEvent* event) override
    {
        // The event type is not checked; the callback reads the hand-off itself, and an extra call
        // finds nothing finished.
        m_oOnEvent();
        return QObject::event(event);
    }

private:
    std::function<void()> m_oOnEvent;
};

} // namespace

// The synthesis thread: takes the latest text given, one at a time.
struct CustomSapi::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    QString text;
    int number = 0;
    // A second Play before the thread takes the text overwrites both text and number.
    bool pending = false;
    bool stop = false;
    // The last synthesis done, for the GUI thread.
    bool finished = false;
    int finishedNumber = 0;
    QByteArray finishedWav;
    std::unique_ptr<QObject> signal;
    std::thread thread;
};

CustomSapi::CustomSapi() : m_pWorker(std::make_unique<Worker>())
{
    Worker& worker = *m_pWorker;
    // The signal object is created on the constructing thread, so its posted events are handled by
    // that thread's event loop.
    worker.signal = std::make_unique<FinishedSignal>([this] { takeFinished(); });
    QObject* signal = worker.signal.get();
    worker.thread = std::thread([this, &worker, signal] {
        std::unique_lock<std::mutex> lock(worker.mutex);
        for (;;) {
            worker.wake.wait(lock, [&] { return worker.pending || worker.stop; });
            if (worker.stop)
                return;
            const QString text = worker.text;
            const int number = worker.number;
            worker.pending = false;
            lock.unlock();
            // With the lock released during rendering, Play can queue newer text, which the next
            // loop iteration picks up.
            QByteArray wav = Render(text);
            lock.lock();
            // A result not yet taken is overwritten, so only the newest finished one survives.
            worker.finished = true;
            worker.finishedNumber = number;
            worker.finishedWav = std::move(wav);
            QCoreApplication::postEvent(signal, new QEvent(QEvent::User));
        }
    });
}

CustomSapi::~CustomSapi()
{
    // No synthesis outlives the voice; one that finished is not played.
    {
        // stop is checked before pending, so a text still queued is dropped.
        std::lock_guard<std::mutex> lock(m_pWorker->mutex);
        m_pWorker->stop = true;
    }
    m_pWorker->wake.notify_one();
    m_pWorker->thread.join();
    // Reset only after the join, when nothing can post to it; deleting it also discards a queued
    // event, so takeFinished never runs later.
    m_pWorker->signal.reset();
    if (m_pPlayer) {
        m_pPlayer->stop();
        m_pPlayer->clear();
        delete m_pPlayer;
    }
}

bool CustomSapi::Init()
{
    // Holding the engine lock keeps startup and voice choice from overlapping another voice's
    // Render.
    std::lock_guard<std::mutex> lock(g_oEngineMutex);
    if (startEngine() <= 0) {
        MLOG_ERROR(QStringLiteral("TTS初始化错误"));
        return false;
    }
    if (!selectMandarin()) {
        MLOG_ERROR(QStringLiteral("TTS SetVoice错误"));
        return false;
    }
    m_bReady = true;
    return true;
}

QByteArray CustomSapi::Render(const QString& text) const
{
    if (!m_bReady || text.trimmed().isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    QByteArray pcm;
    int rate = 0;
    {
        std::lock_guard<std::mutex> lock(g_oEngineMutex);
        // Another voice may have chosen since.
        if (!selectMandarin())
            return {};
        // The length includes the terminating zero. Because output is synchronous, pcm has been
        // filled through collectSamples by the time this returns.
        const espeak_ERROR result = espeak_Synth(utf8.constData(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                                 espeakCHARS_UTF8, nullptr, &pcm);
        if (result != EE_OK) {
            MLOG_ERROR(QStringLiteral("TTS合成错误: %1").arg(static_cast<int>(result)));
            return {};
        }
        rate = g_nSampleRate;
    }
    // Without samples no WAV is built, and playWav then skips the empty image.
    return pcm.isEmpty() ? QByteArray() : wavImage(pcm, rate);
}

void CustomSapi::Play(const QString& text)
{
    if (!m_bReady || text.trimmed().isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_pWorker->mutex);
        m_pWorker->text = text;
        // Each Play raises m_nLatest, which makes a synthesis still running stale.
        m_pWorker->number = ++m_nLatest;
        m_pWorker->pending = true;
    }
    m_pWorker->wake.notify_one();
}

void CustomSapi::takeFinished()
{
    QByteArray wav;
    {
        std::lock_guard<std::mutex> lock(m_pWorker->mutex);
        // A stale result stays in the worker until the next finished one overwrites it; it is
        // never played.
        if (!m_pWorker->finished || m_pWorker->finishedNumber != m_nLatest)
            return;
        m_pWorker->finished = false;
        wav.swap(m_pWorker->finishedWav);
    }
    playWav(wav);
}

void CustomSapi::playWav(const QByteArray& wav)
{
    if (wav.isEmpty())
        return;
    // The media framework plays files: the speech goes to a private
    // temporary one, replaced by the next.
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("tollen-speech-XXXXXX.wav")));
    if (!file->open() || file->write(wav) != wav.size() || !file->flush()) {
        MLOG_ERROR(QStringLiteral("TTS写入语音文件错误"));
        return;
    }
    if (!m_pPlayer)
        m_pPlayer = Phonon::createPlayer(Phonon::NotificationCategory);
    // Stopping first cuts off the current speech before the source changes.
    m_pPlayer->stop();
    m_pPlayer->setCurrentSource(Phonon::MediaSource(QUrl::fromLocalFile(file->fileName())));
    // Replacing m_pFile deletes the previous temporary file only after the player has moved to the
    // new source.
    m_pFile = std::move(file);
    m_pPlayer->play();
}
