// The password health check and vault snapshots at scale:
//   tests/harness/run_isolated.sh offscreen bench_vault_health [records]   (default 100000)
// 1. the health page's check over that many sealed records in a vault (a third of them sharing a
//    few weak passwords): its total time from the button to the findings shown (the records read
//    through the store, judged off the user-interface thread, the list filled), and the longest
//    stretch the user-interface thread went without a turn meanwhile (and how much of it it was
//    working); "重新检查" twice on the page already shown, each over the findings before;
// 2. a snapshot's time against the sqlite3 tool's ".backup" of the same file, alternated, in the
//    same run.
// It needs the keychain for the device key, as the program does.
#include "core/backup/sqlite_file.h"
#include "core/backup/vault_snapshots.h"
#include "core/database/db_helper.h"
#include "core/health/health_check.h"
#include "core/records/record_store.h"
#include "pages/health_page.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"
#include "utils/password_generator.h"
#include "utils/secure_random.h"
#include "widgets/flat_button.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {
// count records shaped like a real vault's, their passwords sealed with the device key: every
// third one of five weak passwords, the others generated; every tenth address plain http.
void fillVault(int count, const QByteArray& key) {
    const QStringList weak = {"woaini1314", "123456", "Zhang19900512", "qwerty123", "5201314"};
    FieldSealer sealer(key);
    PasswordGenerator::Options options;
    QList<SqlStatement> statements;
    statements.reserve(count);
    const QString sql = QStringLiteral(
        "INSERT INTO password (id, name, account, password, url, notes, created_time, update_time, "
        "liked, sort_order, pinned) VALUES (?, ?, ?, ?, ?, '', ?, ?, 0, ?, 0)");
    for (int i = 0; i < count; ++i) {
        options.length = 12 + i % 8;
        const QString plain = i % 3 == 0 ? weak[i % weak.size()] : PasswordGenerator::generate(options);
        const QString url =
            (i % 10 == 0 ? QStringLiteral("http://site%1.example") : QStringLiteral("https://site%1.example"))
                .arg(i);
        const QString updated = QStringLiteral("202%1-0%2-15 10:00:00").arg(3 + i % 4).arg(1 + i % 9);
        statements.append({sql,
                           {QString::number(1700000000000LL + i), QStringLiteral("站点 %1").arg(i),
                            QStringLiteral("user%1").arg(i),
                            sealer.encrypt(plain, SecureRandom::bytes(CryptoUtil::kNonceLength)), url,
                            updated, updated, i}});
    }
    await(RecordStore::instance().writeBatch(std::move(statements)));
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct CheckRun {
    double seconds = 0;
    double longestMs = 0;
    double longestBusyMs = 0; // of that stretch, the time the thread was on a core
    double mostBusyMs = 0;    // the most time on a core within any one stretch
};

// This thread's processor time, in ms.
double threadCpuMs() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
}

// One check from the page's button to its findings shown, with the longest stretch the event loop
// went without a turn, and how much of it the thread spent working (on a shared machine the rest is
// waiting for a core). A 1 ms tick rather than a zero timer: a spinning probe would take a core
// from the check on a 2-core machine. A stretch includes up to 1 ms of the tick itself.
CheckRun timeCheck(HealthPage& page, const std::function<void()>& start) {
    bool finished = false;
    const auto connection = QObject::connect(&page, &HealthPage::checkFinished, [&] { finished = true; });
    QElapsedTimer gap;
    double cpuAtTurn = threadCpuMs();
    CheckRun run;
    auto turn = [&] {
        const double stretch = gap.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        if (stretch > run.longestMs) {
            run.longestMs = stretch;
            run.longestBusyMs = cpu - cpuAtTurn;
        }
        run.mostBusyMs = std::max(run.mostBusyMs, cpu - cpuAtTurn);
        cpuAtTurn = cpu;
        gap.restart();
    };
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, turn);
    QElapsedTimer total;
    total.start();
    gap.start();
    cpuAtTurn = threadCpuMs();
    probe.start();
    QTimer::singleShot(0, &page, start);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // The frame that shows the findings.
    QCoreApplication::processEvents();
    run.seconds = total.nsecsElapsed() / 1e9;
    probe.stop();
    turn();
    QObject::disconnect(connection);
    return run;
}

void healthBench(int count) {
    const QByteArray key = await(DeviceKeyManager::getOrCreateKey());
    QElapsedTimer filling;
    filling.start();
    fillVault(count, key);
    std::printf("vault of %d sealed records written in %.1f s\n", count, filling.nsecsElapsed() / 1e9);

    HealthPage page;
    page.resize(900, 700);
    // Shown first (its first frame, and the check a changed vault gets then, are not measured),
    // then "重新检查" twice, each over the findings before.
    timeCheck(page, [&page] { page.show(); });
    for (int round = 1; round <= 2; ++round) {
        const CheckRun run = timeCheck(page, [&page] { page.checkButton()->click(); });
        const HealthDigest& report = *page.report();
        std::printf("health check %d, %d records: %.2f s total, longest UI stretch %.1f ms (%.1f ms of it "
                    "on a core; at most %.1f ms on a core in any stretch)\n",
                    round, count, run.seconds, run.longestMs, run.longestBusyMs, run.mostBusyMs);
        std::printf("  weak %lld, reused groups %lld (%d records), old %lld, http %lld, score %d\n",
                    static_cast<long long>(report.weakCount), static_cast<long long>(report.reusedGroupCount),
                    int(report.reusedRecordCount), static_cast<long long>(report.oldCount),
                    static_cast<long long>(report.insecureUrlCount), report.score.value_or(-1));
    }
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
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir base;
    BenchVault::useTemporaryBase(base);
    try {
        healthBench(count);
        snapshotBench(count);
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
