#pragma once

#include <QString>

// Whether a downloaded installer may be started. Whoever can change a plain
// http update reply can change its link and any checksum in it alike, so the
// trust comes from the reply having come over https (with Qt's certificate
// checks); then the installer itself must come over https or match the
// reply's SHA-256. A SHA-256 that is given must match over https too.
class UpdateTrust final
{
public:
    enum Verdict {
        Trusted,
        ReplyNotSecure,
        LinkInvalid,            // not an http or https address
        ChecksumInvalid,        // given, but not 64 hex digits
        PlainLinkWithoutChecksum,
    };

    // The updater's argument that tells it the reply came over https.
    static constexpr const char* kSecureReplyFlag = "verified";

    static Verdict check(bool replySecure, const QString& link, const QString& sha256);
    // The log line and box text of a refusal; empty for Trusted.
    static QString refusal(Verdict verdict);
    static bool isSha256(const QString& text);
};
