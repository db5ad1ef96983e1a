#pragma once
// Stand-in until the shared clock lands on main (replaced by main's file at merge).
#include <QDateTime>
#include <atomic>
namespace Clock {
inline std::atomic<qint64>& testNowSlot() {
    static std::atomic<qint64> slot{-1};
    return slot;
}
inline qint64 currentMSecsSinceEpoch() {
    const qint64 t = testNowSlot().load();
    return t >= 0 ? t : QDateTime::currentMSecsSinceEpoch();
}
inline QDateTime currentDateTime() { return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch()); }
inline void setTestNow(qint64 ms) { testNowSlot() = ms; }
inline void advanceTestNow(qint64 ms) { testNowSlot() += ms; }
inline void clearTestNow() { testNowSlot() = -1; }
} // namespace Clock
