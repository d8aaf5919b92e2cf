#pragma once

// The reminder's alert sound.
class RemindSound
{
public:
    virtual ~RemindSound() = default;
    // From the start.
    virtual void restart() = 0;
    // Back to the start, silent.
    virtual void silence() = 0;
};
