#pragma once
// Text of the desktop into and out of the records: the fixed character fields
// of the raw records and the 8-bit strings of the others, as GBK bytes.

#include "FieldText.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

using kuno::risk::FieldUse;

// Copies text into a field, always ended by a zero byte. An identifier that
// does not fit, holds a zero byte or has a character GBK cannot carry is
// refused: the field stays empty, an error is logged and false returned.
// Display text is cut on a character boundary. `name` names the field in the
// log.
bool copyToField(char* field, std::size_t size, const QString& text, FieldUse use, const char* name);
// The same for text that already is GBK bytes (the records' std::string).
bool copyToField(char* field, std::size_t size, const std::string& gbk, FieldUse use, const char* name);

template <std::size_t N>
bool copyToField(char (&field)[N], const QString& text, FieldUse use, const char* name)
{
    return copyToField(field, N, text, use, name);
}

template <std::size_t N>
bool copyToField(char (&field)[N], const std::string& gbk, FieldUse use, const char* name)
{
    return copyToField(field, N, gbk, use, name);
}

// The text a field holds, read up to its first zero byte and never past its
// end.
QString fieldText(const char* field, std::size_t size);

template <std::size_t N>
QString fieldText(const char (&field)[N])
{
    return fieldText(field, N);
}

// The text of a record's 8-bit string, and the 8-bit string of a text.
QString gbkText(const std::string& gbk);
std::string gbkBytes(const QString& text);
