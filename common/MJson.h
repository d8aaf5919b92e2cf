#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The one JSON reader and writer for what the servers send and expect. A
// number keeps the kind its literal has: with '.', 'e' or 'E' it is a double
// (3521.0 stays a double, so reports can print "3521.00"), otherwise a
// qlonglong. Objects become QVariantMap, arrays QVariantList, strings QString,
// null an invalid QVariant.
class MJson final
{
public:
    // Deeper documents are refused, so no reader or destructor runs deep.
    static constexpr int kMaxDepth = 512;

    // Parses UTF-8 text. On failure returns false, leaves value invalid and
    // gives a message naming the byte offset (0-based) where parsing stopped.
    // An integer literal beyond qlonglong comes back as the literal's text:
    // neither a wrapped number nor a rounded double.
    static bool parse(const QByteArray& json, QVariant& value, QString* error = nullptr,
                      qint64* errorOffset = nullptr);

    // The 1-based line of a byte offset in the text.
    static int lineAt(const QByteArray& json, qint64 offset);

    // Compact UTF-8 JSON: maps with their keys in QVariantMap's (sorted)
    // order, lists, strings, booleans, integers, doubles (NaN and infinities
    // as null); an invalid QVariant is null, anything else its text.
    static QByteArray serialize(const QVariant& value);
};
