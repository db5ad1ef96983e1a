// Export and import of a vault of 10,000 records against openpyxl writing and reading the same rows,
// alternated in the same run; and the longest stretch the user-interface thread stays busy during an
// import (the window cannot repaint or take input meanwhile).
// Usage: tests/harness/run_isolated.sh offscreen build/bin/bench_spreadsheet [records] [rounds]
// (needs the secret store of that session; works in a temporary folder)
#include "base/console.h"
#include "core/database/db_helper.h"
#include "core/spreadsheet_exchange.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"
#include "utils/secure_random.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {
// Times encrypted-vault export and import to an .xlsx workbook, with openpyxl as the yardstick.
// main fills a temporary vault once, saves its export table as JSON for the Python script, then
// repeats export, openpyxl write, import, a separate workbook read and openpyxl read. Each round
// deletes the rows it imported, because the next one must start from the same records. The timings
// collect in parallel lists, one entry per round, from which the medians and per-round ratios are
// printed.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Sorts its own copy, so the caller's list keeps its round order, which the per-round ratios
// depend on. An even count gives the upper of the two middle values: with four entries, index 2,
// the third smallest. An empty list gives 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Seconds openpyxl reports for one operation; negative when it could not run.
double openpyxl(const QStringList& args) {
    QProcess p;
    p.start(kPython, QStringList{QStringLiteral(LOCKWREN_BENCH_DIR "/openpyxl_anchor.py")} + args);
    // The limit is in milliseconds, so the script gets ten minutes. The wait blocks this thread
    // without running the event loop.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "openpyxl failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return p.readAllStandardOutput().trimmed().toDouble();
}

// Needs the password table to exist already, since it opens the file on its own connection and
// only inserts.
void fillVault(const QByteArray& key, int count) {
    SqliteConnection db(DBHelper::databasePath());
    // One transaction around all the inserts; otherwise SQLite would commit each row separately
    // and the fill would take far longer.
    db.execute(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        // Every record gets a fresh nonce, as encrypting twice under one key must not reuse one.
        const QString password = CryptoUtil::encryptWithKey(QStringLiteral("Pw-%1-!x7").arg(i), key,
                                                            SecureRandom::bytes(CryptoUtil::kNonceLength));
        // The ids are digits only, which the clean-up after each round relies on. Records 0, 3, 6
        // and so on get category "x", which has no entry in main's name map; the others get
        // "cat_work", which has one.
        db.execute(
            QStringLiteral("INSERT INTO password (id, name, account, password, url, notes, created_time, "
                           "update_time, category_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QString::number(1700000000000LL + i), QStringLiteral("站点 ") + n,
             QStringLiteral("user") + n + QStringLiteral("@example.com"), password,
             QStringLiteral("https://site") + n + QStringLiteral(".example.com/login"),
             QStringLiteral("备注 notes for record ") + n, QStringLiteral("2024-05-01 12:34:56"),
             QStringLiteral("2024-06-01 08:00:00"),
             i % 3 ? QStringLiteral("cat_work") : QStringLiteral("x")});
    }
    db.execute(QStringLiteral("COMMIT"));
}

// The longest time between the event loop waking and going back to wait.
class BusyMeter {
public:
    // Needs the application object to exist, as the thread's event dispatcher comes with it.
    BusyMeter() {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        // m_context ties both connections to this object's lifetime. The dispatcher outlives the
        // meter, and without the context its signals would still call lambdas holding a dangling
        // this.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_context,
                         [this] { m_clock.restart(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_context, [this] {
            // The clock is invalid until the first wake-up and again after each stretch, so time
            // spent waiting is never counted as busy.
            if (m_clock.isValid())
                m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.invalidate();
        });
    }
    double longestMs() const { return m_longest; }

private:
    QObject m_context;
    QElapsedTimer m_clock;
    double m_longest = 0;
};
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    QTemporaryDir base;
    // Must come before the database is first opened, because the vault's location is taken from
    // this environment setting.
    BenchVault::useTemporaryBase(base);
    int consoleLines = 0;
    Console::setSink([&consoleLines](const QString&) { ++consoleLines; });

    // Opens the vault first so that its file and tables are there for fillVault.
    await(DBHelper::database());
    const QByteArray key = await(DeviceKeyManager::getOrCreateKey());
    fillVault(key, records);
    const QHash<QString, QString> names{{QStringLiteral("cat_work"), QStringLiteral("工作")}};

    // The rows both sides write: the export's own table.
    const SpreadsheetExchange::ExportTable table = await(SpreadsheetExchange::prepareExport(names));
    // One inner array per sheet row, the header first, so openpyxl writes the same cells as our
    // export.
    QJsonArray json{QJsonArray::fromStringList(SpreadsheetExchange::exportHeader())};
    for (const QByteArrayList& row : table.rows) {
        QJsonArray cells;
        for (const QByteArray& cell : row)
            cells << QString::fromUtf8(cell);
        json << cells;
    }
    const QString rowsPath = base.filePath(QStringLiteral("rows.json"));
    QFile rowsFile(rowsPath);
    rowsFile.open(QIODevice::WriteOnly);
    rowsFile.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
    // Closing flushes the buffered JSON to disk before the Python process reads it.
    rowsFile.close();

    const QString ours = base.filePath(QStringLiteral("ours.xlsx"));
    const QString theirs = base.filePath(QStringLiteral("openpyxl.xlsx"));
    QList<double> exportOurs, exportAnchor, importOurs, importAnchor, busy, exportRead, importRead;
    Database* db = await(DBHelper::database());
    for (int round = 0; round < rounds; ++round) {
        // Export: key read, decryption of every password, workbook written.
        QElapsedTimer timer;
        timer.start();
        SpreadsheetExchange::ExportTable t = await(SpreadsheetExchange::prepareExport(names));
        // The timer keeps running, so the export figure below includes this one: 40 ms here and
        // 100 ms there means 60 ms went on writing.
        exportRead << timer.nsecsElapsed() / 1e6;
        await(SpreadsheetExchange::writeExport(ours, std::move(t)));
        exportOurs << timer.nsecsElapsed() / 1e6;
        // The script reports seconds; the lists hold milliseconds.
        exportAnchor << openpyxl({QStringLiteral("write"), rowsPath, theirs}) * 1000;

        // Import of the same workbook: reading, encryption, database writes.
        BusyMeter meter;
        timer.restart();
        // The task is move-only, so the read is handed to the import by move and its time counts
        // towards the import.
        QCoro::Task<XlsxWorkbook> reading = SpreadsheetExchange::readWorkbook(ours);
        const int imported = await(SpreadsheetExchange::importWorkbook(std::move(reading)));
        importOurs << timer.nsecsElapsed() / 1e6;
        // How much of it is reading the workbook, on its own.
        timer.restart();
        await(SpreadsheetExchange::readWorkbook(ours));
        importRead << timer.nsecsElapsed() / 1e6;
        // Taken before the openpyxl call below, whose wait blocks this thread. The figure also
        // covers the separate workbook read just above.
        busy << meter.longestMs();
        if (imported != records)
            std::fprintf(stderr, "imported %d of %d\n", imported, records);
        importAnchor << openpyxl({QStringLiteral("read"), ours}) * 1000;
        // Back to the original vault for the next round.
        await(db->execute(QStringLiteral("DELETE FROM password WHERE id LIKE '%\\_%' ESCAPE '\\'")));
        std::printf("round %d: export %.0f ms (openpyxl %.0f ms), import %.0f ms (openpyxl read %.0f ms), "
                    "longest UI-thread stretch %.1f ms\n",
                    round + 1, exportOurs.last(), exportAnchor.last(), importOurs.last(), importAnchor.last(),
                    busy.last());
        // Shows each round's line at once even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    const double eo = median(exportOurs), ea = median(exportAnchor), io = median(importOurs),
                 ia = median(importAnchor);
    std::printf("\n%d records, median of %d alternated rounds\n", records, rounds);
    std::printf("export (ours, with decryption):       %8.0f ms   (records read and decrypted in %.0f ms)\n",
                eo, median(exportRead));
    // Anchor time over ours: 3000 ms against 500 ms prints 6.0x, and a value below 1 means ours
    // was slower.
    std::printf("export anchor (openpyxl write only):   %8.0f ms   ours is %.1fx faster\n", ea, ea / eo);
    std::printf("import (ours, with encryption + DB):   %8.0f ms   (reading the workbook alone: %.0f ms)\n",
                io, median(importRead));
    std::printf("import anchor (openpyxl read only):    %8.0f ms   ours is %.1fx faster\n", ia, ia / io);
    // The machine's speed can drift between rounds; each round's ratio compares runs seconds apart.
    auto ratios = [](const QList<double>& anchor, const QList<double>& ours) {
        QList<double> out;
        for (qsizetype i = 0; i < ours.size(); ++i)
            out << anchor.at(i) / ours.at(i);
        return out;
    };
    const QList<double> er = ratios(exportAnchor, exportOurs), ir = ratios(importAnchor, importOurs);
    std::printf("round by round, ours is faster by: export median %.1fx (%.1f to %.1f), import median %.1fx "
                "(%.1f to %.1f)\n",
                median(er), *std::min_element(er.cbegin(), er.cend()),
                *std::max_element(er.cbegin(), er.cend()), median(ir),
                *std::min_element(ir.cbegin(), ir.cend()), *std::max_element(ir.cbegin(), ir.cend()));
    // The maximum rather than the median, since a single long freeze is what a user would notice.
    std::printf("longest UI-thread busy stretch during an import: %.1f ms (worst round)\n",
                *std::max_element(busy.begin(), busy.end()));
    // Counts this process over its whole run, the fill included, but not the Python children.
    std::printf("peak memory: %.1f MiB\n", BenchVault::peakMemoryMiB());
    return 0;
}
