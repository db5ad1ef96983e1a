/*
 * Turns stored record values into what the user reads, copies or opens. Timestamps are matched
 * against one ISO-8601 pattern, converted to local time and printed in a fixed form, and whatever
 * does not parse comes back untouched. The details text is put together from the record map and a
 * password the caller has already opened. Addresses pass a scheme check on the raw text first and
 * a check of the normalised URL after it. The functions share no state.
 */
#include "core/records/record_text.h"

#include "utils/url_menu.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

namespace RecordLogic {

QString formatTime(const QString& stored) {
    const QString unknown = QStringLiteral("未知时间");
    if (stored.isEmpty() || stored == unknown)
        return unknown;
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(stored);
    if (!m.hasMatch())
        return stored;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    // Padded, then cut to three digits: "5" gives 500 ms and "123456" gives 123 ms.
    if (!m.captured(7).isEmpty())
        ms = (m.captured(7) + QStringLiteral("000")).left(3).toInt();
    // Parts that are missing are empty captures, which toInt reads as 0, so a date alone becomes
    // midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return stored;
    QDateTime when;
    const QString zone = m.captured(8).trimmed();
    if (zone.isEmpty()) {
        // A text without a zone is taken as local time already and is not shifted.
        when = QDateTime(date, time, Qt::LocalTime);
    } else {
        // Stays 0 for "Z", which has no sign capture. "+08:00" gives 28800 seconds and "-05:30"
        // gives -19800.
        int offset = 0;
        if (!m.captured(9).isEmpty()) {
            offset = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
            if (m.captured(9) == QLatin1String("-"))
                offset = -offset;
        }
        when = QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    }
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day()) +
           QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') +
           two(t.second());
}

QString detailsText(const QVariantMap& record, const QString& decryptedPassword) {
    QString text =
        QStringLiteral("名称: ") + record.value(QStringLiteral("name")).toString() + QLatin1Char('\n');
    const QString url = record.value(QStringLiteral("url")).toString();
    if (!url.isEmpty())
        text += QStringLiteral("网址: ") + url + QLatin1Char('\n');
    // Name, account and password lines are present even when empty; address and notes are left out
    // instead.
    text += QStringLiteral("账号: ") + record.value(QStringLiteral("account")).toString() + QLatin1Char('\n');
    text += QStringLiteral("密码: ") + decryptedPassword;
    const QString notes = record.value(QStringLiteral("notes")).toString();
    if (!notes.isEmpty())
        text += QStringLiteral("\n备注: ") + notes;
    return text;
}

// "example.com:8080" gets past the first check because a digit follows the colon, while
// "mailto:a@b" is refused there.
bool isOpenableAddress(const QString& url) {
    // A scheme other than http(s) ("file:", "javascript:", "mailto:") is refused before the
    // normalising step could turn it into a web address; "host:port" is not a scheme.
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
    const QString trimmed = url.trimmed();
    if (otherScheme.match(trimmed).hasMatch() &&
        !trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QString address = UrlMenu::normalize(url);
    if (address.isEmpty())
        return false;
    const QUrl parsed(address);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

} // namespace RecordLogic
