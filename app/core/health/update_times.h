#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>
#include <unordered_map>

// Reading stored update times quickly: a health check reads one for every record.
namespace UpdateTimes {
// A timestamp in one of the fixed forms the program writes: "yyyy-MM-dd", or that followed by "T"
// or a space and "HH:mm:ss", with or without a fraction of three or more digits ("-" or "/" between
// the date's parts). Only valid dates and times. time is null for a date alone.
struct Fixed {
    QDate date;
    QTime time;
};
std::optional<Fixed> fixedForm(QStringView text);

// The instants of local wall-clock times, with the zone's offset from UTC worked out once for each
// day: asking the system costs a system call each time. A day near a change of offset is left to
// QDateTime (none).
class DayOffsets {
public:
    // Milliseconds since the epoch of the time (or, for a null time, the start of the day).
    std::optional<qint64> instantOf(const Fixed& local);

private:
    std::unordered_map<qint64, std::optional<int>> m_offsets; // by Julian day
};
} // namespace UpdateTimes
