// Start-up steps 3-6 (bind SQLite, open the vault, read the device key) on an existing vault of
// 100,000 records, each run in a fresh process so the library load and the first open count.
// Needs a Secret Service; on a machine without a desktop session run
//   tests/harness/run_isolated.sh offscreen build/bin/bench_startup [records] [runs]
#include "core/database/db_helper.h"
#include "core/startup.h"
#include "utils/console.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {
// Child: time the steps once and print the milliseconds, or the failure lines.
int measureOnce() {
    QStringList lines;
    Console::setSink([&lines](const QString& line) { lines << line; });
    QElapsedTimer timer;
    timer.start();
    await(Startup::prepareServices());
    const double ms = timer.nsecsElapsed() / 1e6;
    Console::setSink({});
    QStringList failures;
    for (const QString& line : lines) {
        // The fallback line of the SQLite loader is expected when no library sits beside the program.
        if (line.contains(QStringLiteral("失败: ")) && !line.startsWith(QStringLiteral("绝对路径加载失败")))
            failures << line;
    }
    if (!failures.isEmpty()) {
        std::printf("failed: %s\n", qPrintable(failures.join(QStringLiteral("; "))));
        return 1;
    }
    std::printf("%.2f\n", ms);
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--measure")
        return measureOnce();

    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    QTemporaryDir base;
    BenchVault::useTemporaryBase(base);
    Console::setSink([](const QString&) {});
    await(DBHelper::database());
    BenchVault::addRecords(DBHelper::databasePath(), records);
    await(DBHelper::closeConnection());
    try {
        await(DeviceKeyManager::getOrCreateKey());
    } catch (const std::exception& e) {
        std::printf("no keychain: %s\n", e.what());
        return 1;
    }
    Console::setSink({});

    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure")});
        child.waitForFinished(120000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        bool ok = false;
        const double ms = out.toDouble(&ok);
        if (!ok) {
            std::printf("run %d: %s\n", run + 1, qPrintable(out));
            return 1;
        }
        times << ms;
        std::printf("run %d: %.1f ms\n", run + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up steps 3-6 on %d records: median %.1f ms\n", records, times[times.size() / 2]);
    return 0;
}
