/*
 * Turns stored timestamp text into milliseconds since the epoch with little work per record.
 * fixedForm checks and reads characters at fixed positions; instantOf then applies a UTC offset
 * kept per day in m_offsets. Either returns nullopt for what it cannot settle. Calls change
 * m_offsets without a lock, so threads must not use one DayOffsets at the same time.
 */
#include "core/health/update_times.h"

#include <QDateTime>

namespace {
constexpr qint64 kJulianDayOfEpoch = 2440588; // 1970-01-01
constexpr qint64 kMsPerDay = 86400000;

// The number at text[from, from + count) when all of it is ASCII digits, else -1.
int digits(QStringView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool dateSeparator(QChar c) {
    return c == QLatin1Char('-') || c == QLatin1Char('/');
}
} // namespace

std::optional<UpdateTimes::Fixed> UpdateTimes::fixedForm(QStringView text) {
    // The length test runs first so that indexes 4 and 7 exist.
    if (text.size() < 10 || !dateSeparator(text[4]) || !dateSeparator(text[7]))
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // A null QTime marks a date alone; midnight written out gives a valid 00:00:00 instead.
    if (text.size() == 10)
        return Fixed{date, QTime()};
    if (text.size() < 19 || (text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' ')) ||
        text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
        return std::nullopt;
    int ms = 0;
    if (text.size() > 19) {
        // Milliseconds, and any further digits (microseconds) dropped.
        if (text[19] != QLatin1Char('.') || text.size() < 23 || digits(text, 20, text.size() - 20) < 0)
            return std::nullopt;
        ms = digits(text, 20, 3);
    }
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QTime time(hour, minute, second, ms);
    if (!time.isValid())
        return std::nullopt;
    return Fixed{date, time};
}

std::optional<qint64> UpdateTimes::DayOffsets::instantOf(const Fixed& local) {
    const qint64 day = local.date.toJulianDay();
    auto found = m_offsets.find(day);
    if (found == m_offsets.end()) {
        // Noon of the days either side: the same offset at both means none changed in between.
        const QDateTime before(local.date.addDays(-1), QTime(12, 0));
        const QDateTime after(local.date.addDays(1), QTime(12, 0));
        std::optional<int> offset;
        // A change at 02:00 on the 10th leaves both the 9th and the 10th without an offset.
        if (before.isValid() && after.isValid() && before.offsetFromUtc() == after.offsetFromUtc())
            offset = before.offsetFromUtc();
        // A day without one settled offset is stored as nullopt too, so it is not probed again.
        found = m_offsets.emplace(day, offset).first;
    }
    if (!found->second)
        return std::nullopt;
    const qint64 msOfDay = local.time.isNull() ? 0 : local.time.msecsSinceStartOfDay();
    // At UTC+8, 1970-01-02 08:00 is day 1: 86400000 + 28800000 - 28800 * 1000 = 86400000, midnight
    // UTC of that date.
    return (day - kJulianDayOfEpoch) * kMsPerDay + msOfDay - qint64(*found->second) * 1000;
}
