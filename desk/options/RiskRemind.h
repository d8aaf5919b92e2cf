#pragma once

#include "RemindSound.h"
#include "RemindSpeech.h"

#include <QWidget>

#include <memory>

class QLabel;
class QMovie;

// The risk alert: a round animated window (the "ball") in front of the others,
// the alert sound and the voice, each fired or not by the reminder policy
// 0 to 5. Lives on the GUI thread.
class RiskRemind final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kMovieFile = "../data/remind/msg1.gif";
    static constexpr const char* kMaskFile = "../data/remind/remind.png";
    static constexpr const char* kSoundFile = "../data/remind/remind.mp3";

    explicit RiskRemind(QWidget* parent = nullptr);
    // With other outputs in place of the sound file player and the voice
    // (either may be null for the real one).
    RiskRemind(std::unique_ptr<RemindSound> sound, std::unique_ptr<RemindSpeech> speech, QWidget* parent = nullptr);
    ~RiskRemind() override;

    void setPolicy(int policy);
    int policy() const;
    void remind(const QString& text);

protected:
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* m_pLabel = nullptr;
    QMovie* m_pMovie = nullptr;
    std::unique_ptr<RemindSound> m_pPlayer;
    std::unique_ptr<RemindSpeech> m_pSpeech;
    // Alerts are off until the policy of the settings is given.
    int m_nPolicy = 5;
};
