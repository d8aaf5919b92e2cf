#pragma once

#include <QString>

// The reminder's text-to-speech voice. There is no voice engine here and the
// reminder never speaks, so setting up and speaking do nothing.
class CustomSapi final
{
public:
    CustomSapi() = default;
    ~CustomSapi() = default;
    CustomSapi(const CustomSapi&) = delete;
    CustomSapi& operator=(const CustomSapi&) = delete;

    // Selects the voice; always succeeds.
    bool Init();
    // Returns at once; the text is not spoken.
    void Play(const QString& text);
};
