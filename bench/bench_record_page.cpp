// The record page over a vault of 100,000 records, each figure beside its anchor from the same run:
//  1. a page load (query, rows, model swap) vs the sqlite3 program running the same query (the
//     list's columns: id, name, account, url, liked, pinned, sort_order)
//  2. the longest stretch the UI thread is busy after one keystroke in the search box
//  3. last keystroke of a typed word (50 ms apart) to the list showing its result vs one load
//  4. resident memory with the three record pages loaded vs before them
//  5. a reorder in the whole view (renumbering written) vs sqlite3 running the same updates
// Usage: build/bin/bench_record_page [records]   (works in a temporary folder, offscreen)
#include "base/console.h"
#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "core/records/record_row.h"
#include "pages/content/music_split_page.h"
#include "pages/content/record_list_model.h"
#include "pages/content/record_list_pane.h"
#include "core/records/record_row.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 / (1024 * 1024) : 0;
}

// Runs the event loop until done() holds; returns the longest stretch between two passes of the
// loop (the UI thread busy with one thing), in ms.
template <typename Done>
double runUntil(Done done, std::function<void()> first = {}, double* elapsedMs = nullptr) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    // A 1 ms tick rather than a zero timer: a spinning probe would take a core from the database
    // thread on a 2-core machine and slow down what it measures. A stretch includes up to 1 ms of
    // the tick itself.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    probe.start();
    // The action runs inside the measured loop, so its own time counts as a busy stretch.
    if (first)
        QTimer::singleShot(0, first);
    QCoreApplication::processEvents();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    if (elapsedMs)
        *elapsedMs = total.nsecsElapsed() / 1e6;
    return longest;
}

// The sql goes in on standard input: a script of 100,000 statements is far over the size the
// system allows for one program argument, and the program would never start.
double sqliteCli(const QString& path, const QString& sql) {
    QElapsedTimer timer;
    timer.start();
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(QStringLiteral("sqlite3"), {path});
    cli.write(sql.toUtf8() + (sql.trimmed().endsWith(QLatin1Char(';')) ? "\n" : ";\n"));
    cli.closeWriteChannel();
    cli.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        std::printf("(the sqlite3 program failed: %s)\n",
                    qPrintable(QString::fromLocal8Bit(cli.readAllStandardError())));
    return ms;
}
} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir base;
    BenchVault::useTemporaryBase(base);
    Console::setSink([](const QString&) {});
    await(DBHelper::database());
    const QString path = DBHelper::databasePath();
    BenchVault::addRecords(path, records);
    std::printf("vault: %d records\n", records);

    CategoryProvider& state = CategoryProvider::instance();
    await(state.loadCategories());
    const double before = residentMiB();

    // 1. Page load vs the sqlite3 program.
    auto page = std::make_unique<MusicSplitPage>();
    page->resize(1000, 700);
    page->show();
    runUntil([&] { return page->loadsLanded() > 0; });
    const QString sql = buildRecordQuery(false, QStringLiteral("all"), QString()).sql;
    QList<double> ours, cli;
    for (int run = 0; run < 5; ++run) {
        const int landed = page->loadsLanded();
        QElapsedTimer timer;
        timer.start();
        page->_loadPasswordsByCategory(QStringLiteral("all"), QString());
        runUntil([&] { return page->loadsLanded() > landed; });
        ours << timer.nsecsElapsed() / 1e6;
        cli << sqliteCli(path, sql);
    }
    // The list reads only the columns its rows hold; the anchor runs that same statement.
    std::printf(
        "1. page load: %.1f ms (median of 5); sqlite3 program, same query (the list's 7 columns): %.1f "
        "ms; ratio %.2f (goal <= 1.5)\n",
        median(ours), median(cli), median(ours) / median(cli));

    // 2. One keystroke in the search box: the UI thread's longest busy stretch until the list shows it,
    // laid out to its last row (a long list is laid out in passes of the event loop).
    {
        auto shown = [&](int landed) {
            if (page->loadsLanded() <= landed)
                return false;
            return static_cast<RecordListView*>(page->listPane()->view())->isLaidOut();
        };
        const int landed = page->loadsLanded();
        const double busy =
            runUntil([&] { return shown(landed); }, [&] { state.setSearchQuery(QStringLiteral("site1")); });
        const int landed2 = page->loadsLanded();
        const double busyBack =
            runUntil([&] { return shown(landed2); }, [&] { state.setSearchQuery(QString()); });
        std::printf("2. longest UI busy stretch after a keystroke: %.1f ms (narrowing), %.1f ms (back to all "
                    "%d rows); goal <= 16 ms\n",
                    busy, busyBack, records);
    }

    // 3. A typed word, keystrokes 50 ms apart: last keystroke to the list showing its result.
    {
        const QString word = QStringLiteral("site9999");
        double oneLoad = 0;
        {
            const int landed = page->loadsLanded();
            QElapsedTimer timer;
            timer.start();
            page->_loadPasswordsByCategory(QStringLiteral("all"), word);
            runUntil([&] { return page->loadsLanded() > landed; });
            oneLoad = timer.nsecsElapsed() / 1e6;
            page->_loadPasswordsByCategory(QStringLiteral("all"), QString());
            const int back = page->loadsLanded();
            runUntil([&] { return page->loadsLanded() > back; });
        }
        state.setSearchQuery(QString());
        for (int i = 1; i <= word.size(); ++i) {
            state.setSearchQuery(word.left(i));
            if (i < word.size()) {
                QElapsedTimer pause;
                pause.start();
                runUntil([&] { return pause.elapsed() >= 50; });
            }
        }
        QElapsedTimer timer;
        timer.start();
        runUntil([&] {
            const RecordRows& rows = page->passwords();
            return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [&](const RecordRow& r) {
                return r.name().contains(QLatin1String("9999")) || r.url().contains(word);
            });
        });
        std::printf(
            "3. typed word to result: %.1f ms after the last keystroke; one load of that search: %.1f ms; "
            "ratio %.2f (goal <= 2)\n",
            timer.nsecsElapsed() / 1e6, oneLoad, timer.nsecsElapsed() / 1e6 / oneLoad);
        state.setSearchQuery(QString());
        const int landed = page->loadsLanded();
        runUntil([&] { return page->loadsLanded() > landed; });
    }

    // 4. Memory with the three pages loaded.
    const double firstPageOnly = residentMiB();
    auto liked = std::make_unique<MusicSplitPage>(true);
    auto recent = std::make_unique<MusicSplitPage>(false, true);
    // A record page loads once it is shown.
    liked->show();
    recent->show();
    runUntil([&] { return liked->loadsLanded() > 0 && recent->loadsLanded() > 0; });
    std::printf(
        "4. resident memory: %.1f MiB (%.1f MB) with three record pages (%lld + %lld + %lld rows), %.1f MiB "
        "with the first page alone (after the steps above), %.1f MiB before them; goal <= 150 MB\n",
        residentMiB(), residentMiB() * 1.048576, static_cast<long long>(page->passwords().size()),
        static_cast<long long>(liked->passwords().size()), static_cast<long long>(recent->passwords().size()),
        firstPageOnly, before);
    liked.reset();
    recent.reset();

    // 5. Reorder: the last record to the top of the whole view.
    {
        const QString copy = base.filePath(QStringLiteral("anchor.db"));
        QFile::copy(path, copy);
        const QString id = page->passwords().last().id();
        const int version = state.dataVersion();
        QElapsedTimer timer;
        timer.start();
        const double busy =
            runUntil([&] { return state.dataVersion() > version; }, [&] { page->_onReorder(id, 0); });
        const double ms = timer.nsecsElapsed() / 1e6;
        // The anchor: the same renumbering, one UPDATE per row in one transaction, by the sqlite3 program.
        QString script = QStringLiteral("BEGIN;");
        for (const RecordRow& row : page->passwords())
            script += QStringLiteral("UPDATE password SET sort_order = %1, pinned = %2 WHERE id = '%3';")
                          .arg(row.sortOrder)
                          .arg(row.pinned)
                          .arg(row.id());
        script += QStringLiteral("COMMIT;");
        const double anchor = sqliteCli(copy, script);
        std::printf(
            "5. reorder of a %lld-row view: %.1f ms to stored (longest UI stretch %.1f ms); sqlite3 program, "
            "same updates in one transaction: %.1f ms; goal <= 1000 ms\n",
            static_cast<long long>(page->passwords().size()), ms, busy, anchor);
    }
    return 0;
}
