#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The snapshot files of the backups folder: their names, which are due and which are kept. Pure
// logic; times are local and come from the caller (the injectable clock).
namespace SnapshotCatalog {

enum class Kind {
    Daily,         // the first start of a day
    Manual,        // taken from the settings page
    BeforeImport,  // before a spreadsheet or peer import
    BeforeRestore, // the vault a restore replaced
};

struct Entry {
    QString fileName;
    QDateTime takenAt;
    Kind kind = Kind::Daily;
};

// "lockwren-20261214-093000-123-daily.db" and the like; unique to the millisecond.
QString fileName(const QDateTime& takenAt, Kind kind);
// The entry a snapshot file name stands for; none for any other name (unfinished copies included).
std::optional<Entry> parse(const QString& fileName);

// "每日", "手动", "导入前", "恢复前".
QString kindLabel(Kind kind);

// True when no daily snapshot was taken on now's day yet.
bool dailyDue(const QList<Entry>& entries, const QDateTime& now);

inline constexpr int kDailyKept = 10;
inline constexpr int kOtherKept = 10;
inline constexpr int kMonthsKept = 12;

// The file names to delete: everything but the kDailyKept newest daily snapshots, the kOtherKept
// newest of the other kinds, and the newest snapshot of each of the kMonthsKept calendar months up
// to now's. Snapshots dated after now are kept (a clock set back must not delete them).
QSet<QString> toPrune(const QList<Entry>& entries, const QDateTime& now);

} // namespace SnapshotCatalog
