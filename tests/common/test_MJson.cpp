/*
 * Tests of MJson's parser and serializer. parse turns bytes into a QVariant tree of maps, lists,
 * strings, bools, qlonglong, double or invalid for null, and on failure reports a byte offset and
 * a message; lineAt maps such an offset to a 1-based line; serialize writes compact JSON. The
 * helper parsed wraps parse and turns a failed parse into a test failure, so each case can work on
 * the returned value directly. The round-trip tests depend on serialize and parse agreeing on
 * number kinds, so that a double written as 3521.0 comes back as a double and not as an integer.
 */
#include "MFunctions.h"
#include "MJson.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

// Returns whatever parse left in value even after a failure, so the caller still gets a QVariant
// while the EXPECT reports both the input and the error text.
QVariant parsed(const QByteArray& json)
{
    QVariant value;
    QString error;
    EXPECT_TRUE(MJson::parse(json, value, &error)) << json.constData() << ": " << error.toStdString();
    return value;
}

} // namespace

TEST(MJson, NumbersKeepTheKindOfTheirLiteral)
{
    // The type is checked apart from the value, so a literal's kind (plain integer, fraction or
    // exponent) is tested on its own.
    struct Case { const char* json; QMetaType::Type type; QVariant expected; };
    // Rule traced by the rows: a literal with a point or an exponent becomes Double; a plain
    // integer becomes LongLong while it fits 64 signed bits. For example, 9223372036854775807 is
    // the maximum and stays LongLong, while 9223372036854775808 is one past it and falls back to
    // its digits as a QString.
    const Case cases[] = {
        {"0", QMetaType::LongLong, qlonglong(0)},
        {"-0", QMetaType::LongLong, qlonglong(0)},
        {"42", QMetaType::LongLong, qlonglong(42)},
        {"-17", QMetaType::LongLong, qlonglong(-17)},
        {"3521.0", QMetaType::Double, 3521.0},
        {"3521.25", QMetaType::Double, 3521.25},
        {"1e3", QMetaType::Double, 1000.0},
        {"1E3", QMetaType::Double, 1000.0},
        {"-2.5e-3", QMetaType::Double, -0.0025},
        {"0.0", QMetaType::Double, 0.0},
        // Widest integers still exact.
        {"9223372036854775807", QMetaType::LongLong, std::numeric_limits<qlonglong>::max()},
        {"-9223372036854775808", QMetaType::LongLong, std::numeric_limits<qlonglong>::min()},
        // Beyond qlonglong: the literal itself, never wrapped or rounded.
        {"9223372036854775808", QMetaType::QString, QString("9223372036854775808")},
        {"18446744073709551615", QMetaType::QString, QString("18446744073709551615")},
        {"123456789012345678901234567890", QMetaType::QString, QString("123456789012345678901234567890")},
        {"-9223372036854775809", QMetaType::QString, QString("-9223372036854775809")},
        // A double literal of the same size stays a double.
        {"1.5e300", QMetaType::Double, 1.5e300},
    };
    for (const Case& c : cases) {
        // Tags any failure inside the loop with the literal under test.
        SCOPED_TRACE(c.json);
        const QVariant value = parsed(c.json);
        EXPECT_EQ(value.userType(), c.type);
        EXPECT_EQ(value, c.expected);
    }
    // Inside documents too: the report column "3521.00" needs the double.
    const QVariantMap row = parsed(R"({"price":3521.0,"volume":3,"ratio":1e3})").toMap();
    EXPECT_EQ(row.value("price").userType(), QMetaType::Double);
    EXPECT_EQ(QString::number(row.value("price").toDouble(), 'f', 2), "3521.00");
    // volume has no point and no exponent, so it stays an integer even beside doubles in the same
    // object.
    EXPECT_EQ(row.value("volume").userType(), QMetaType::LongLong);
    EXPECT_EQ(row.value("ratio").userType(), QMetaType::Double);
}

TEST(MJson, ValuesAndStructure)
{
    // Whitespace around the document is allowed; the keys come out of order and include a null and
    // an empty object.
    const QVariant value = parsed(R"( {"a":[1,"x",true,false,null,{"b":[]}],"e":{},"n":null,"a2":"second"} )");
    ASSERT_EQ(value.userType(), QMetaType::QVariantMap);
    const QVariantMap map = value.toMap();
    // QVariantMap keeps its keys sorted, so keys() gives a, a2, e, n whatever order the document
    // used.
    EXPECT_EQ(map.keys(), (QStringList{"a", "a2", "e", "n"}));
    const QVariantList list = map.value("a").toList();
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list.at(1).userType(), QMetaType::QString);
    EXPECT_EQ(list.at(2).userType(), QMetaType::Bool);
    EXPECT_TRUE(list.at(2).toBool());
    EXPECT_FALSE(list.at(3).toBool());
    // The null inside the array becomes an invalid QVariant that keeps its place, so the list
    // still holds six entries.
    EXPECT_FALSE(list.at(4).isValid());
    EXPECT_EQ(list.at(5).toMap().value("b").userType(), QMetaType::QVariantList);
    EXPECT_TRUE(map.value("e").toMap().isEmpty());
    // null is an invalid value, but its key is there.
    EXPECT_TRUE(map.contains("n"));
    EXPECT_FALSE(map.value("n").isValid());

    // Scalars and empty containers at the top level.
    EXPECT_EQ(parsed("\"top\"").toString(), "top");
    // A top-level null parses successfully but yields an invalid QVariant, so here only the EXPECT
    // inside parsed shows that the parse succeeded.
    EXPECT_FALSE(parsed("null").isValid());
    EXPECT_EQ(parsed("[]").userType(), QMetaType::QVariantList);
    // The later of two equal keys wins.
    EXPECT_EQ(parsed(R"({"k":1,"k":2})").toMap().value("k"), qlonglong(2));
}

TEST(MJson, TextIsUnicode)
{
    struct Case { QByteArray json; QString expected; };
    const Case cases[] = {
        {"\"\xE4\xB8\xAD\xE6\x96\x87\"", QString::fromUtf8("中文")},
        {R"("\u4e2d\u6587")", QString::fromUtf8("中文")},
        {R"("\ud83d\ude00")", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {R"("a\"b\\c\/d\n\t")", QString("a\"b\\c/d\n\t")},
        {R"("nul\u0000inside")", QString::fromUtf8("nul\0inside", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.constData());
        EXPECT_EQ(parsed(c.json).toString(), c.expected);
    }

    // Text that arrived as GBK goes out and comes back intact.
    const QString fromServer = fromGbk(QByteArray("\xB7\xE7\xBF\xD8\xD4\xB1 01"));  // 风控员 01
    ASSERT_EQ(fromServer, QString::fromUtf8("风控员 01"));
    const QVariantMap map{{"user", fromServer}};
    // serialize writes UTF-8, so a string first decoded from GBK must survive a
    // serialize-and-parse round trip; comparing the whole maps checks the key and the value
    // together.
    EXPECT_EQ(parsed(MJson::serialize(map)).toMap(), map);
}

TEST(MJson, ErrorsNameTheirByteOffset)
{
    // offset is the byte where parsing stopped: [1,] fails at 3, the ] where a value was expected;
    // "   " fails at 3, the end after the whitespace; [01] fails at 2, the digit after a leading
    // zero; the HTML text fails at its first byte.
    struct Case { QByteArray json; qint64 offset; };
    const Case cases[] = {
        {"", 0},
        {"   ", 3},
        {"[1,]", 3},
        {"{\"a\":1", 6},
        {"{\"a\" 1}", 5},
        {"[1] x", 4},
        {"tru", 3},
        {"\"open", 5},
        {"[01]", 2},
        {"{\"a\":1,}", 7},
        {"<html>error</html>", 0},
        // Raw GBK bytes are not UTF-8.
        {"[\"\xB7\xE7\"]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.constData());
        // value starts out non-empty, so the test can check that a failed parse resets it to
        // invalid instead of keeping the old content.
        QVariant value = QString("previous");
        QString error;
        qint64 offset = -1;
        EXPECT_FALSE(MJson::parse(c.json, value, &error, &offset));
        EXPECT_FALSE(value.isValid());
        EXPECT_EQ(offset, c.offset);
        EXPECT_TRUE(error.startsWith(QString("at byte %1: ").arg(c.offset))) << error.toStdString();
        // The message must carry text after the offset prefix, not just the prefix.
        EXPECT_GT(error.size(), QString("at byte %1: ").arg(c.offset).size());
    }
}

TEST(MJson, LineOfAnOffset)
{
    // The ] on the third line stands where a value was expected, so the reported offset points at
    // it.
    const QByteArray json = "{\n  \"a\": 1,\n  \"b\": ]\n}";
    qint64 offset = -1;
    QVariant value;
    ASSERT_FALSE(MJson::parse(json, value, nullptr, &offset));
    EXPECT_EQ(json.at(static_cast<int>(offset)), ']');
    EXPECT_EQ(MJson::lineAt(json, offset), 3);

    struct Case { qint64 offset; int line; };
    const Case cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {json.size(), 4}, {json.size() + 10, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(MJson::lineAt(json, c.offset), c.line) << c.offset;
}

TEST(MJson, NestingDeeperThanTheLimitIsRefused)
{
    // Builds depth nested containers around inner. For objects, each level adds the five bytes
    // {"k":, so the n-th opening sits at byte 5*(n-1).
    const auto nested = [](int depth, char open, char close, const QByteArray& inner = "1") {
        QByteArray json;
        for (int i = 0; i < depth; ++i)
            json += open == '{' ? QByteArray("{\"k\":") : QByteArray(1, open);
        json += inner;
        json += QByteArray(depth, close);
        return json;
    };

    // Exactly kMaxDepth levels must still parse.
    EXPECT_TRUE(parsed(nested(MJson::kMaxDepth, '[', ']')).isValid());
    EXPECT_TRUE(parsed(nested(MJson::kMaxDepth, '{', '}')).isValid());

    struct Case { const char* what; QByteArray json; qint64 offset; };
    // Brackets inside strings do not count, before the limit nor after.
    const QByteArray quoted = "[\"[[[{{{\\\"[[\",";
    // Arrays fail at byte kMaxDepth, the first bracket past the limit, since each level is one
    // byte; objects fail at kMaxDepth*5 for the same reason. In the quoted case the prefix's own [
    // already uses one level, so the kMaxDepth-th bracket of the nested part, at quoted.size() +
    // kMaxDepth - 1, is the one refused. The 100,000 brackets are refused at the same byte as the
    // arrays, without reading further.
    const Case cases[] = {
        {"arrays one too deep", nested(MJson::kMaxDepth + 1, '[', ']'), MJson::kMaxDepth},
        {"objects one too deep", nested(MJson::kMaxDepth + 1, '{', '}'), MJson::kMaxDepth * 5},
        {"100,000 open brackets", QByteArray(100000, '['), MJson::kMaxDepth},
        {"strings before the limit", quoted + nested(MJson::kMaxDepth, '[', ']') + "]",
         quoted.size() + MJson::kMaxDepth - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariant value;
        QString error;
        qint64 offset = -1;
        EXPECT_FALSE(MJson::parse(c.json, value, &error, &offset));
        EXPECT_EQ(offset, c.offset);
        // The message must state the limit as 512.
        EXPECT_TRUE(error.contains("512")) << error.toStdString();
    }
    // A deep-looking string is just text.
    EXPECT_TRUE(parsed("[\"" + QByteArray(100000, '[') + "\"]").isValid());
}

TEST(MJson, SerializerIsCompact)
{
    struct Case { const char* what; QVariant value; QByteArray expected; };
    const Case cases[] = {
        {"history request", QVariantMap{{"end", "20210131"}, {"begin", "20210101"}},
         R"({"begin":"20210101","end":"20210131"})"},
        {"nested", QVariantMap{{"a", QVariantList{1, "x", true, QVariant()}}, {"b", QVariantMap()}},
         R"({"a":[1,"x",true,null],"b":{}})"},
        {"double keeps its point", 3521.0, "3521.0"},
        {"fraction", 0.5, "0.5"},
        {"integer", qlonglong(-9007199254740993LL), "-9007199254740993"},
        {"unsigned", qulonglong(18446744073709551615ULL), "18446744073709551615"},
        {"not a number", std::nan(""), "null"},
        {"infinity", std::numeric_limits<double>::infinity(), "null"},
        {"invalid", QVariant(), "null"},
        {"escapes", QString("q\"b\\n\n\x01"), R"("q\"b\\n\n\u0001")"},
        {"Chinese as UTF-8", QString::fromUtf8("风控"), "\"\xE9\xA3\x8E\xE6\x8E\xA7\""},
        {"string list", QStringList{"a", "b"}, R"(["a","b"])"},
        {"hash sorted", QVariantHash{{"z", 1}, {"a", 2}, {"m", 3}}, R"({"a":2,"m":3,"z":1})"},
        {"other types as text", QVariant(QByteArray("raw")), "\"raw\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MJson::serialize(c.value), c.expected);
    }
}

TEST(MJson, SerializedDocumentsParseBackUnchanged)
{
    const QVariantMap document{
        {"price", 3521.0}, {"count", qlonglong(7)}, {"name", QString::fromUtf8("螺纹钢 rb2105")},
        {"rows", QVariantList{QVariantMap{{"x", 1.25}}, QVariantList{}, QVariant(), false}}};
    // serialize then parse must give back the same map, and the type checks make sure 3521.0 is
    // not narrowed to an integer and 7 is not widened to a double on the way.
    const QVariant back = parsed(MJson::serialize(document));
    EXPECT_EQ(back.toMap(), document);
    EXPECT_EQ(back.toMap().value("price").userType(), QMetaType::Double);
    EXPECT_EQ(back.toMap().value("count").userType(), QMetaType::LongLong);
}
