/*
 * Converts QString text or raw GBK bytes into fixed-size char fields through CopyToField. A
 * refused copy is logged with the field's name, a reason and its byte limit, and returns false.
 * Field and string text is read back through a decoder that skips the GBK codec for pure ASCII.
 */
#include "FieldCopy.h"

#include "MFunctions.h"
#include "MLogMgr.h"

namespace {

bool refuse(const char* name, const QByteArray& gbk, std::size_t size, const char* why)
{
    // The stated limit is size minus one for the terminator, and 0 when size is 0.
    MLOG_ERROR(QStringLiteral("字段%1%2，已拒绝：%3（%4字节，最多%5字节）")
                   .arg(QString::fromUtf8(name), QString::fromUtf8(why), fromGbk(gbk))
                   .arg(gbk.size())
                   .arg(size ? size - 1 : 0));
    return false;
}

bool copyBytes(char* field, std::size_t size, const QByteArray& gbk, FieldUse use, const char* name)
{
    const auto fit = kuno::risk::CopyToField(field, size, gbk.constData(), static_cast<std::size_t>(gbk.size()), use);
    if (fit == kuno::risk::FieldFit::Refused)
        return refuse(name, gbk, size, gbk.contains('\0') ? "含有零字节" : "过长");
    return true;
}

// GBK text read as it is: plain ASCII (ids, numbers) skips the codec, which
// answers come through in bursts.
QString textOf(const char* gbk, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        // Any byte of 0x80 or above sends the whole text through GBK. For example, "IF2406" has
        // none and is read as Latin-1, which matches ASCII.
        if (static_cast<unsigned char>(gbk[i]) >= 0x80)
            return fromGbk(QByteArray(gbk, static_cast<int>(length)));
    }
    return QString::fromLatin1(gbk, static_cast<int>(length));
}

} // namespace

bool copyToField(char* field, std::size_t size, const QString& text, FieldUse use, const char* name)
{
    const QByteArray gbk = toGbk(text);
    // For identifiers, text that does not survive a round trip through GBK clears the field and is
    // refused. Other uses copy the lossy bytes.
    if (use == FieldUse::Identifier && fromGbk(gbk) != text) {
        std::fill(field, field + size, '\0');
        return refuse(name, gbk, size, "含有无法以GBK表示的字符");
    }
    return copyBytes(field, size, gbk, use, name);
}

bool copyToField(char* field, std::size_t size, const std::string& gbk, FieldUse use, const char* name)
{
    return copyBytes(field, size, QByteArray::fromStdString(gbk), use, name);
}

QString fieldText(const char* field, std::size_t size)
{
    // The length is bounded by size, so an unterminated field is read no further than its end.
    return textOf(field, kuno::risk::FieldLength(field, size));
}

QString gbkText(const std::string& gbk)
{
    return textOf(gbk.data(), gbk.size());
}

std::string gbkBytes(const QString& text)
{
    return toGbk(text).toStdString();
}
