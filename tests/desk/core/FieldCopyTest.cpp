/*
 * Checks copyToField, which writes text into a fixed char field as GBK. Identifiers are refused
 * whole and logged when they would not fit or would change, and shown text is cut on a character
 * boundary. In every case the field is terminated and cleared to its end. fieldText reads such a
 * field back and stops at its end when it holds no terminator. The log helpers read the current
 * log file from a byte offset, so a test counts only lines written after it started.
 */
#include "FieldCopy.h"

#include "KULogManager.h"
#include "KunoRiskRecords.h"
#include "MFunctions.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <unistd.h>

namespace {

QByteArray gbk(const char* utf8)
{
    return toGbk(QString::fromUtf8(utf8));
}

// Flushes first so buffered lines are in the file; an unreadable log yields an empty result, which
// fails the count checks.
QByteArray logSince(qint64 start)
{
    KULogManager::instance()->flush();
    QFile file(QString::fromStdString(KULogManager::instance()->currentPath()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(start);
    return file.readAll();
}

qint64 logSize()
{
    KULogManager::instance()->flush();
    return QFile(QString::fromStdString(KULogManager::instance()->currentPath())).size();
}

} // namespace

TEST(FieldCopy, BoundedTerminatedAndIdentifiersNeverCut)
{
    const struct {
        const char* name;
        int size;
        const char* text;  // UTF-8; copied as GBK
        FieldUse use;
        bool accepted;
        const char* held;  // what the field then holds, UTF-8
    } table[] = {
        {"exact fit", 13, "800123456789", FieldUse::Identifier, true, "800123456789"},
        {"one over", 13, "8001234567890", FieldUse::Identifier, false, ""},
        {"one over, shown only", 13, "8001234567890", FieldUse::Display, true, "800123456789"},
        {"empty", 13, "", FieldUse::Identifier, true, ""},
        {"Chinese id that fits", 7, "张三丰", FieldUse::Identifier, true, "张三丰"},
        {"Chinese id one byte over", 6, "张三丰", FieldUse::Identifier, false, ""},
        {"cut before a character that does not fit", 6, "张三丰", FieldUse::Display, true, "张三"},
        {"cut never halves a character", 5, "a张三", FieldUse::Display, true, "a张"},
        {"mixed text cut on its boundary", 6, "a张三丰", FieldUse::Display, true, "a张三"},
        {"a one-byte field holds nothing", 1, "x", FieldUse::Display, true, ""},
    };
    // Sizes count the terminator: 12 digits fit 13 and three GBK characters need 6 + 1 = 7. In 5
    // bytes 'a张' takes 3, and 三 would leave no room for the terminator.
    for (const auto& row : table) {
        // Larger than any row's size and filled with X, so a write past size shows as a changed
        // byte.
        char field[16];
        std::memset(field, 'X', sizeof field);
        const bool accepted = copyToField(field, static_cast<std::size_t>(row.size), QString::fromUtf8(row.text),
                                          row.use, row.name);
        EXPECT_EQ(accepted, row.accepted) << row.name;
        EXPECT_EQ(QByteArray(field), gbk(row.held)) << row.name;
        // Always terminated, the rest cleared, nothing written past the field.
        for (int i = static_cast<int>(std::strlen(field)); i < row.size; ++i)
            EXPECT_EQ(field[i], '\0') << row.name << " byte " << i;
        EXPECT_EQ(field[row.size], 'X') << row.name;
    }
}

TEST(FieldCopy, IdentifiersThatWouldChangeAreRefusedAndLogged)
{
    const qint64 start = logSize();
    // The pid makes the marker unique to this run, so lines left by other runs in the same log are
    // not counted.
    const QString marker = QStringLiteral("id%1").arg(getpid());
    char field[31];

    // A zero byte would end the id early; a character GBK cannot carry would
    // become another one.
    EXPECT_FALSE(copyToField(field, marker + QChar(0) + QStringLiteral("x"), FieldUse::Identifier, "InstrumentID"));
    EXPECT_EQ(field[0], '\0');
    EXPECT_FALSE(copyToField(field, marker + QString::fromUtf8("\xF0\x9F\x98\x80"), FieldUse::Identifier,
                             "InstrumentID"));
    EXPECT_EQ(field[0], '\0');
    // The marker plus 30 digits exceeds the 30 bytes a 31-byte field holds before its terminator.
    EXPECT_FALSE(copyToField(field, marker + QString(30, QLatin1Char('9')), FieldUse::Identifier, "InvestorID"));

    const QByteArray lines = logSince(start);
    // One logged line per refusal, three in all.
    EXPECT_EQ(lines.count(marker.toLatin1()), 3) << lines.constData();
    EXPECT_TRUE(lines.contains("[ERROR]"));

    // Shown text is cut at the zero byte instead.
    EXPECT_TRUE(copyToField(field, QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), FieldUse::Display,
                            "StatusMsg"));
    EXPECT_STREQ(field, "ab");
}

// The market login block may be cut; its texts arrive as GBK bytes.
TEST(FieldCopy, GbkBytesFromRecords)
{
    char password[41];
    const std::string longPassword(50, 'p');
    // Bytes already GBK; shown text over 40 bytes is cut to the field's 40 plus terminator.
    EXPECT_TRUE(copyToField(password, longPassword, FieldUse::Display, "Password"));
    EXPECT_EQ(std::string(password), std::string(40, 'p'));

    char broker[11];
    EXPECT_FALSE(copyToField(broker, std::string("99999999999"), FieldUse::Identifier, "BrokerID"));
    EXPECT_TRUE(copyToField(broker, std::string("9999"), FieldUse::Identifier, "BrokerID"));
    EXPECT_STREQ(broker, "9999");

    // Four-byte GB18030 characters are kept whole or dropped whole too.
    char name[6];
    const std::string fourByte = "ab\x81\x30\x81\x30";
    // 'ab' plus one four-byte character needs 6 bytes and a terminator, one more than the field
    // holds.
    EXPECT_TRUE(copyToField(name, fourByte, FieldUse::Display, "InstrumentName"));
    EXPECT_STREQ(name, "ab");
}

TEST(FieldCopy, FieldTextStopsAtTheFieldEnd)
{
    kuno::risk::CThostFtdcTradeField trade{};
    std::memcpy(trade.InvestorID, "8001234567890", 13);  // no terminator
    // The Z in Reserved must not appear in what fieldText returns for InvestorID.
    trade.Reserved[0] = 'Z';
    EXPECT_EQ(fieldText(trade.InvestorID), "8001234567890");

    char name[9] = {};
    const QByteArray chinese = gbk("螺纹钢");
    // 6 GBK bytes in a zeroed 9-byte field decode back to three characters.
    std::memcpy(name, chinese.constData(), static_cast<std::size_t>(chinese.size()));
    EXPECT_EQ(fieldText(name), QString::fromUtf8("螺纹钢"));
    EXPECT_EQ(fieldText(name).size(), 3);
}
