// The program a user starts, in a real window, over vaults of 0, 100,000 (and, when asked,
// 1,000,000) records sealed here with the device key, outside the program. It drives
// lockwren_under_test (the program plus its control channel, built with the tests) and prints,
// round by round, alternated with the anchors:
//   1. start to the first record shown and selected (its notes in the detail pane), and the
//      longest user-interface stretch on the way;
//   2. resident memory after start, after every page was visited, after 20 searches;
//   3. a word typed into the search box (keys 50 ms apart) to its one match listed and selected
//      (its notes shown in the detail pane), against the sqlite3 program running the list's query
//      for that word (its own ".timer" figure);
//   4. a heart click and a pin on the selected record to its row repainted;
//   5. the longest user-interface stretch during start, the pages, the searches and the clicks,
//      with the most processor time the thread used in one (a stretch on a busy machine also holds
//      time given to other processes);
// and, in one more round, the memory figures without handing freed heap back to the system.
// Anchor: KeePassXC (Debian keepassxc) opening a database of as many entries, made here with
// keepassxc-cli import at its lowest key derivation time: start to its unlocked window, and its
// resident memory. KeePassXC has no channel for typed searches from outside, so its search is not
// timed. What is waited for is checked every 10 ms inside the program.
// Needs an X display and the keychain:
//   tests/harness/run_isolated.sh x11 build/bin/bench_program [records ...] [--rounds N]
#include "base/console.h"
#include "core/database/db_helper.h"
#include "core/database/sqlite_connection.h"
#include "core/records/record_row.h"
#include "utils/crypto_util.h"
#include "utils/device_key.h"

#include "support/await.h"
#include "support/running_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kSearches = 20;
constexpr int kKeyGapMs = 50;
constexpr int kIdleMs = 1000;
const QString kKeePassPassword = QStringLiteral("bench-password");

double median(QList<double> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024.0;
    }
    return -1;
}

double residentAfterIdle(qint64 pid) {
    QThread::msleep(kIdleMs);
    return residentMiB(pid);
}

QString accountOf(int i) {
    return QStringLiteral("user%1@example.invalid").arg(i);
}

QString notesOf(int i) {
    return QStringLiteral("备注 notes for record %1.").arg(i);
}

// Records shaped like real ones, every password and some one-time secrets sealed with the device
// key as the program seals them; hosts are distinct and never resolve (".invalid"). Record 0 is
// pinned and first in order, so it is the one shown and selected at start.
void fillVault(const QString& path, int count, const QByteArray& key) {
    SqliteConnection db(path);
    FieldSealer sealer(key);
    QRandomGenerator* random = QRandomGenerator::system();
    const auto nonce = [random] {
        QByteArray bytes(CryptoUtil::kNonceLength, Qt::Uninitialized);
        random->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return bytes;
    };
    const QString categories[] = {"cat_email", "cat_social", "cat_work", "cat_shopping", "cat_other"};
    db.execute(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        const QVariantList row{
            QString::number(1700000000000LL + i),
            QStringLiteral("站点 ") + n,
            accountOf(i),
            sealer.encrypt(QStringLiteral("Pw-%1-x9!").arg(i * 7919), nonce()),
            QStringLiteral("https://site%1.example.invalid/login").arg(i),
            notesOf(i),
            QStringLiteral("网站"),
            QStringLiteral("2024-05-01 12:34:56"),
            QStringLiteral("2024-06-%1 08:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            i % 7 == 0 ? 1 : 0,
            0,
            i,
            categories[i % 5],
            i % 50 == 0 ? 1 : 0,
            i % 10 == 0 ? QVariant(sealer.encrypt(QStringLiteral("JBSWY3DPEHPK3PXP"), nonce())) : QVariant(),
        };
        db.execute(
            QStringLiteral("INSERT INTO password (id, name, account, password, url, notes, type, "
                           "created_time, update_time, liked, isPrivate, sort_order, category_id, pinned, "
                           "totp_secret) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            row);
    }
    db.execute(QStringLiteral("COMMIT"));
}

QString sqlLiteral(const QVariant& value) {
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return value.toString();
    QString text = value.toString();
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The list's statement with its arguments written in, as a user of the sqlite3 program would.
QString inlineQuery(const RecordQuery& query) {
    QString sql;
    int next = 0;
    for (const QChar c : query.sql) {
        if (c == QLatin1Char('?') && next < query.args.size())
            sql += sqlLiteral(query.args.at(next++));
        else
            sql += c;
    }
    return sql;
}

// The query's own time as the sqlite3 program reports it (".timer"), without starting the program
// and opening the file.
double sqliteCli(const QString& path, const QString& sql) {
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {path});
    cli.write(".timer on\n" + sql.toUtf8() + ";\n");
    cli.closeWriteChannel();
    cli.waitForFinished(-1);
    const QByteArray output = cli.readAllStandardOutput();
    const int at = output.lastIndexOf("Run Time: real ");
    if (at < 0)
        return -1;
    return output.mid(at + 15).split(' ').first().toDouble() * 1000.0;
}

// The longest stretch the program's user-interface thread did not answer, and the most processor
// time it used in one stretch (the rest of a stretch is time the machine gave to other processes).
struct Stretch {
    double wallMs = -1;
    double cpuMs = -1;
    void widen(const Stretch& other) {
        wallMs = std::max(wallMs, other.wallMs);
        cpuMs = std::max(cpuMs, other.cpuMs);
    }
};

Stretch takeStretch(RunningProgram& program) {
    const QStringList parts = program.command(QStringLiteral("stretch")).split(QLatin1Char(' '));
    if (parts.size() != 2)
        return {};
    return {parts.at(0).toDouble(), parts.at(1).toDouble()};
}

// BENCH_TRACE=1 prints the resident memory after each page and the stretch after each key.
bool tracing() {
    return qEnvironmentVariableIsSet("BENCH_TRACE");
}

struct OurRound {
    double firstRecordMs = -1;
    Stretch startStretch;
    double memoryAfterStart = -1;
    double memoryAfterPages = -1;
    double memoryAfterSearches = -1;
    Stretch pagesStretch;
    QList<double> searchMs;
    QList<double> searchAnchorMs;
    Stretch searchStretch;
    QList<double> heartMs;
    QList<double> pinMs;
    Stretch clickStretch;
};

bool waitUntil(RunningProgram& program, const QString& command, const QString& answer, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        if (program.command(command) == answer)
            return true;
        QThread::msleep(10);
    }
    return false;
}

double commandMs(RunningProgram& program, const QString& line, int limitMs = 60000) {
    const QString answer = program.command(line, limitMs);
    bool ok = false;
    const double ms = answer.toDouble(&ok);
    return ok ? ms : -1;
}

OurRound runOurs(const QString& vaultPath, int count, bool memoryTrim = true) {
    OurRound round;
    RunningProgram program;
    QElapsedTimer clock;
    clock.start();
    if (!program.start(120000)) {
        std::printf("  (the program did not start: %s)\n", qPrintable(program.output().right(400)));
        return round;
    }
    if (!memoryTrim)
        program.command(QStringLiteral("memorytrim 0"));
    const bool shown = count > 0
                           ? program.command(QStringLiteral("wait ") + notesOf(0) + QStringLiteral(" 120000"),
                                             130000) == QLatin1String("ok")
                           : waitUntil(program, QStringLiteral("settled"), QStringLiteral("1"), 120000);
    if (!shown) {
        std::printf("  (the first record was not shown)\n");
        return round;
    }
    round.firstRecordMs = clock.nsecsElapsed() / 1e6;
    round.startStretch = takeStretch(program);
    const qint64 pid = program.process().processId();
    round.memoryAfterStart = residentAfterIdle(pid);

    // Every page once, each until its lists have landed, then back to the records.
    program.command(QStringLiteral("stretch"));
    for (int page = 1; page <= 12; ++page) {
        program.command(QStringLiteral("page %1").arg(page));
        waitUntil(program, QStringLiteral("settled"), QStringLiteral("1"), 120000);
        QThread::msleep(200);
        if (tracing()) {
            const Stretch shown = takeStretch(program);
            round.pagesStretch.widen(shown);
            std::printf("    page %d: %.1f MiB, stretch %.1f ms, processor %.1f ms\n", page, residentMiB(pid),
                        shown.wallMs, shown.cpuMs);
        }
    }
    program.command(QStringLiteral("page 0"));
    waitUntil(program, QStringLiteral("settled"), QStringLiteral("1"), 120000);
    round.pagesStretch.widen(takeStretch(program));
    round.memoryAfterPages = residentAfterIdle(pid);

    // Searches for one record each, spread over the vault, typed key by key.
    if (count > 0) {
        program.command(QStringLiteral("click 搜索名称/账号/网址"));
        program.command(QStringLiteral("stretch"));
        for (int s = 0; s < kSearches; ++s) {
            const int target = int((qint64(count - 1) * (2 * s + 1)) / (2 * kSearches));
            const QString word = QStringLiteral("user%1@").arg(target);
            program.command(QStringLiteral("key Ctrl+A"));
            for (int c = 0; c < word.size(); ++c) {
                if (c > 0)
                    QThread::msleep(kKeyGapMs);
                program.command(QStringLiteral("type ") + word.at(c));
                if (tracing()) {
                    const Stretch key = takeStretch(program);
                    round.searchStretch.widen(key);
                    std::printf("    \"%s\": stretch %.1f ms, processor %.1f ms\n",
                                qPrintable(word.left(c + 1)), key.wallMs, key.cpuMs);
                }
            }
            QElapsedTimer result;
            result.start();
            // Its notes show only in the detail pane, once the one match is listed and selected
            // (a shorter prefix may already list it among others).
            if (program.command(QStringLiteral("wait ") + notesOf(target) + QStringLiteral(" 60000"),
                                70000) == QLatin1String("ok"))
                round.searchMs << result.nsecsElapsed() / 1e6;
            round.searchAnchorMs << sqliteCli(
                vaultPath, inlineQuery(buildRecordQuery(false, QStringLiteral("all"), word)));
        }
        round.searchStretch.widen(takeStretch(program));
        round.memoryAfterSearches = residentAfterIdle(pid);

        // A heart and a pin on the selected record (the last search's), each done and undone.
        program.command(QStringLiteral("stretch"));
        for (int i = 0; i < 2; ++i) {
            round.heartMs << commandMs(program, QStringLiteral("timed click 切换收藏"));
            program.command(QStringLiteral("click 更多"));
            const QString entry = i == 0 ? QStringLiteral("置顶") : QStringLiteral("取消置顶");
            round.pinMs << commandMs(program, QStringLiteral("timed menu ") + entry);
        }
        round.clickStretch = takeStretch(program);
    }
    program.process().kill();
    program.process().waitForFinished(10000);
    return round;
}

// ---- KeePassXC -----------------------------------------------------------------------------

QString xmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

bool makeKeePassDatabase(const QString& folder, int count, QString* database) {
    const QString xmlPath = QDir(folder).filePath(QStringLiteral("entries.xml"));
    QFile xml(xmlPath);
    if (!xml.open(QIODevice::WriteOnly))
        return false;
    xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><Generator>bench</Generator>"
              "</Meta><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Root</Name>\n");
    const auto field = [](const char* key, const QString& value) {
        return QStringLiteral("<String><Key>%1</Key><Value>%2</Value></String>")
            .arg(QLatin1String(key), xmlEscaped(value));
    };
    for (int i = 0; i < count; ++i) {
        QByteArray uuid(16, '\0');
        qToBigEndian<quint32>(quint32(i + 1), uuid.data() + 12);
        const QString entry =
            QStringLiteral("<Entry><UUID>%1</UUID>").arg(QString::fromLatin1(uuid.toBase64())) +
            field("Title", QStringLiteral("站点 %1").arg(i)) + field("UserName", accountOf(i)) +
            field("Password", QStringLiteral("Pw-%1-x9!").arg(i * 7919)) +
            field("URL", QStringLiteral("https://site%1.example.invalid/login").arg(i)) +
            field("Notes", notesOf(i)) + QStringLiteral("</Entry>\n");
        xml.write(entry.toUtf8());
    }
    xml.write("</Group></Root></KeePassFile>\n");
    xml.close();
    *database = QDir(folder).filePath(QStringLiteral("entries.kdbx"));
    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    // The lowest decryption time it takes, so unlocking costs little of the figure.
    cli.start(QStringLiteral("keepassxc-cli"),
              {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-t"),
               QStringLiteral("100"), xmlPath, *database});
    cli.write((kKeePassPassword + QLatin1Char('\n') + kKeePassPassword + QLatin1Char('\n')).toUtf8());
    cli.closeWriteChannel();
    cli.waitForFinished(-1);
    if (cli.exitCode() != 0 || !QFile::exists(*database)) {
        std::printf("  (keepassxc-cli import failed: %s)\n", cli.readAll().constData());
        return false;
    }
    return true;
}

// Watches the display for a top-level window of a process whose title holds a text.
class TitleWatch {
public:
    TitleWatch() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
        m_nameAtom = atom("_NET_WM_NAME");
        m_utf8Atom = atom("UTF8_STRING");
        m_ok = m_pidAtom != XCB_NONE && m_nameAtom != XCB_NONE;
    }
    ~TitleWatch() { xcb_disconnect(m_connection); }
    bool ok() const { return m_ok; }

    bool waitForTitle(qint64 pid, const QString& wanted, const QString& unwanted, qint64 limitMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limitMs) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
            bool found = false;
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
                    if (property(children[i], m_pidAtom, XCB_ATOM_CARDINAL).toUInt() != quint64(pid))
                        continue;
                    const QString title = QString::fromUtf8(property(children[i], m_nameAtom, m_utf8Atom));
                    found = title.contains(wanted) && !title.contains(unwanted);
                }
                free(tree);
            }
            if (found)
                return true;
            QThread::msleep(5);
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        free(reply);
        return result;
    }

    // A property's bytes; a CARDINAL comes back as its number's text.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply && xcb_get_property_value_length(reply) > 0) {
            const char* data = static_cast<const char*>(xcb_get_property_value(reply));
            if (type == XCB_ATOM_CARDINAL)
                value = QByteArray::number(*reinterpret_cast<const quint32*>(data));
            else
                value = QByteArray(data, xcb_get_property_value_length(reply));
        }
        free(reply);
        return value;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_NONE;
    xcb_atom_t m_nameAtom = XCB_NONE;
    xcb_atom_t m_utf8Atom = XCB_NONE;
    bool m_ok = false;
};

struct PeerRound {
    double shownMs = -1;
    double memory = -1;
};

PeerRound runKeePassXC(const QString& database) {
    PeerRound round;
    TitleWatch watch;
    if (!watch.ok())
        return round;
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    peer.setProcessEnvironment(env);
    peer.setStandardOutputFile(QProcess::nullDevice());
    peer.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    peer.start(QStringLiteral("keepassxc"), {QStringLiteral("--pw-stdin"), database});
    if (!peer.waitForStarted(30000))
        return round;
    peer.write((kKeePassPassword + QLatin1Char('\n')).toUtf8());
    // Written now: the wait below does not run an event loop that would write it later.
    peer.waitForBytesWritten(10000);
    peer.closeWriteChannel();
    // Its title names the database once it is open, and says "[Locked]" while it is not.
    if (watch.waitForTitle(peer.processId(), QStringLiteral("entries"), QStringLiteral("Locked"), 120000)) {
        round.shownMs = clock.nsecsElapsed() / 1e6;
        round.memory = residentAfterIdle(peer.processId());
    }
    peer.kill();
    peer.waitForFinished(10000);
    return round;
}

void printFigure(const char* label, const QList<double>& values, const char* unit) {
    QStringList each;
    for (double v : values)
        each << (v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 1));
    std::printf("  %-58s median %8.1f %s   (rounds: %s)\n", label, median(values), unit,
                qPrintable(each.join(QStringLiteral(", "))));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QList<int> counts;
    int rounds = 3;
    bool fillOnly = false;
    bool withoutPeer = false; // KeePassXC needs minutes and gigabytes for a million entries
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--fill-only"))
            fillOnly = true;
        else if (args.at(i) == QLatin1String("--without-peer"))
            withoutPeer = true;
        else
            counts << args.at(i).toInt();
    }
    if (counts.isEmpty())
        counts = {0, 100000};
    if (!QFile::exists(RunningProgram::builtProgram())) {
        std::printf("lockwren_under_test is not beside this program: build with the tests on\n");
        return 1;
    }
    const bool havePeer = !withoutPeer &&
                          !QStandardPaths::findExecutable(QStringLiteral("keepassxc")).isEmpty() &&
                          !QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli")).isEmpty();
    Console::setSink([](const QString&) {});

    // For profiling the program by hand: the vault of the data folder the environment names
    // (ALLUSERSPROFILE) is filled, and nothing is run.
    if (fillOnly) {
        await(DBHelper::database());
        const QByteArray key = await(DeviceKeyManager::getOrCreateKey());
        fillVault(DBHelper::databasePath(), counts.value(0), key);
        await(DBHelper::closeConnection());
        std::printf("filled %s\n", qPrintable(DBHelper::databasePath()));
        return 0;
    }

    for (const int count : counts) {
        QTemporaryDir base;
        qputenv("ALLUSERSPROFILE", base.path().toUtf8());
        await(DBHelper::database());
        const QByteArray key = await(DeviceKeyManager::getOrCreateKey());
        const QString path = DBHelper::databasePath();
        QElapsedTimer filling;
        filling.start();
        fillVault(path, count, key);
        await(DBHelper::closeConnection());
        std::printf("vault of %d records (sealed here in %.1f s)\n", count, filling.elapsed() / 1000.0);
        std::fflush(stdout);

        QString database;
        const bool peerReady = havePeer && count > 0 && makeKeePassDatabase(base.path(), count, &database);
        QList<OurRound> ours;
        QList<PeerRound> peers;
        for (int r = 0; r < rounds; ++r) {
            ours << runOurs(path, count);
            if (peerReady)
                peers << runKeePassXC(database);
        }
        // What handing freed heap back to the system saves: one more round without it.
        const OurRound untrimmed = count > 0 ? runOurs(path, count, false) : OurRound{};

        const auto collect = [&](auto member) {
            QList<double> values;
            for (const OurRound& round : ours)
                values << round.*member;
            return values;
        };
        const auto collectMedian = [&](auto member) {
            QList<double> values;
            for (const OurRound& round : ours)
                values << median(round.*member);
            return values;
        };
        const auto collectMax = [&](auto member) {
            QList<double> values;
            for (const OurRound& round : ours)
                values << ((round.*member).isEmpty()
                               ? -1.0
                               : *std::max_element((round.*member).begin(), (round.*member).end()));
            return values;
        };
        const auto printStretch = [&](const char* label, Stretch OurRound::*member) {
            QList<double> wall, cpu;
            for (const OurRound& round : ours) {
                wall << (round.*member).wallMs;
                cpu << (round.*member).cpuMs;
            }
            printFigure(label, wall, "ms");
            printFigure("     of it the UI thread's own processor time, at most", cpu, "ms");
        };
        printFigure("1. start to the first record shown and selected", collect(&OurRound::firstRecordMs),
                    "ms");
        printStretch("   longest UI stretch during start", &OurRound::startStretch);
        printFigure("2. resident memory after start", collect(&OurRound::memoryAfterStart), "MiB");
        printFigure("   after visiting every page", collect(&OurRound::memoryAfterPages), "MiB");
        printStretch("   longest UI stretch while visiting the pages", &OurRound::pagesStretch);
        if (count > 0) {
            printFigure("   after 20 searches", collect(&OurRound::memoryAfterSearches), "MiB");
            printFigure("3. typed word to its result (median of 20 per round)",
                        collectMedian(&OurRound::searchMs), "ms");
            printFigure("   sqlite3 running the list's query (median of 20)",
                        collectMedian(&OurRound::searchAnchorMs), "ms");
            QList<double> ratios;
            for (const OurRound& round : ours)
                ratios << median(round.searchMs) / median(round.searchAnchorMs);
            printFigure("   ratio ours / sqlite3", ratios, "x");
            printStretch("   longest UI stretch during the searches", &OurRound::searchStretch);
            printFigure("4. heart click to the row repainted (slowest of 2)", collectMax(&OurRound::heartMs),
                        "ms");
            printFigure("   pin to the row repainted (slowest of 2)", collectMax(&OurRound::pinMs), "ms");
            printStretch("   longest UI stretch during the clicks", &OurRound::clickStretch);
        }
        if (count > 0)
            std::printf("  without handing freed heap back (one round): %.1f MiB after start, %.1f after the "
                        "pages, %.1f after the searches\n",
                        untrimmed.memoryAfterStart, untrimmed.memoryAfterPages,
                        untrimmed.memoryAfterSearches);
        if (peerReady) {
            QList<double> shown, memory;
            for (const PeerRound& round : peers) {
                shown << round.shownMs;
                memory << round.memory;
            }
            printFigure("KeePassXC: start to its unlocked window (decryption time 100 ms)", shown, "ms");
            printFigure("KeePassXC: resident memory after start", memory, "MiB");
        } else if (count > 0) {
            std::printf(withoutPeer ? "  (KeePassXC not measured: --without-peer)\n"
                                    : "  (KeePassXC not measured: keepassxc and keepassxc-cli are needed)\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
