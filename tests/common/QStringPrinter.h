#pragma once

#include <QString>

#include <ostream>

// Texts in test failures, readable.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
