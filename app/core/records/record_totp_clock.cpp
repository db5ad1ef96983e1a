/*
 * Places times within 30-second steps, for the countdown and for noticing a new code.
 */
#include "core/records/record_totp_clock.h"

namespace RecordLogic {

int totpSecondsLeft(const QDateTime& now) {
    return 30 - now.time().second() % 30;
}

qint64 totpStep(qint64 msSinceEpoch) {
    // Rounds down before the epoch too: -1 gives step -1, not 0.
    return msSinceEpoch >= 0 ? msSinceEpoch / 30000 : (msSinceEpoch - 29999) / 30000;
}

} // namespace RecordLogic
