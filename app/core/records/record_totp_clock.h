#pragma once

#include <QDateTime>

// When a record's one-time code changes and how long the current one has left.
namespace RecordLogic {

// Seconds left in the 30-second step of a local time (30 at :00 and :30, 1 at :29 and :59).
int totpSecondsLeft(const QDateTime& now);
// The 30-second step since the epoch; the code changes exactly when it does.
qint64 totpStep(qint64 msSinceEpoch);

} // namespace RecordLogic
