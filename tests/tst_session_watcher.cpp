// The desktop watcher on the test's private session bus: screen savers there, and a stand-in logind
// on the same bus in place of the system bus.
#include "desktop/session_watcher.h"

#include "support/desktop_bus.h"

#include <QSignalSpy>
#include <QTest>

using namespace DesktopBus;

namespace {
// These are the two interfaces whose active signal counts as the desktop going away. The
// screenSaver table also sends one from an interface outside this pair and expects no report.
const QString kFreedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnome = QStringLiteral("org.gnome.ScreenSaver");

// Handed to the watcher as its system bus address, which makes it look for logind on the session
// bus, where StandInLogin1 registers.
QString sessionBusAddress() {
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}
} // namespace

// Each test builds a watcher, spies on desktopWentAway, sends D-Bus signals from another
// connection and counts the reports. A marker is synced between sending and counting, so that an
// expected count of 0 means the signal was ignored and not merely still on its way.
class TestSessionWatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus"); }

    void screenSaver_data() {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("active");
        // The number of desktopWentAway signals expected. Interface and active flag decide it and
        // the path does not: kFreedesktop sent from /ScreenSaver still gives 1.
        QTest::addColumn<int>("reports");
        QTest::newRow("freedesktop active") << kFreedesktop << "/org/freedesktop/ScreenSaver" << true << 1;
        QTest::newRow("gnome active") << kGnome << "/org/gnome/ScreenSaver" << true << 1;
        QTest::newRow("another path") << kFreedesktop << "/ScreenSaver" << true << 1;
        QTest::newRow("freedesktop inactive") << kFreedesktop << "/org/freedesktop/ScreenSaver" << false << 0;
        QTest::newRow("gnome inactive") << kGnome << "/org/gnome/ScreenSaver" << false << 0;
        QTest::newRow("another interface") << "org.example.ScreenSaver"
                                           << "/ScreenSaver" << true << 0;
    }
    void screenSaver() {
        QFETCH(QString, interface);
        QFETCH(QString, path);
        QFETCH(bool, active);
        QFETCH(int, reports);
        // No bus listens at this address, so a report can only come from the screen saver signal,
        // and the watcher has to cope without a system bus.
        SessionWatcher watcher(QStringLiteral("unix:path=/nonexistent/system_bus"), nullptr);
        QSignalSpy wentAway(&watcher, &SessionWatcher::desktopWentAway);
        QDBusConnection saver = connection(QStringLiteral("screen-saver"));
        Marker marker(QDBusConnection::sessionBus());
        QVERIFY(screenSaverActive(saver, interface, path, active));
        // D-Bus keeps the order of messages from one sender to one receiver, so the sync goes
        // through the connection that sent the signal, and after it.
        QVERIFY(marker.sync(saver));
        QCOMPARE(wentAway.count(), reports);
    }

    void login1_data() {
        QTest::addColumn<bool>("bySessionId");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("reports");
        // The five events run once for each way of finding our session, which makes ten rows.
        for (bool bySessionId : {true, false}) {
            const char* lookup = bySessionId ? "by session id" : "by process";
            QTest::addRow("%s: our session locked", lookup) << bySessionId << "lock ours" << 1;
            QTest::addRow("%s: another session locked", lookup) << bySessionId << "lock other" << 0;
            QTest::addRow("%s: going to sleep", lookup) << bySessionId << "sleep" << 1;
            QTest::addRow("%s: waking up", lookup) << bySessionId << "wake" << 0;
            QTest::addRow("%s: sleep from another sender", lookup) << bySessionId << "sleep forged" << 0;
        }
    }
    void login1() {
        QFETCH(bool, bySessionId);
        QFETCH(QString, event);
        QFETCH(int, reports);
        StandInLogin1 login1;
        QVERIFY(login1.isRegistered());
        login1.setSessionProcess(QCoreApplication::applicationPid());
        // The variable outlives a row, so both branches set its state, and they do so before the
        // watcher exists and starts its lookup.
        if (bySessionId)
            qputenv("XDG_SESSION_ID", kOurSessionId.toUtf8());
        else
            qunsetenv("XDG_SESSION_ID");

        SessionWatcher watcher(sessionBusAddress(), nullptr);
        QSignalSpy wentAway(&watcher, &SessionWatcher::desktopWentAway);
        // Our session is looked up first; once its lock arrives, the watcher listens to it.
        QTRY_COMPARE(login1.lookups(), 1);
        // A counted lookup shows only that logind was asked, not that the watcher already listens
        // to the session. The lock is therefore repeated, with up to 50 ms for each try, until one
        // is reported.
        QVERIFY(QTest::qWaitFor([&] {
            login1.lockSession(kOurSession);
            return QTest::qWaitFor([&] { return !wentAway.isEmpty(); }, 50);
        }));
        // Refers by name to the connection the watcher opened, so it has to come after the watcher
        // is built.
        Marker marker{QDBusConnection{QLatin1String(SessionWatcher::kSystemBusConnection)}};
        // The loop above may have sent several locks. If three went out and the first was
        // reported, the other two would be added to this row's count, so they must arrive before
        // the spy is cleared.
        QVERIFY(marker.sync(login1.bus()));
        wentAway.clear();

        // The forged signal has the same path, interface, name and argument as the real one. Only
        // the sender differs, and that alone must make the watcher ignore it.
        QDBusConnection forger = connection(QStringLiteral("forger"));
        if (event == QLatin1String("lock ours"))
            QVERIFY(login1.lockSession(kOurSession));
        else if (event == QLatin1String("lock other"))
            QVERIFY(login1.lockSession(kOtherSession));
        else if (event == QLatin1String("sleep"))
            QVERIFY(login1.prepareForSleep(true));
        else if (event == QLatin1String("wake"))
            QVERIFY(login1.prepareForSleep(false));
        else
            QVERIFY(emitSignal(forger, QStringLiteral("/org/freedesktop/login1"),
                               QStringLiteral("org.freedesktop.login1.Manager"),
                               QStringLiteral("PrepareForSleep"), {true}));
        QVERIFY(marker.sync(login1.bus()));
        // Order holds per sender only, so the sync through logind's connection says nothing about
        // the forger's signal.
        if (event == QLatin1String("sleep forged"))
            QVERIFY(marker.sync(forger));
        QCOMPARE(wentAway.count(), reports);
    }

    void withoutLogindNothingIsWatchedThere() {
        // The bus is there but nobody owns org.freedesktop.login1: only the screen savers count.
        SessionWatcher watcher(sessionBusAddress(), nullptr);
        QSignalSpy wentAway(&watcher, &SessionWatcher::desktopWentAway);
        QDBusConnection saver = connection(QStringLiteral("screen-saver"));
        Marker marker(QDBusConnection::sessionBus());
        QVERIFY(screenSaverActive(saver, kGnome, QStringLiteral("/org/gnome/ScreenSaver"), true));
        QVERIFY(marker.sync(saver));
        QCOMPARE(wentAway.count(), 1);
    }
};

QTEST_MAIN(TestSessionWatcher)
#include "tst_session_watcher.moc"
