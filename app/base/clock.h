#pragma once

#include <QDateTime>

// The time every id, timestamp and one-time code is taken from. Tests freeze it and move it on by
// hand instead of waiting for the real clock.
namespace Clock {
QDateTime currentDateTime();
qint64 currentMSecsSinceEpoch();

// Test seam: from now on the clock stands at msSinceEpoch until moved or cleared.
void setTestNow(qint64 msSinceEpoch);
void advanceTestNow(qint64 ms);
void clearTestNow();
} // namespace Clock
