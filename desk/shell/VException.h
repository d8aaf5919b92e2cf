/*
 * Exception that carries a numeric code, a line, a message, a detail and a source text. All fields
 * are read back through accessors.
 */
#pragma once

#include <QString>

#include <exception>

// An error with its code, place, message and detail.
class VException final : public std::exception
{
public:
    VException() = default;
    // A null source is stored as an empty string rather than read.
    VException(const char* source, int code, int line, QString message, QString detail)
        : m_nCode(code)
        , m_nLine(line)
        , m_sMessage(std::move(message))
        , m_sDetail(std::move(detail))
        , m_sSource(QString::fromUtf8(source ? source : ""))
    {
    }
    VException(const VException&) = default;
    VException& operator=(const VException&) = default;

    int code() const { return m_nCode; }
    int line() const { return m_nLine; }
    QString message() const { return m_sMessage; }
    QString detail() const { return m_sDetail; }
    QString source() const { return m_sSource; }
    // what() always gives the same fixed text. The actual error is read through code(), message()
    // and detail().
    const char* what() const noexcept override { return "VException"; }

private:
    int m_nCode = 0;
    int m_nLine = 0;
    QString m_sMessage;
    QString m_sDetail;
    QString m_sSource;
};
