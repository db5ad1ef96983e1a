// Start-up's service steps (bind SQLite, open the vault file, read the device key from the
// keychain), each run in a fresh process so the library load and the first open count. Two
// vault files take turns, run by run: an empty one and one holding 100,000 records. Start-up
// opens the file and checks its schema; it reads no record rows, so the figure is the cost of
// opening a large file, not of loading its records (the record list loads after the first frame).
// Needs a Secret Service; on a machine without a desktop session run
//   tests/harness/run_isolated.sh offscreen build/bin/bench_startup [records] [runs]
#include "base/console.h"
#include "core/database/db_helper.h"
#include "core/startup.h"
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

// A vault under base holding count records, closed again.
void makeVault(const QTemporaryDir& base, int count) {
    BenchVault::useTemporaryBase(base);
    await(DBHelper::database());
    if (count > 0)
        BenchVault::addRecords(DBHelper::databasePath(), count);
    await(DBHelper::closeConnection());
}

double runChild(const QTemporaryDir& base) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ALLUSERSPROFILE"), base.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure")});
    child.waitForFinished(120000);
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    bool ok = false;
    const double ms = out.toDouble(&ok);
    if (!ok)
        std::printf("a run failed: %s\n", qPrintable(out));
    return ok ? ms : -1;
}

void report(const char* label, QList<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("  %-44s median %6.1f ms (min %.1f, max %.1f)\n", label, times[times.size() / 2],
                times.first(), times.last());
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--measure")
        return measureOnce();

    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int runs = std::max(7, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 7);
    Console::setSink([](const QString&) {});
    QTemporaryDir emptyBase, fullBase;
    makeVault(emptyBase, 0);
    makeVault(fullBase, records);
    try {
        await(DeviceKeyManager::getOrCreateKey());
    } catch (const std::exception& e) {
        std::printf("no keychain: %s\n", e.what());
        return 1;
    }
    Console::setSink({});

    QList<double> empty, full;
    for (int run = 0; run < runs; ++run) {
        // The order swaps every run, so neither vault always comes first.
        const bool emptyFirst = run % 2 == 0;
        const double a = runChild(emptyFirst ? emptyBase : fullBase);
        const double b = runChild(emptyFirst ? fullBase : emptyBase);
        if (a < 0 || b < 0)
            return 1;
        empty << (emptyFirst ? a : b);
        full << (emptyFirst ? b : a);
    }
    std::printf("start-up service steps (SQLite bound, vault opened, device key read), fresh process each,\n"
                "%d alternated runs of each; no record rows are read at this stage\n",
                runs);
    report("empty vault file", empty);
    const QByteArray fullLabel = QStringLiteral("vault file holding %1 records").arg(records).toUtf8();
    report(fullLabel.constData(), full);
    return 0;
}
