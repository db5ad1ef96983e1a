#pragma once

#include <QtGlobal>

// The local wall clock of an instant as the C library's zone gives it, which is where Qt's local time
// comes from. Qt converts every instant through mktime as well, and glibc's mktime reads the zone
// file's status again on each call: a few microseconds per time, seconds over a large import.
namespace LocalClock {
struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// Reads the zone again, as Qt does before its conversions; once before a run of them.
void refreshZone();
// The fields of secsSinceEpoch in local time; false when the C library cannot place it.
bool fields(qint64 secsSinceEpoch, Fields* out);
} // namespace LocalClock
