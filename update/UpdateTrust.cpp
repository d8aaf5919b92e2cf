/*
 * Applies the rules in a fixed order, so the first rule broken decides the verdict.
 */
#include "UpdateTrust.h"

#include <QRegularExpression>
#include <QUrl>

UpdateTrust::Verdict UpdateTrust::check(bool replySecure, const QString& link, const QString& sha256)
{
    if (!replySecure)
        return ReplyNotSecure;
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return LinkInvalid;
    if (!sha256.isEmpty() && !isSha256(sha256))
        return ChecksumInvalid;
    if (scheme == "http" && sha256.isEmpty())
        return PlainLinkWithoutChecksum;
    return Trusted;
}

QString UpdateTrust::refusal(Verdict verdict)
{
    switch (verdict) {
    case Trusted:
        break;
    case ReplyNotSecure:
        return QStringLiteral("更新地址未加密,已取消自动更新");
    case LinkInvalid:
        return QStringLiteral("下载地址无效,已取消更新");
    case ChecksumInvalid:
        return QStringLiteral("更新校验值无效,已取消更新");
    case PlainLinkWithoutChecksum:
        return QStringLiteral("下载地址未加密且无校验值,已取消更新");
    }
    return QString();
}

bool UpdateTrust::isSha256(const QString& text)
{
    // The pattern is anchored, so it matches exactly 64 hex digits in either case; the expression
    // is compiled once.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{64}")));
    return hex.match(text).hasMatch();
}
