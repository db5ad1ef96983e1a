/*
 * Turns the one-time code field of an export into a checked Base32 secret, a reason for refusing
 * it, or nothing when the field is blank. fromField() lets OtpauthUri take addresses apart and
 * then checks the characters, while base32() encodes keys that come as raw bytes.
 */
#include "core/peers/one_time_secret.h"

#include "utils/otpauth_uri.h"

namespace {
// Expects upper case. Spaces, "=" and "-" may appear, but at least one real Base32 character is
// needed, so "--" fails.
bool isBase32(const QString& secret) {
    bool any = false;
    for (const QChar c : secret) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'2' && u <= u'7'))
            any = true;
        else if (u != u' ' && u != u'=' && u != u'-')
            return false;
    }
    return any;
}

OneTimeSecret::Reading unsupported(const QString& why) {
    return {OneTimeSecret::Reading::Kind::Unsupported, why};
}
} // namespace

OneTimeSecret::Reading OneTimeSecret::fromField(const QString& field) {
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty())
        return {};
    const OtpauthUri::Extraction extraction = OtpauthUri::extract(trimmed);
    if (extraction.kind == OtpauthUri::Extraction::Kind::Refused)
        return unsupported(extraction.text);
    const QString secret = extraction.text.trimmed().toUpper();
    if (!isBase32(secret)) {
        if (extraction.kind == OtpauthUri::Extraction::Kind::Unchanged &&
            trimmed.contains(QLatin1String("://")))
            return unsupported(QStringLiteral("不支持的验证码地址: ") +
                               trimmed.section(QLatin1String("://"), 0, 0));
        return unsupported(QStringLiteral("验证码密钥不是 Base32 格式"));
    }
    return {Reading::Kind::Secret, secret};
}

QString OneTimeSecret::base32(const QByteArray& key) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : key) {
        // At most 4 bits are left over from before, so 12 are in use; older bits shifted out of
        // the top no longer matter.
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // Fills the last group with zero bits and adds no "=" padding. The byte 0xFF gives 11111 and
    // 111, then 11100, so "74".
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}
