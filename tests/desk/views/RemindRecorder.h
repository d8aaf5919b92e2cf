#pragma once

// Reminder outputs for the panel tests: a voice that writes what it would
// say into a list, and a silent sound.

#include "RemindSound.h"
#include "RemindSpeech.h"

#include <QString>
#include <QStringList>

#include <memory>

using Spoken = std::shared_ptr<QStringList>;

class SpeechRecorder final : public RemindSpeech
{
public:
    explicit SpeechRecorder(Spoken spoken) : m_spoken(std::move(spoken)) {}
    bool init() override { return true; }
    void speak(const QString& text) override { *m_spoken << text; }

private:
    Spoken m_spoken;
};

class SilentSound final : public RemindSound
{
public:
    void restart() override {}
    void silence() override {}
};
