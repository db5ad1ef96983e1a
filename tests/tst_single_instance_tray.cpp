// One program per user and data folder: a later start hands over to the running one and ends.
// Runs with a tray host, so a closed window hides instead of ending the program.
#include "core/database/db_helper.h"
#include "desktop/platform.h"
#include "desktop/single_instance.h"
#include "utils/main_password_hash.h"

#include "support/await.h"
#include "support/fresh_vault.h"
#include "support/running_program.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {
QString stateOf(RunningProgram& program, const char* key) {
    return program.state().value(QLatin1String(key));
}

// Both numbers stay -1 when the program had to be killed for not ending in time. A crash leaves
// exitCode at -1 too, so comparing it with 0 fails in either case.
struct LaterStart {
    int exitCode = -1;
    qint64 elapsedMs = -1;
    QString output;
};

// Starts the program again in the test's environment (the same data folder) and waits for its end.
LaterStart startAgain() {
    QProcess process;
    process.setProgram(RunningProgram::builtProgram());
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start();
    LaterStart run;
    // A later start that wrongly stays running as a second program would block the test for good,
    // so after 20 seconds it is killed, waited for, and reported with the untouched defaults.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.elapsedMs = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// Brings the program to running with a hidden window. The tray state must read "1" before the
// close is sent, because without a tray a close ends the program. The reply to "close" is not
// looked at: the wait for visible "0" is what proves it worked. False means the start failed or a
// wait ran out.
bool startHidden(RunningProgram& program) {
    if (!program.start() || !QTest::qWaitFor([&] { return stateOf(program, "tray") == QLatin1String("1"); }))
        return false;
    program.command(QStringLiteral("close"));
    return QTest::qWaitFor([&] { return stateOf(program, "visible") == QLatin1String("0"); });
}
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable()); }

    void laterStartShowsTheRunningWindowAndEnds_data() {
        QTest::addColumn<bool>("withMasterPassword");
        QTest::newRow("unlocked") << false;
        QTest::newRow("locked stays locked") << true;
    }
    void laterStartShowsTheRunningWindowAndEnds() {
        QFETCH(bool, withMasterPassword);
        FreshVault vault;
        // The password hash is stored from this process, and the connection is closed before the
        // program starts, so the program finds a finished database that this process no longer
        // holds open.
        if (withMasterPassword) {
            await(DBHelper::saveMasterPassword(PasswordHash::hash(QStringLiteral("pw"))));
            await(DBHelper::closeConnection());
        }
        RunningProgram first;
        QVERIFY2(startHidden(first), qPrintable(first.output()));

        const LaterStart later = startAgain();
        QCOMPARE(later.exitCode, 0);
        qInfo("the later start ended after %lld ms", later.elapsedMs);
        QTRY_COMPARE(stateOf(first, "visible"), QStringLiteral("1"));
        // A later start may bring the window back but must not unlock it: a vault with a master
        // password still reports "1" here.
        QCOMPARE(stateOf(first, "locked"), withMasterPassword ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    void aKilledProgramsSocketIsTakenOver() {
        FreshVault vault;
        const QString socket = SingleInstance::serverName(Platform::appDataFolder());
        {
            RunningProgram killed;
            QVERIFY2(killed.start(), qPrintable(killed.output()));
            killed.process().kill(); // SIGKILL: nothing is cleaned up
            QVERIFY(killed.waitForExit());
        }
        // Without a leftover socket file the rest of the test would prove nothing about taking one
        // over.
        QVERIFY2(QFileInfo::exists(socket), "the killed program left no socket behind");

        RunningProgram next;
        QVERIFY2(startHidden(next), qPrintable(next.output()));
        // It listens in the killed program's place.
        QCOMPARE(startAgain().exitCode, 0);
        QTRY_COMPARE(stateOf(next, "visible"), QStringLiteral("1"));
    }

    // Anyone of this user can connect to the socket: connections that send nothing are closed after
    // the idle time, and those beyond the cap at once; a real request is still served.
    void idleConnectionsAreClosedAndCapped() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        SingleInstance instance(folder.path());
        // One second keeps the test short, yet leaves time to open the connections and see the cap
        // filled before the idle ones are dropped.
        instance.setIdleTimeoutMs(1000);
        QVERIFY(instance.claim());
        QSignalSpy activations(&instance, &SingleInstance::activationRequested);
        const QString name = SingleInstance::serverName(folder.path());
        constexpr int kExtra = 4;
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int i = 0; i < SingleInstance::kMaxConnections + kExtra; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(name);
            QVERIFY(idle.back()->waitForConnected(1000));
        }
        // Counts closed connections from the client side. A socket notices the server's close only
        // while events are processed, hence the retrying comparisons below.
        auto closed = [&] {
            int count = 0;
            for (const auto& socket : idle)
                count += socket->state() == QLocalSocket::UnconnectedState;
            return count;
        };
        // The checks follow the order of events: the cap fills, the four connections beyond it are
        // dropped, and after the idle time the rest go as well, which leaves room for the real
        // request.
        QTRY_COMPARE(instance.openConnections(), SingleInstance::kMaxConnections);
        QTRY_COMPARE(closed(), kExtra);
        QTRY_COMPARE(instance.openConnections(), 0);
        QTRY_COMPARE(closed(), int(idle.size()));

        QLocalSocket asker;
        asker.connectToServer(name);
        QVERIFY(asker.waitForConnected(1000));
        asker.write("show\n");
        QTRY_COMPARE(activations.count(), 1);
    }

    void anotherDataFolderRunsItsOwnProgram() {
        FreshVault first;
        RunningProgram one;
        QVERIFY2(one.start(), qPrintable(one.output()));
        // Created after the first program has started, so that each program runs with the data
        // folder of its own vault.
        FreshVault second;
        QVERIFY(SingleInstance::serverName(first.base() + QStringLiteral("/lockwren_new")) !=
                SingleInstance::serverName(second.base() + QStringLiteral("/lockwren_new")));
        RunningProgram two;
        QVERIFY2(two.start(), qPrintable(two.output()));
        QCOMPARE(one.process().state(), QProcess::Running);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance_tray.moc"
