/*
 * Converts between the time notations of exports and the text the vault stores, giving an invalid
 * QDateTime for input it cannot use. parse handles numbers and written dates; parseKeePass passes
 * dashed text to parse and decodes the binary form itself. toKeePass writes UTC and toStored
 * writes local time, for which beginStoring refreshes the zone beforehand.
 */
#include "core/peers/peer_times.h"

#include "desktop/local_clock.h"

#include <QtEndian>

#include <limits>

namespace {
// Before this (or far in the future) a number is not taken for a time: guards against fields that
// hold something else.
bool plausible(const QDateTime& time) {
    // Small numbers fall in 1970 and are refused: 12345 would be 1970-01-01 03:25:45. parse
    // applies the same range to written dates, so a well-formed date in 1970 is also dropped.
    return time.isValid() && time.date().year() >= 1971 && time.date().year() <= 9999;
}

// Seconds from 0001-01-01 to 1970-01-01, both UTC.
constexpr qint64 kSecondsToUnixEpoch = 62135596800LL;
} // namespace

// The upper bound is the last second of the year 9999 in UTC. Times in 1970 pass here; it is parse
// that refuses them.
QDateTime PeerTimes::fromEpochSeconds(qint64 seconds) {
    if (seconds <= 0 || seconds > 253402300799LL)
        return {};
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QDateTime PeerTimes::parse(QStringView input) {
    const QStringView text = input.trimmed();
    if (text.isEmpty())
        return {};
    bool number = false;
    const qint64 value = text.toLongLong(&number);
    // A number is never tried as a written date: "20240131" counts as seconds, falls in 1970 and
    // gives an invalid time.
    if (number) {
        QDateTime time;
        // The length chooses the unit: "1700000000" (10 characters) and "1700000000000" (13) both
        // give 2023-11-14 22:13:20 UTC. Above 14 characters time stays invalid.
        if (text.size() <= 11)
            time = fromEpochSeconds(value);
        else if (text.size() <= 14)
            time = value > 0 ? QDateTime::fromMSecsSinceEpoch(value, Qt::UTC) : QDateTime();
        return plausible(time) ? time : QDateTime();
    }
    QDateTime time = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        time = QDateTime::fromString(text.toString(), QStringLiteral("yyyy-MM-dd HH:mm"));
    return plausible(time) ? time : QDateTime();
}

QDateTime PeerTimes::parseKeePass(QStringView input) {
    const QStringView text = input.trimmed();
    // The standard Base64 alphabet has no dash, so a dash marks a written date.
    if (text.contains(QLatin1Char('-')))
        return parse(text);
    // Without the strict option the decoder would skip invalid characters, and arbitrary text
    // could still yield eight bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).size() != 8)
        return {};
    const qint64 seconds = qFromLittleEndian<qint64>((*decoded).constData());
    // Testing before subtracting keeps a very negative count from overflowing. A count of
    // 63835596800 leaves 1700000000, a moment in 2023.
    if (seconds <= kSecondsToUnixEpoch)
        return {};
    return fromEpochSeconds(seconds - kSecondsToUnixEpoch);
}

QString PeerTimes::toKeePass(const QDateTime& time) {
    // The Z in the pattern is plain text, so the conversion to UTC must come first, or local hours
    // would be labelled as UTC.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString PeerTimes::toStored(const QDateTime& time) {
    static const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // A local time already has the right fields, and an invalid one gives an empty string.
    if (time.timeSpec() == Qt::LocalTime || !time.isValid())
        return time.toString(format);
    // The fields Qt's conversion would give, without its round trip through mktime; outside 1970 to
    // 2038 Qt has rules of its own, so it converts those itself.
    const qint64 seconds = time.toSecsSinceEpoch();
    LocalClock::Fields f;
    // The range is tested first, so LocalClock is asked only for seconds from 0 to 2147483647; if
    // it fails, Qt converts instead.
    if (seconds < 0 || seconds > std::numeric_limits<qint32>::max() || !LocalClock::fields(seconds, &f))
        return time.toLocalTime().toString(format);
    // The padding matches format above, so every path stores the same layout.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                             f.second);
}

void PeerTimes::beginStoring() {
    LocalClock::refreshZone();
}
