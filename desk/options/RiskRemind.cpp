/*
 * Risk alert popup. It combines a round, masked window showing an animation, an alert sound and a
 * spoken text, chosen by policy 0 to 5: 0 ball and speech, 1 ball and sound, 2 ball only, 3
 * speech, 4 sound, 5 none. remind() fires the outputs the policy selects. Any hide, whether from a
 * click elsewhere or a double click, silences the sound. Sound and speech sit behind interfaces,
 * so other implementations can replace the Phonon player and the SAPI voice.
 */
#include "RiskRemind.h"

#include "CustomSapi.h"
#include "MLogMgr.h"

#include <QBitmap>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include <phonon/MediaObject>
#include <phonon/MediaSource>

namespace {

// The sound file on the desktop's media framework.
class PhononSound final : public RemindSound
{
public:
    // The relative sound path is resolved against the working directory at the time of
    // construction.
    explicit PhononSound(QObject* parent)
        : m_pPlayer(Phonon::createPlayer(
              Phonon::MusicCategory,
              Phonon::MediaSource(QUrl::fromLocalFile(QDir::current().absoluteFilePath(RiskRemind::kSoundFile)))))
    {
        // Parented to the widget. The QPointer becomes null if the parent has already deleted the
        // player, and the destructor then does nothing.
        m_pPlayer->setParent(parent);
    }
    ~PhononSound() override
    {
        if (m_pPlayer.isNull())
            return;
        m_pPlayer->stop();
        m_pPlayer->clear();
        delete m_pPlayer.data();
    }
    void restart() override
    {
        m_pPlayer->seek(0);
        m_pPlayer->play();
    }
    void silence() override
    {
        m_pPlayer->seek(0);
        m_pPlayer->stop();
    }

private:
    QPointer<Phonon::MediaObject> m_pPlayer;
};

class SapiSpeech final : public RemindSpeech
{
public:
    bool init() override { return m_oSapi.Init(); }
    void speak(const QString& text) override { m_oSapi.Play(text); }

private:
    CustomSapi m_oSapi;
};

// The policy-to-output mapping that remind() relies on.
bool showsBall(int policy) { return policy == 0 || policy == 1 || policy == 2; }
bool speaks(int policy) { return policy == 0 || policy == 3; }
bool sounds(int policy) { return policy == 1 || policy == 4; }

} // namespace

RiskRemind::RiskRemind(QWidget* parent)
    : RiskRemind(nullptr, nullptr, parent)
{
}

RiskRemind::RiskRemind(std::unique_ptr<RemindSound> sound, std::unique_ptr<RemindSpeech> speech, QWidget* parent)
    : QWidget(parent)
    , m_pSpeech(speech ? std::move(speech) : std::make_unique<SapiSpeech>())
{
    setWindowFlags(Qt::Popup);
    m_pLabel = new QLabel(this);
    m_pMovie = new QMovie(this);
    m_pMovie->setScaledSize(QSize(200, 200));
    m_pLabel->setMovie(m_pMovie);

    // The window takes the size and outline of the mask image.
    const QPixmap shape(QString::fromLatin1(kMaskFile));
    resize(shape.size());
    setMask(shape.mask());
    m_pLabel->resize(shape.size());
    setWindowOpacity(10.0);

    m_pPlayer = sound ? std::move(sound) : std::make_unique<PhononSound>(this);
    // The result is ignored; without a voice, the other outputs still work.
    m_pSpeech->init();
}

RiskRemind::~RiskRemind()
{
    if (m_pPlayer) {
        MLOG_INFO(QStringLiteral("policy退出提醒"));
        m_pPlayer.reset();
    }
}

void RiskRemind::setPolicy(int policy)
{
    m_nPolicy = policy;
}

int RiskRemind::policy() const
{
    return m_nPolicy;
}

void RiskRemind::remind(const QString& text)
{
    const int policy = m_nPolicy;
    if (showsBall(policy)) {
        // Always from the first frame.
        m_pMovie->setFileName(QString::fromLatin1(kMovieFile));
        // Stopping before starting makes the animation begin again from its first frame.
        m_pMovie->stop();
        m_pMovie->start();
    }
    if (speaks(policy))
        m_pSpeech->speak(text);
    if (sounds(policy))
        m_pPlayer->restart();
    // The ball is shown only after speech and sound have been started.
    if (showsBall(policy))
        show();
}

void RiskRemind::hideEvent(QHideEvent* event)
{
    // A popup hides when the user clicks elsewhere: that dismisses the sound too.
    if (m_pPlayer)
        m_pPlayer->silence();
    QWidget::hideEvent(event);
}

void RiskRemind::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_pPlayer)
        m_pPlayer->silence();
    hide();
    QWidget::mouseDoubleClickEvent(event);
}
