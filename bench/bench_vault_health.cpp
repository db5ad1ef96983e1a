// The password health check and vault snapshots at scale:
//   bench_vault_health [records]   (default 100000)
// 1. the health check's total time over that many sealed records (a third of them sharing a few
//    weak passwords), and the longest stretch the user-interface thread went without a turn while
//    it ran off that thread;
// 2. a snapshot's time against the sqlite3 tool's ".backup" of the same file, alternated, in the
//    same run.
#include "core/backup/sqlite_file.h"
#include "core/backup/vault_snapshots.h"
#include "core/database/db_helper.h"
#include "core/health/health_check.h"
#include "utils/crypto_util.h"
#include "utils/off_thread.h"
#include "utils/password_generator.h"
#include "utils/secure_random.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
QList<HealthRecord> makeRecords(int count, const QByteArray& key) {
    const QStringList weak = {"woaini1314", "123456", "Zhang19900512", "qwerty123", "5201314"};
    FieldSealer sealer(key);
    PasswordGenerator::Options options;
    QList<HealthRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        HealthRecord r;
        r.id = QString::number(i);
        r.name = QStringLiteral("站点 %1").arg(i);
        r.url =
            (i % 10 == 0 ? QStringLiteral("http://site%1.example") : QStringLiteral("https://site%1.example"))
                .arg(i);
        r.updateTime = QStringLiteral("202%1-0%2-15 10:00:00").arg(3 + i % 4).arg(1 + i % 9);
        options.length = 12 + i % 8;
        const QString plain = i % 3 == 0 ? weak[i % weak.size()] : PasswordGenerator::generate(options);
        r.storedPassword = sealer.encrypt(plain, SecureRandom::bytes(CryptoUtil::kNonceLength)).toUtf8();
        records.append(r);
    }
    return records;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QCoro::Task<void> healthBench(int count) {
    const QByteArray key = SecureRandom::bytes(32);
    const QList<HealthRecord> records = makeRecords(count, key);

    // The user-interface thread's longest gap between two turns while the check runs.
    QElapsedTimer gap;
    gap.start();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    int progressCalls = 0;
    HealthCheck::Progress onUi = [&](int, int) { OffThread::toUiThread([&] { ++progressCalls; }); };
    const QDateTime now = QDateTime::currentDateTime();
    auto job = [&records, &key, now, onUi] { return HealthCheck::analyze(records, &key, now, onUi); };
    QElapsedTimer total;
    total.start();
    ticker.start();
    gap.restart();
    const HealthReport report = co_await OffThread::run(job);
    const double seconds = total.nsecsElapsed() / 1e9;
    ticker.stop();
    std::printf("health check, %d records: %.2f s total, longest UI stretch %.1f ms\n", count, seconds,
                longest / 1e6);
    std::printf("  weak %lld, reused groups %lld (%d records), old %lld, http %lld, score %d\n",
                static_cast<long long>(report.weak.size()), static_cast<long long>(report.reused.size()),
                report.reusedRecordCount(), static_cast<long long>(report.old.size()),
                static_cast<long long>(report.insecureUrl.size()), report.score.value_or(-1));
}

void snapshotBench(int count) {
    QTemporaryDir dir;
    const QString vault = dir.filePath(QStringLiteral("lockwren.db"));
    {
        SqliteConnection db(vault);
        DBHelper::_onCreate(db);
        db.setUserVersion(DBHelper::kVersion);
    }
    BenchVault::addRecords(vault, count);
    std::printf("vault: %d records, %.1f MiB\n", count, QFileInfo(vault).size() / 1048576.0);

    QList<double> copyMs, takeMs, toolMs;
    const QString folder = dir.filePath(QStringLiteral("backups"));
    QDateTime at = QDateTime::currentDateTime();
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"),
                   {vault, QStringLiteral(".backup '%1'").arg(dir.filePath(QStringLiteral("tool.db")))});
        tool.waitForFinished(-1);
        toolMs << timer.nsecsElapsed() / 1e6;
        QFile::remove(dir.filePath(QStringLiteral("tool.db")));

        timer.restart();
        SqliteFile::backup(vault, dir.filePath(QStringLiteral("copy.db")));
        copyMs << timer.nsecsElapsed() / 1e6;
        QFile::remove(dir.filePath(QStringLiteral("copy.db")));

        at = at.addSecs(1);
        timer.restart();
        const SnapshotInfo info = VaultSnapshots::take(vault, folder, SnapshotCatalog::Kind::Manual, at);
        takeMs << timer.nsecsElapsed() / 1e6;
        QFile::remove(info.path);
    }
    const double tool = median(toolMs);
    std::printf("sqlite3 .backup (process included): median %.1f ms\n", tool);
    std::printf("backup API copy:                    median %.1f ms (%.2fx)\n", median(copyMs),
                median(copyMs) / tool);
    std::printf("snapshot (copy, rename, count):     median %.1f ms (%.2fx)\n", median(takeMs),
                median(takeMs) / tool);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    try {
        await(healthBench(count));
        snapshotBench(count);
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
