// getAllPasswords over a vault of 100,000 records: time per full read, rows per second, memory.
// Usage: build/bin/bench_vault_queries [records]   (works in a temporary folder)
#include "core/database/db_helper.h"
#include "utils/console.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir base;
    BenchVault::useTemporaryBase(base);
    Console::setSink([](const QString&) {});

    await(DBHelper::database());
    QElapsedTimer fill;
    fill.start();
    BenchVault::addRecords(DBHelper::databasePath(), records);
    std::printf("filled %d records in %lld ms\n", records, fill.elapsed());

    QList<double> times;
    qsizetype rows = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        rows = await(DBHelper::getAllPasswords()).size();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::printf("getAllPasswords: %lld rows\n", static_cast<long long>(rows));
    for (int i = 0; i < times.size(); ++i)
        std::printf("  run %d: %.1f ms (%.0f rows/s)\n", i + 1, times[i], rows / (times[i] / 1000.0));
    std::sort(times.begin(), times.end());
    std::printf("median: %.1f ms\npeak memory: %.1f MiB\n", times[times.size() / 2],
                BenchVault::peakMemoryMiB());
    return 0;
}
