/*
 * Turns raw spreadsheet values into the text shown for a cell. A format id or custom format code
 * is first reduced to a DateKind by kindOfFormat, and dateSerial then uses that kind to write a
 * serial day number as a date, a time or both, falling back to number when no date applies.
 * unescapeOoxml stands apart and decodes escaped characters in strings. The functions share no
 * state.
 */
#include "core/xlsx/cell_text.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

QString CellText::number(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return QStringLiteral("0"); // also -0
    // Fixed notation with the fewest digits that read back to the same double; a double has at most
    // 309 integer digits and 1074 fraction digits, so this buffer always suffices.
    char buffer[1100];
    // Without a precision argument to_chars picks the shortest exact digits, so 0.1 stays "0.1",
    // and fixed notation writes 1e21 as a 1 with 21 zeros, not with an exponent.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

namespace {
// Ids not listed give None, so their values are shown as plain numbers.
CellText::DateKind kindOfBuiltin(int id) {
    using K = CellText::DateKind;
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 ||
        id == 58)
        return K::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || id == 45 || id == 47 || id == 55 || id == 56)
        return K::Time;
    if (id == 22)
        return K::DateTime;
    if (id == 46)
        return K::ElapsedTime;
    return K::None;
}
} // namespace

CellText::DateKind CellText::kindOfFormat(int numFmtId, const QString& customCode) {
    // A custom code overrides the id: id 14 alone is a date, but with the code "0.00" it is None.
    if (!customCode.isEmpty())
        return kindOfCode(customCode);
    return kindOfBuiltin(numFmtId);
}

// Scans the code once, noting which date and time letters occur outside literals, and decides at
// the end, because "m" can mean month or minute depending on its neighbours.
CellText::DateKind CellText::kindOfCode(QStringView code) {
    if (code.trimmed().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return DateKind::None;
    bool year = false, day = false, month = false, hour = false, second = false, elapsed = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break; // only the first section decides
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote ends the scan; the letters found so far decide.
            if (close < 0)
                break;
            i = close;
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // the next character is literal (or a fill / width character)
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                break;
            const QString inside = code.mid(i + 1, close - i - 1).toString().toLower();
            // Only a bracket holding one repeated letter h, m or s marks elapsed time, as in [h]
            // or [mm]. Others, such as [Red], are skipped whole so that their letters are not
            // taken for date parts.
            if (!inside.isEmpty() && inside.count(inside.at(0)) == inside.size() &&
                (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('m') ||
                 inside.at(0) == QLatin1Char('s'))) {
                elapsed = true;
                hour = hour || inside.at(0) == QLatin1Char('h');
                second = second || inside.at(0) == QLatin1Char('s');
                month = month || inside.at(0) == QLatin1Char('m');
            }
            i = close;
            continue;
        }
        switch (c.toLower().unicode()) {
        case 'y':
            year = true;
            break;
        case 'd':
            day = true;
            break;
        case 'm':
            month = true;
            break;
        case 'h':
            hour = true;
            break;
        case 's':
            second = true;
            break;
        default:
            break;
        }
    }
    const bool time = hour || second;
    // "m" counts as a month only when no hour or second appears: "mm:ss" is a time, "mm" alone a
    // date, and "[h]:mm" elapsed time. A year or day makes it a date in any case.
    const bool date = year || day || (month && !time);
    if (elapsed && !date)
        return DateKind::ElapsedTime;
    if (date && time)
        return DateKind::DateTime;
    if (date)
        return DateKind::Date;
    if (time)
        return DateKind::Time;
    return DateKind::None;
}

QString CellText::dateSerial(double serial, DateKind kind, bool date1904) {
    constexpr qint64 kMsPerDay = 86400000;
    // Beyond 9999-12-31 or before the epoch no calendar date exists: show the number.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0 || kind == DateKind::None)
        return number(serial);
    // Rounding to whole milliseconds before splitting absorbs binary fraction errors and lets a
    // value just short of midnight carry into the next day.
    const qint64 ms = std::llround(serial * double(kMsPerDay));
    const qint64 days = ms / kMsPerDay;
    const qint64 msOfDay = ms % kMsPerDay;
    auto clock = [](qint64 totalSeconds, bool withHoursBeyondDay) {
        const qint64 hours = withHoursBeyondDay ? totalSeconds / 3600 : (totalSeconds / 3600) % 24;
        return QStringLiteral("%1:%2:%3")
            .arg(hours, 2, 10, QLatin1Char('0'))
            .arg((totalSeconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
    };
    if (kind == DateKind::Time || kind == DateKind::ElapsedTime) {
        // Times are rounded to the nearest second from the whole serial: 1.5 gives 36:00:00 as
        // elapsed time but 12:00:00 as a time of day.
        const qint64 seconds = std::llround(serial * 86400.0);
        return clock(seconds, kind == DateKind::ElapsedTime);
    }
    QDate date;
    // The two 1900 bases skip that extra day: serial 59 is 1900-02-28 and 61 is 1900-03-01. Serial
    // 60, the day that never existed, also comes out as 1900-03-01.
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 61)
        date = QDate(1899, 12, 31).addDays(days); // the 1900 system counts a 29 February 1900
    else
        date = QDate(1899, 12, 30).addDays(days);
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (kind == DateKind::Date)
        return day;
    // The clock gets whole seconds, cut rather than rounded, because the milliseconds follow
    // separately. Serial 44197.5 gives 2021-01-01T12:00:00.
    QString text = day + QLatin1Char('T') + clock(msOfDay / 1000, false);
    if (msOfDay % 1000)
        text += QStringLiteral(".%1").arg(msOfDay % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

// Decodes _xHHHH_ in a single pass without rereading its output. "_x005F_x000D_" therefore becomes
// the literal text "_x000D_": the first seven characters give an underscore, and the scan goes on
// at the "x".
QString CellText::unescapeOoxml(const QString& text) {
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            const QStringView digits = QStringView(text).mid(i + 2, 4);
            // Exactly four hex digits: toUInt would also take a sign or spaces, which the writer
            // does not escape.
            const bool ok = std::all_of(digits.begin(), digits.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
            });
            const uint code = ok ? digits.toUInt(nullptr, 16) : 0;
            if (ok) {
                // Each escape is one UTF-16 unit, so a character outside the basic plane takes two
                // escapes that join up in the output.
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}
