// Importing other password managers' files end to end (file read, duplicate check against the vault,
// sealing, database writes, the snapshot before) and exporting KeePass 2 XML (vault read, opening
// every secret, owner-only file), against KeePassXC's own command-line program on the same records in
// the same run, alternated. Also the longest stretch the user-interface thread stays busy during our
// import (the window cannot repaint or take input meanwhile).
// Usage: tests/harness/run_isolated.sh offscreen build/bin/bench_peer_import [records] [rounds]
// (needs the secret store of that session and keepassxc-cli; works in a temporary folder)
#include "base/console.h"
#include "core/database/db_helper.h"
#include "core/peers/peer_export.h"
#include "core/peers/peer_import.h"
#include "core/records/record_store.h"
#include "desktop/file_dialogs.h"
#include "pages/content/music_split_page.h"
#include "pages/content/peer_export_dialog.h"
#include "utils/device_key.h"
#include "utils/off_thread.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
const QString kDbPassword = QStringLiteral("pw");
// The smallest key derivation time keepassxc-cli accepts, in ms: its figures then hold as little
// key derivation as it allows.
const QString kKdfMs = QStringLiteral("100");

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QList<PeerRecord> makeRecords(int count) {
    QList<PeerRecord> out;
    out.reserve(count);
    const QDateTime when(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        PeerRecord r;
        r.name = QStringLiteral("站点 %1").arg(i);
        r.account = QStringLiteral("user%1@example.com").arg(i);
        r.password = QStringLiteral("p@ss,\"word\" %1").arg(i);
        r.url = QStringLiteral("https://site%1.example.com/login").arg(i);
        r.notes = i % 10 == 0 ? QStringLiteral("第一行\n第二行") : QString();
        r.category = QStringLiteral("分类 %1").arg(i % 20);
        r.created = when;
        r.updated = when;
        out << r;
    }
    return out;
}

// Milliseconds keepassxc-cli takes for args; negative when it fails.
double keepassxc(const QStringList& args, const QStringList& input) {
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("keepassxc-cli"), args);
    p.write((input.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(3600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "keepassxc-cli failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

// How long the user-interface thread stays away from its event loop: a timer due every 2 ms records
// the largest gap between its calls (less its 2 ms), as the wall clock sees it and as the thread's own
// processor time does. On a loaded machine the wall gap also holds the time the thread waited for a
// core; its processor time in the gap is the work it did there.
class BusyMeter {
public:
    BusyMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const double cpu = threadCpuMs();
            if (m_clock.isValid()) {
                m_longestWall = std::max(m_longestWall, m_clock.nsecsElapsed() / 1e6 - kTickMs);
                if (cpu - m_cpu > m_longestCpu) {
                    m_longestCpu = cpu - m_cpu;
                    m_longestEndedAt = m_since.nsecsElapsed() / 1e6;
                }
            }
            m_cpu = cpu;
            m_clock.restart();
        });
        m_timer.start(kTickMs);
        m_since.start();
    }
    double longestWallMs() const { return m_longestWall; }
    double longestCpuMs() const { return m_longestCpu; }
    // When the longest stretch of work ended, in ms from the meter's start.
    double longestEndedAtMs() const { return m_longestEndedAt; }

private:
    static double threadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    static constexpr int kTickMs = 2;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_cpu = 0;
    double m_longestWall = 0;
    double m_longestCpu = 0;
    double m_longestEndedAt = 0;
    QElapsedTimer m_since;
};

// As the dialog does it: the file read off the user-interface thread, then stored.
QCoro::Task<int> importFile(QString path) {
    auto read = [path]() { return std::make_shared<PeerReadout>(PeerImport::readFile(path)); };
    std::shared_ptr<PeerReadout> readout = co_await OffThread::run(read);
    QList<PeerRecord> records = std::move(readout->records);
    OffThread::release(std::move(readout));
    RecordStore::PeerImportResult result =
        co_await RecordStore::instance().importPeerRecords(std::move(records), true);
    // The dialog hands the ids to the undo offer, which lets them go on a worker.
    OffThread::release(std::make_shared<QStringList>(std::move(result.addedIds)));
    co_return result.imported;
}

// Empties the vault between rounds.
void emptyVault() {
    Database* db = await(DBHelper::database());
    await(db->execute(QStringLiteral("DELETE FROM password")));
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    if (QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli")).isEmpty()) {
        std::fprintf(stderr, "keepassxc-cli is not installed\n");
        return 1;
    }
    QTemporaryDir base;
    BenchVault::useTemporaryBase(base);
    Console::setSink([](const QString&) {});
    await(DBHelper::database());
    await(DeviceKeyManager::getOrCreateKey());

    const QList<PeerRecord> records = makeRecords(count);
    const QString csv = base.filePath(QStringLiteral("chrome.csv"));
    const QString xml = base.filePath(QStringLiteral("keepass.xml"));
    PeerExport::writePrivately(csv, PeerExport::browserCsv(records));
    PeerExport::writePrivately(xml, PeerExport::keePassXml(records));
    std::printf("%d records; keepassxc-cli with the smallest key derivation time it accepts (-t %s ms)\n",
                count, qPrintable(kKdfMs));
    std::printf("keepassxc-cli 2.7 imports KeePass XML only: the anchor of both imports is its import of "
                "the same records as XML\n");
    std::fflush(stdout);

    MusicSplitPage page; // the export reports through a page's toast, as from the menu
    QList<double> csvOurs, xmlOurs, importAnchor, exportOurs, exportAnchor, busy, busyWall;
    for (int round = 0; round < rounds; ++round) {
        const QString kdbx = base.filePath(QStringLiteral("anchor-%1.kdbx").arg(round));
        QElapsedTimer timer;

        emptyVault();
        {
            BusyMeter meter;
            timer.start();
            const int imported = await(importFile(csv));
            csvOurs << timer.nsecsElapsed() / 1e6;
            busy << meter.longestCpuMs();
            busyWall << meter.longestWallMs();
            std::printf("  CSV import: longest UI-thread work %.1f ms, ended %.0f ms into it\n", busy.last(),
                        meter.longestEndedAtMs());
            if (imported != count)
                std::fprintf(stderr, "CSV: imported %d of %d\n", imported, count);
        }
        importAnchor << keepassxc({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"),
                                   QStringLiteral("-t"), kKdfMs, xml, kdbx},
                                  {kDbPassword, kDbPassword});
        emptyVault();
        {
            BusyMeter meter;
            timer.restart();
            const int imported = await(importFile(xml));
            xmlOurs << timer.nsecsElapsed() / 1e6;
            busy << meter.longestCpuMs();
            busyWall << meter.longestWallMs();
            std::printf("  XML import: longest UI-thread work %.1f ms, ended %.0f ms into it\n", busy.last(),
                        meter.longestEndedAtMs());
            if (imported != count)
                std::fprintf(stderr, "XML: imported %d of %d\n", imported, count);
        }
        // Export of the vault just imported, and KeePassXC's export of its database of the same.
        const QString out = base.filePath(QStringLiteral("ours-%1.xml").arg(round));
        FileDialogs::setNextFileName(out);
        timer.restart();
        await(PeerExportDialog::exportVault(&page, PeerExportDialog::Kind::KeePassXml));
        exportOurs << timer.nsecsElapsed() / 1e6;
        if (!QFileInfo::exists(out))
            std::fprintf(stderr, "our export wrote no file\n");
        exportAnchor << keepassxc({QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"),
                                   QStringLiteral("xml"), kdbx},
                                  {kDbPassword});
        std::printf(
            "round %d: import CSV %.0f ms, import XML %.0f ms (keepassxc-cli import %.0f ms); "
            "export XML %.0f ms (keepassxc-cli export %.0f ms); longest UI-thread stretch %.1f ms busy "
            "(%.1f ms wall)\n",
            round + 1, csvOurs.last(), xmlOurs.last(), importAnchor.last(), exportOurs.last(),
            exportAnchor.last(), std::max(busy[busy.size() - 2], busy.last()),
            std::max(busyWall[busyWall.size() - 2], busyWall.last()));
        std::fflush(stdout);
    }
    const double co = median(csvOurs), xo = median(xmlOurs), ia = median(importAnchor),
                 eo = median(exportOurs), ea = median(exportAnchor);
    std::printf("\n%d records, median of %d alternated rounds\n", count, rounds);
    std::printf("import Chrome CSV (ours, end to end):    %8.0f ms   keepassxc-cli import / ours: %.2f\n", co,
                ia / co);
    std::printf("import KeePass XML (ours, end to end):   %8.0f ms   keepassxc-cli import / ours: %.2f\n", xo,
                ia / xo);
    std::printf("keepassxc-cli import (XML, -t %s):       %8.0f ms\n", qPrintable(kKdfMs), ia);
    std::printf("export KeePass XML (ours, end to end):   %8.0f ms   keepassxc-cli export / ours: %.2f\n", eo,
                ea / eo);
    std::printf("keepassxc-cli export (XML, -t %s):       %8.0f ms\n", qPrintable(kKdfMs), ea);
    std::printf(
        "longest UI-thread stretch during our imports: %.1f ms of its own work, %.1f ms wall (worst)\n",
        *std::max_element(busy.cbegin(), busy.cend()), *std::max_element(busyWall.cbegin(), busyWall.cend()));
    std::printf("peak memory: %.1f MiB\n", BenchVault::peakMemoryMiB());
    return 0;
}
