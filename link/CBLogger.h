/*
 * Declares the Boost.Log implementation of IBLogger. Its five level operations are printf-style,
 * so the compiler checks each format string against its arguments (position 2, as position 1 is
 * this).
 */
#pragma once

#include "IBLogger.h"

#include <atomic>
#include <cstdarg>

class CBLogger final : public IBLogger
{
public:
    ~CBLogger();

    bool Init() override;
    void Info(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Debug(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Warning(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Fatal(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void SetLevel(int level) override;
    // True when severity - 1 is at least the level set.
    bool IsOn(int severity) const override;

private:
    void Write(int severity, const char* format, va_list args);

    // Read by every writing thread without a lock; written by SetLevel.
    std::atomic<int> m_Level{3};
};
