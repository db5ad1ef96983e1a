/*
 * Encodes a snapshot's time and kind in its file name and decodes them again, so a folder listing
 * is the whole catalogue. fileName and parse must stay inverse: a new kind needs its word both in
 * kindWord and in the pattern. dailyDue and toPrune decide from parsed entries and the caller's
 * now alone and touch no file.
 */
#include "core/backup/snapshot_catalog.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {
const char* kindWord(SnapshotCatalog::Kind kind) {
    switch (kind) {
    case SnapshotCatalog::Kind::Daily:
        return "daily";
    case SnapshotCatalog::Kind::Manual:
        return "manual";
    case SnapshotCatalog::Kind::BeforeImport:
        return "import";
    case SnapshotCatalog::Kind::BeforeRestore:
        return "restore";
    }
    return "daily";
}

// Counts months without a break so that differences work across years: December 2025 is 24311 and
// January 2026 is 24312.
int monthIndex(const QDate& day) {
    return day.year() * 12 + day.month() - 1;
}
} // namespace

QString SnapshotCatalog::fileName(const QDateTime& takenAt, Kind kind) {
    return QStringLiteral("lockwren-%1-%2.db")
        .arg(takenAt.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), QString::fromLatin1(kindWord(kind)));
}

std::optional<SnapshotCatalog::Entry> SnapshotCatalog::parse(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^lockwren-(\\d{8}-\\d{6}-\\d{3})-(daily|manual|import|restore)\\.db$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only for digits; this rejects impossible dates such as month 13.
    const QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!at.isValid())
        return std::nullopt;
    Entry entry{name, at, Kind::Daily};
    for (Kind kind : {Kind::Daily, Kind::Manual, Kind::BeforeImport, Kind::BeforeRestore}) {
        if (m.captured(2) == QLatin1String(kindWord(kind)))
            entry.kind = kind;
    }
    return entry;
}

QString SnapshotCatalog::kindLabel(Kind kind) {
    switch (kind) {
    case Kind::Daily:
        return QStringLiteral("每日");
    case Kind::Manual:
        return QStringLiteral("手动");
    case Kind::BeforeImport:
        return QStringLiteral("导入前");
    case Kind::BeforeRestore:
        return QStringLiteral("恢复前");
    }
    return QString();
}

bool SnapshotCatalog::dailyDue(const QList<Entry>& entries, const QDateTime& now) {
    // An empty list gives true, and snapshots of other kinds do not count.
    return std::none_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.kind == Kind::Daily && e.takenAt.date() == now.date();
    });
}

QSet<QString> SnapshotCatalog::toPrune(const QList<Entry>& entries, const QDateTime& now) {
    QList<Entry> newestFirst = entries;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const Entry& a, const Entry& b) { return a.takenAt > b.takenAt; });
    QSet<QString> keep;
    int daily = 0;
    int other = 0;
    QSet<int> monthsSeen;
    const int nowMonth = monthIndex(now.date());
    for (const Entry& e : newestFirst) {
        // Handled before the counters, so a future snapshot takes up no daily, other or month
        // slot.
        if (e.takenAt > now) {
            keep.insert(e.fileName);
            continue;
        }
        int& count = e.kind == Kind::Daily ? daily : other;
        if (count < (e.kind == Kind::Daily ? kDailyKept : kOtherKept)) {
            ++count;
            keep.insert(e.fileName);
        }
        const int month = monthIndex(e.takenAt.date());
        // The first snapshot met in a month is its newest. With now in December 2026, January 2026
        // is 11 months back and qualifies; December 2025 is 12 back and does not. A snapshot
        // already kept by count also claims its month, so no second one is kept for it.
        if (nowMonth - month < kMonthsKept && !monthsSeen.contains(month)) {
            monthsSeen.insert(month);
            keep.insert(e.fileName);
        }
    }
    QSet<QString> prune;
    for (const Entry& e : entries) {
        if (!keep.contains(e.fileName))
            prune.insert(e.fileName);
    }
    return prune;
}
