// Start of the real program to its first frame, and its resident memory once idle, for an empty
// vault and for one of 100,000 records. Runs build/bin/lockwren as a child process with a
// throw-away data folder; the update check is pointed at a closed local port.
#include "core/database/db_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kRuns = 3;
constexpr int kIdleMs = 2000;

template <typename T> T run(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        loop.quit();
    };
    auto running = runner();
    if (!result)
        loop.exec();
    return *result;
}

// Fills the vault of the current ALLUSERSPROFILE with count records in one statement.
void fillVault(int count) {
    Database* db = run(DBHelper::database());
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO password (id, name, account, password, url, notes, created_time, update_time, liked, "
        "sort_order, category_id, pinned) "
        "SELECT 'bench-' || i, 'Site ' || i, 'user' || i || '@example.com', "
        "'v1:AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==', 'https://site' || i || '.example.com', "
        "'note ' || i, '2024-01-01T00:00:00.000', '2024-01-01T00:00:00.000', i % 7 = 0, 0, NULL, i % 97 = 0 "
        "FROM n");
    // A named list: GCC 12 destroys a braced temporary passed to a coroutine twice.
    const QVariantList args{count};
    run(db->execute(sql, args));
    run([]() -> QCoro::Task<bool> {
        co_await DBHelper::closeConnection();
        co_return true;
    }());
}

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

QString ask(QLocalSocket& socket, const QByteArray& line) {
    socket.write(line + '\n');
    socket.flush();
    while (!socket.canReadLine() && socket.waitForReadyRead(1000)) {
    }
    return QString::fromUtf8(socket.readLine()).trimmed();
}

struct Figures {
    double firstFrameMs = -1;
    qint64 rssKb = -1;
};

Figures startOnce(const QString& dataFolder, const QString& program) {
    const QString socketPath = QDir(dataFolder).filePath(QStringLiteral("control"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ALLUSERSPROFILE"), dataFolder);
    env.insert(QStringLiteral("LOCKWREN_TEST_CONTROL"), socketPath);
    env.insert(QStringLiteral("LOCKWREN_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/version"));
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setWorkingDirectory(QFileInfo(program).absolutePath());

    Figures figures;
    QElapsedTimer clock;
    clock.start();
    child.start(program, {});
    if (!child.waitForStarted(10000))
        return figures;
    QLocalSocket socket;
    while (clock.elapsed() < 30000) {
        if (socket.state() != QLocalSocket::ConnectedState) {
            socket.connectToServer(socketPath);
            if (!socket.waitForConnected(5)) {
                socket.abort();
                QThread::msleep(2);
                continue;
            }
        }
        if (ask(socket, "state").contains(QStringLiteral("firstframe=1"))) {
            figures.firstFrameMs = clock.nsecsElapsed() / 1e6;
            break;
        }
        QThread::msleep(2);
    }
    QThread::msleep(kIdleMs);
    figures.rssKb = residentKb(child.processId());
    child.kill();
    child.waitForFinished(5000);
    return figures;
}

void measure(const char* label, int records, const QString& program) {
    QTemporaryDir dir;
    qputenv("ALLUSERSPROFILE", dir.path().toLocal8Bit());
    if (records > 0) {
        QElapsedTimer fill;
        fill.start();
        fillVault(records);
        std::printf("%-22s vault filled with %d records in %lld ms\n", label, records, fill.elapsed());
    }
    QList<double> frames;
    QList<qint64> rss;
    for (int i = 0; i < kRuns; ++i) {
        const Figures f = startOnce(dir.path(), program);
        frames << f.firstFrameMs;
        rss << f.rssKb;
    }
    std::sort(frames.begin(), frames.end());
    std::sort(rss.begin(), rss.end());
    std::printf("%-22s start to first frame: median %.0f ms (min %.0f, max %.0f) over %d runs\n", label,
                frames[kRuns / 2], frames.first(), frames.last(), kRuns);
    std::printf("%-22s resident memory after %d s idle: median %lld KiB\n", label, kIdleMs / 1000,
                rss[kRuns / 2]);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lockwren"));
    if (!QFileInfo::exists(program)) {
        std::fprintf(stderr, "build the program first: %s\n", qPrintable(program));
        return 1;
    }
    measure("empty vault", 0, program);
    measure("100,000-record vault", 100000, program);
    return 0;
}
