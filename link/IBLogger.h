#pragma once

#include <boost/shared_ptr.hpp>

// The library's own log, apart from the desktop program's. Operations take a
// printf format and its values; records below the level are never made.
class IBLogger
{
public:
    virtual bool Init() = 0;
    virtual void Info(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void Debug(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void Warning(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void Error(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void Fatal(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void SetLevel(int level) = 0;
    // Whether a record of this severity (1 info ... 5 fatal, as the operations
    // above in order) would be written; lets callers skip building costly text.
    virtual bool IsOn(int severity) const = 0;

protected:
    ~IBLogger() = default;
};

// Severities of the level operations, in the order of the operations.
enum BLogSeverity { BLogInfo = 1, BLogDebug, BLogWarning, BLogError, BLogFatal };

extern boost::shared_ptr<IBLogger> g_PIBLogger;
