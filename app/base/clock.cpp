#include "base/clock.h"

#include <atomic>

namespace {
// Read from the database and worker threads too, so it is atomic; INT64_MIN means "real time".
constexpr qint64 kRealTime = std::numeric_limits<qint64>::min();
std::atomic<qint64> testNow{kRealTime};
} // namespace

qint64 Clock::currentMSecsSinceEpoch() {
    const qint64 frozen = testNow.load();
    return frozen == kRealTime ? QDateTime::currentMSecsSinceEpoch() : frozen;
}

QDateTime Clock::currentDateTime() {
    return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch());
}

void Clock::setTestNow(qint64 msSinceEpoch) {
    testNow.store(msSinceEpoch);
}

void Clock::advanceTestNow(qint64 ms) {
    testNow.store(currentMSecsSinceEpoch() + ms);
}

void Clock::clearTestNow() {
    testNow.store(kRealTime);
}
