/*
 * Converts between JSON text and Qt variants. MJson::parse feeds the bytes to nlohmann's SAX
 * parser with a VariantBuilder. The builder keeps a stack of open objects and arrays, attaches
 * each finished value to the innermost one, and keeps the outermost value as the result. When the
 * builder refuses a level for depth, parse rescans the text with tooDeepOffset to find where.
 * MJson::serialize goes the other way, mapping a QVariant recursively through toJson into an
 * ordered document and dumping it compactly; lineAt turns an error offset into a line number.
 */
#include "MJson.h"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Builds the QVariant straight from the parser's events: no intermediate
// document, and the nesting is checked before a level is opened.
class VariantBuilder final : public nlohmann::json_sax<Json>
{
public:
    bool null() override { return add(QVariant()); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(static_cast<qlonglong>(value)); }

    bool number_unsigned(number_unsigned_t value) override
    {
        // Unsigned values up to the qlonglong maximum become qlonglong; larger ones, such as
        // 18446744073709551615, come back as their decimal text.
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<qlonglong>::max()))
            return add(QString::fromStdString(std::to_string(value)));
        return add(static_cast<qlonglong>(value));
    }

    bool number_float(number_float_t value, const string_t& literal) override
    {
        // The parser falls back to a double for an integer too big for 64
        // bits; such a literal has none of '.', 'e', 'E'.
        if (literal.find_first_of(".eE") == std::string::npos)
            return add(QString::fromStdString(literal));
        return add(value);
    }

    bool string(string_t& value) override { return add(QString::fromStdString(value)); }
    // Returning false from any event stops the parse, so a binary value is refused outright.
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& value) override
    {
        // The key waits on the current level until the next add uses it; a repeated key overwrites
        // the earlier value, since QVariantMap::insert replaces.
        m_oLevels.back().key = QString::fromStdString(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& failure) override
    {
        // The position counts the characters read, the failing one included.
        m_nErrorOffset = position > 0 ? static_cast<qint64>(position) - 1 : 0;
        const std::string text = failure.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        const std::size_t tagEnd = text.find("] ");
        // A message without the tag is kept whole; for a failure at the fifth character read, the
        // offset above is 4.
        m_sErrorText = QString::fromStdString(tagEnd == std::string::npos ? text : text.substr(tagEnd + 2));
        return false;
    }

    bool tooDeep() const { return m_bTooDeep; }
    qint64 errorOffset() const { return m_nErrorOffset; }
    const QString& errorText() const { return m_sErrorText; }
    QVariant takeResult() { return std::move(m_oResult); }

private:
    // One open object or array; only the container chosen by isMap is filled, and key holds the
    // member name awaiting its value.
    struct Level
    {
        bool isMap = false;
        QVariantMap map;
        QVariantList list;
        QString key;
    };

    bool open(bool isMap)
    {
        // With 512 levels open the 513th is refused. Returning false ends the parse without a
        // parse_error call, which is why parse checks tooDeep.
        if (m_oLevels.size() >= static_cast<std::size_t>(MJson::kMaxDepth)) {
            m_bTooDeep = true;
            return false;
        }
        Level level;
        level.isMap = isMap;
        m_oLevels.push_back(std::move(level));
        return true;
    }

    bool close()
    {
        // The level is popped before add so its value lands in the parent, or becomes the result
        // when it was the outermost.
        Level level = std::move(m_oLevels.back());
        m_oLevels.pop_back();
        return add(level.isMap ? QVariant(level.map) : QVariant(level.list));
    }

    bool add(QVariant value)
    {
        // With no open level the value is the whole document, e.g. a bare 42 or the outermost
        // closed object.
        if (m_oLevels.empty()) {
            m_oResult = std::move(value);
        } else {
            Level& top = m_oLevels.back();
            if (top.isMap)
                top.map.insert(top.key, std::move(value));
            else
                top.list.append(std::move(value));
        }
        return true;
    }

    std::vector<Level> m_oLevels;
    QVariant m_oResult;
    // Set only by open when the depth limit is hit.
    bool m_bTooDeep = false;
    // 0-based byte offset of a syntax error; it stays 0 when the parse stopped for depth.
    qint64 m_nErrorOffset = 0;
    QString m_sErrorText;
};

// Where the first bracket opens a level beyond the limit. Run only after the
// parser refused that level, so the text before it was valid JSON and the
// string tracking below stays in step with the parser.
qint64 tooDeepOffset(const QByteArray& json)
{
    // Counts bracket depth outside strings; escapes are tracked so an escaped quote does not end a
    // string.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qint64 i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // For 513 '[' in a row, the one at index 512 is returned.
            if (++depth > MJson::kMaxDepth)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return json.size();
}

OrderedJson toJson(const QVariant& value)
{
    // The variant's stored type picks the case, not whatever it could convert to.
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::UnknownType:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::LongLong:
        // Signed integer types widen to 64 bits, and the unsigned cases below stay unsigned so
        // large values keep their magnitude.
        return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        return static_cast<std::uint64_t>(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no NaN or infinity, so those become null.
        if (!std::isfinite(number))
            return nullptr;
        return number;
    }
    case QMetaType::QVariantMap: {
        // ordered_json keeps insertion order and QVariantMap iterates sorted by key, so objects
        // come out with sorted keys.
        OrderedJson object = OrderedJson::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    case QMetaType::QVariantHash: {
        // A hash has no order of its own: written sorted, like a map.
        const QVariantHash hash = value.toHash();
        QVariantMap sorted;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return toJson(sorted);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        OrderedJson array = OrderedJson::array();
        // A QStringList turns into a list of string variants through toList.
        for (const QVariant& item : value.toList())
            array.push_back(toJson(item));
        return array;
    }
    default:
        // Any other type convertible to text, such as QByteArray, is written as its string; the
        // rest become null.
        if (value.canConvert<QString>())
            return value.toString().toStdString();
        return nullptr;
    }
}

} // namespace

bool MJson::parse(const QByteArray& json, QVariant& value, QString* error, qint64* errorOffset)
{
    // Cleared first so a failed parse leaves value invalid.
    value = QVariant();
    VariantBuilder builder;
    const char* begin = json.constData();
    // The parser reads exactly the bytes between the two pointers, so no terminator is needed.
    if (Json::sax_parse(begin, begin + json.size(), &builder)) {
        value = builder.takeResult();
        return true;
    }
    qint64 offset = builder.errorOffset();
    QString text = builder.errorText();
    if (builder.tooDeep()) {
        // The depth case carries no library message, so both offset and text are built here.
        offset = tooDeepOffset(json);
        text = QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth);
    }
    if (errorOffset != nullptr)
        *errorOffset = offset;
    if (error != nullptr)
        *error = QStringLiteral("at byte %1: %2").arg(offset).arg(text);
    return false;
}

int MJson::lineAt(const QByteArray& json, qint64 offset)
{
    const qint64 end = qBound<qint64>(0, offset, json.size());
    return 1 + static_cast<int>(json.left(static_cast<int>(end)).count('\n'));
}

QByteArray MJson::serialize(const QVariant& value)
{
    // Qt strings are valid UTF-16, except for lone surrogates: replaced, not thrown.
    const std::string text = toJson(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Copies the dumped bytes into a QByteArray that owns them.
    return QByteArray(text.data(), static_cast<int>(text.size()));
}
