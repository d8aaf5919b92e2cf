#pragma once

class QString;

// The reminder's voice.
class RemindSpeech
{
public:
    virtual ~RemindSpeech() = default;
    // The result says whether a voice was chosen; the reminder works either way.
    virtual bool init() = 0;
    virtual void speak(const QString& text) = 0;
};
