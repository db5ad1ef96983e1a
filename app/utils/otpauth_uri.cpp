/*
 * Sorts scanned text into three outcomes: not an otpauth address, a usable secret, or a refusal
 * with its message. The address is taken apart by hand as views into the trimmed text: fragment
 * off first, then type, then parameters. Each name and value is percent-decoded only after the
 * splitting, so an encoded "&" or "=" stays inside its value.
 */
#include "utils/otpauth_uri.h"

#include <QUrl>

namespace {
const QString kMigrationRefused = QStringLiteral("不支持批量迁移二维码，请在验证器中逐个导出账号的二维码");
const QString kCounterRefused = QStringLiteral("仅支持基于时间的 TOTP 二维码");
const QString kNoSecret = QStringLiteral("二维码中没有 TOTP 密钥");
const QString kParametersRefused = QStringLiteral("不支持的 TOTP 参数，仅支持 SHA1、6 位、30 秒");

OtpauthUri::Extraction refused(const QString& message) {
    return {OtpauthUri::Extraction::Kind::Refused, message};
}

QString decoded(QStringView part) {
    return QUrl::fromPercentEncoding(part.toUtf8());
}
} // namespace

OtpauthUri::Extraction OtpauthUri::extract(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("otpauth-migration:"), Qt::CaseInsensitive))
        return refused(kMigrationRefused);
    const QLatin1StringView scheme("otpauth://");
    if (!trimmed.startsWith(scheme, Qt::CaseInsensitive))
        return {Extraction::Kind::Unchanged, text};

    // otpauth://TYPE/LABEL?PARAMETERS#FRAGMENT
    QStringView rest = QStringView(trimmed).mid(scheme.size());
    // Cut before looking for "?", so a question mark inside the fragment is not taken for the
    // start of the query.
    const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        rest = rest.left(fragment);
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    const QStringView beforeQuery = query >= 0 ? rest.left(query) : rest;
    const QStringView type = beforeQuery.left(beforeQuery.indexOf(QLatin1Char('/')));
    if (type.compare(QLatin1String("totp"), Qt::CaseInsensitive) != 0)
        return refused(kCounterRefused);

    QString secret;
    bool hasSecret = false;
    if (query >= 0) {
        for (QStringView pair : rest.mid(query + 1).split(QLatin1Char('&'))) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            const QString key = decoded(equals >= 0 ? pair.left(equals) : pair).toLower();
            const QString value = equals >= 0 ? decoded(pair.mid(equals + 1)) : QString();
            if (key == QLatin1String("secret")) {
                // The first secret wins, even an empty one: "secret=&secret=ABC" ends in
                // kNoSecret.
                if (!hasSecret)
                    secret = value;
                hasSecret = true;
            } else if ((key == QLatin1String("algorithm") &&
                        value.trimmed().compare(QLatin1String("SHA1"), Qt::CaseInsensitive) != 0) ||
                       (key == QLatin1String("digits") && value.trimmed() != QLatin1String("6")) ||
                       (key == QLatin1String("period") && value.trimmed() != QLatin1String("30"))) {
                // One unsupported value refuses the address wherever it stands, before or after
                // the secret; parameters that are absent pass.
                return refused(kParametersRefused);
            }
        }
    }
    if (secret.trimmed().isEmpty())
        return refused(kNoSecret);
    return {Extraction::Kind::Secret, secret};
}
