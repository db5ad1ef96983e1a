// Start of the real program until its window is mapped on the X display (the MapNotify event of
// the program's own top-level window, told apart by _NET_WM_PID), and its resident memory after
// two idle seconds. Two data folders take turns, run by run: an empty vault and a vault file
// holding 100,000 records. The figure ends at the window's map: whatever the record page reads
// after that is not in it. Runs build/bin/lockwren as a child with a throw-away data folder; the
// update check goes to a closed local port. Needs an X display:
//   tests/harness/run_isolated.sh x11 build/bin/bench_first_frame [runs]
#include "core/database/db_helper.h"

#include "support/await.h"
#include "vault_fill.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kIdleMs = 2000;
constexpr int kRecords = 100000;

qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Watches the root window of the display for top-level windows being mapped.
class MapWatch {
public:
    MapWatch() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            m_pidAtom = atom->atom;
            free(atom);
        }
        xcb_flush(m_connection);
        m_ok = m_pidAtom != XCB_NONE;
    }
    ~MapWatch() { xcb_disconnect(m_connection); }

    bool ok() const { return m_ok; }

    // Waits until a window of process pid is mapped; false after limitMs.
    bool waitForMap(qint64 pid, const QElapsedTimer& clock, qint64 limitMs) {
        while (clock.elapsed() < limitMs) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event) {
                QThread::usleep(200);
                continue;
            }
            bool ours = false;
            if ((event->response_type & ~0x80) == XCB_MAP_NOTIFY)
                ours = windowPid(reinterpret_cast<xcb_map_notify_event_t*>(event)->window) == pid;
            free(event);
            if (ours)
                return true;
        }
        return false;
    }

    // Drops events left from an earlier run.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            free(event);
    }

private:
    qint64 windowPid(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        qint64 pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return pid;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_pidAtom = XCB_NONE;
    bool m_ok = false;
};

struct Figures {
    double mapMs = -1;
    qint64 rssKb = -1;
};

Figures startOnce(MapWatch& watch, const QString& dataFolder, const QString& program) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ALLUSERSPROFILE"), dataFolder);
    env.insert(QStringLiteral("LOCKWREN_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/version"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setWorkingDirectory(QFileInfo(program).absolutePath());

    Figures figures;
    watch.drain();
    QElapsedTimer clock;
    clock.start();
    child.start(program, {});
    if (child.waitForStarted(10000) && watch.waitForMap(child.processId(), clock, 60000)) {
        figures.mapMs = clock.nsecsElapsed() / 1e6;
        QThread::msleep(kIdleMs);
        figures.rssKb = residentKb(child.processId());
    }
    child.kill();
    child.waitForFinished(5000);
    return figures;
}

template <typename T> T medianOf(QList<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* label, const QList<Figures>& runs) {
    QList<double> maps;
    QList<qint64> rss;
    for (const Figures& f : runs) {
        maps << f.mapMs;
        rss << f.rssKb;
    }
    std::printf(
        "  %-36s start to window map: median %5.0f ms (min %.0f, max %.0f); resident after %d s: %lld KiB\n",
        label, medianOf(maps), *std::min_element(maps.begin(), maps.end()),
        *std::max_element(maps.begin(), maps.end()), kIdleMs / 1000, medianOf(rss));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lockwren"));
    if (!QFileInfo::exists(program)) {
        std::fprintf(stderr, "build the program first: %s\n", qPrintable(program));
        return 1;
    }
    MapWatch watch;
    if (!watch.ok()) {
        std::fprintf(stderr, "needs an X display: tests/harness/run_isolated.sh x11 %s\n", argv[0]);
        return 1;
    }
    const int runs = std::max(7, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 7);

    QTemporaryDir emptyBase, fullBase;
    BenchVault::useTemporaryBase(fullBase);
    await(DBHelper::database());
    BenchVault::addRecords(DBHelper::databasePath(), kRecords);
    await(DBHelper::closeConnection());

    QList<Figures> empty, full;
    for (int run = 0; run < runs; ++run) {
        // The order swaps every run, so neither folder always comes first.
        const bool emptyFirst = run % 2 == 0;
        const Figures a = startOnce(watch, (emptyFirst ? emptyBase : fullBase).path(), program);
        const Figures b = startOnce(watch, (emptyFirst ? fullBase : emptyBase).path(), program);
        if (a.mapMs < 0 || b.mapMs < 0) {
            std::fprintf(stderr, "the window was not mapped within 60 s\n");
            return 1;
        }
        empty << (emptyFirst ? a : b);
        full << (emptyFirst ? b : a);
    }
    std::printf(
        "real program, fresh process each, %d alternated runs of each (figure ends at the window's map)\n",
        runs);
    report("no vault yet (created at start)", empty);
    report("vault file holding 100,000 records", full);
    return 0;
}
