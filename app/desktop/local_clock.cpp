/*
 * Converts epoch seconds into local calendar fields through the C library.
 */
#include "desktop/local_clock.h"

#include <ctime>

void LocalClock::refreshZone() {
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

bool LocalClock::fields(qint64 secsSinceEpoch, Fields* out) {
    const time_t t = time_t(secsSinceEpoch);
    // A 32-bit time_t would cut off later seconds; the round trip back to 64 bits notices that.
    if (qint64(t) != secsSinceEpoch)
        return false;
    tm local{};
#ifdef Q_OS_WIN
    if (localtime_s(&local, &t) != 0)
        return false;
#else
    if (!localtime_r(&t, &local))
        return false;
#endif
    *out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}
