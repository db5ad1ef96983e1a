#pragma once

// Shared by the benchmarks: a throw-away vault folder and a vault filled with realistic records.

#include "core/database/sqlite_connection.h"

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace BenchVault {
// Points the vault at a temporary base folder (never the user's real data).
inline void useTemporaryBase(const QTemporaryDir& dir) {
    qputenv("ALLUSERSPROFILE", dir.path().toUtf8());
}

// Adds `count` records shaped like real ones (encrypted-looking password, some TOTP secrets,
// categories, a few pinned and favourite) to an existing vault file, in one transaction.
inline void addRecords(const QString& path, int count) {
    SqliteConnection db(path);
    db.execute(QStringLiteral("BEGIN"));
    const QString categories[] = {"cat_email", "cat_social", "cat_work", "cat_shopping", "cat_other"};
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const QVariantList row{
            QString::number(1700000000000LL + i),
            QStringLiteral("站点 ") + n,
            QStringLiteral("user") + n + QStringLiteral("@example.com"),
            QStringLiteral("v1:q2ZxY0RkQ2V5TmJv:4bH0vVn2m4QJkq9c1l0yZ3JjZl8xXzJfM2RmZ2hqa2w=") + n,
            QStringLiteral("https://site") + n + QStringLiteral(".example.com/login"),
            QStringLiteral("备注 notes for record ") + n,
            QStringLiteral("网站"),
            QStringLiteral("2024-05-01 12:34:56"),
            QStringLiteral("2024-06-%1 08:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            i % 7 == 0 ? 1 : 0,
            0,
            i,
            categories[i % 5],
            i % 50 == 0 ? 1 : 0,
            i % 10 == 0 ? QVariant(QStringLiteral("v1:AAAAAAAAAAAAAAAA:dG90cHNlY3JldHRvdHBzZWNyZXQ="))
                        : QVariant(),
        };
        db.execute(
            QStringLiteral("INSERT INTO password (id, name, account, password, url, notes, type, "
                           "created_time, update_time, liked, isPrivate, sort_order, category_id, pinned, "
                           "totp_secret) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            row);
    }
    db.execute(QStringLiteral("COMMIT"));
}

// Peak resident memory of this process so far, in MiB.
inline double peakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}
} // namespace BenchVault
