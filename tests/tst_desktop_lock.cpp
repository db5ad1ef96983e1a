// The real program locks its vault when the desktop goes away: a screen saver on the test's
// private session bus, a stand-in logind in place of the system bus.
#include "core/database/db_helper.h"
#include "desktop/session_watcher.h"
#include "utils/main_password_hash.h"

#include "support/await.h"
#include "support/desktop_bus.h"
#include "support/env_override.h"
#include "support/fresh_vault.h"
#include "support/running_program.h"

#include <QTest>

using namespace DesktopBus;

namespace {
const QString kPassword = QStringLiteral("staple-battery");
const QString kFreedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnome = QStringLiteral("org.gnome.ScreenSaver");
// How long a signal that must change nothing is given to do so anyway.
constexpr int kSettleMs = 500;

void setMasterPassword() {
    await(DBHelper::saveMasterPassword(PasswordHash::hash(kPassword)));
    await(DBHelper::closeConnection());
}

QString locked(RunningProgram& program) {
    return program.state().value(QStringLiteral("locked"));
}

// A vault with a master password starts locked; the user unlocks it.
bool unlock(RunningProgram& program) {
    if (program.command(QStringLiteral("type ") + kPassword) != QLatin1String("ok") ||
        program.command(QStringLiteral("click 解锁")) != QLatin1String("ok"))
        return false;
    return QTest::qWaitFor([&] { return locked(program) == QLatin1String("0"); }, 30000);
}

// Repeats an event until the program is locked: right after start-up it may not listen yet.
bool lockedBy(RunningProgram& program, const std::function<void()>& event) {
    return QTest::qWaitFor(
        [&] {
            event();
            return QTest::qWaitFor([&] { return locked(program) == QLatin1String("1"); }, 200);
        },
        20000);
}
} // namespace

class TestDesktopLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void screenSaver_data() {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("active");
        QTest::newRow("freedesktop active") << kFreedesktop << "/org/freedesktop/ScreenSaver" << true;
        QTest::newRow("gnome active") << kGnome << "/org/gnome/ScreenSaver" << true;
        QTest::newRow("inactive") << kFreedesktop << "/org/freedesktop/ScreenSaver" << false;
    }
    void screenSaver() {
        QFETCH(QString, interface);
        QFETCH(QString, path);
        QFETCH(bool, active);
        FreshVault vault;
        setMasterPassword();
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(locked(program), QStringLiteral("1"));
        QVERIFY(unlock(program));

        QDBusConnection saver = connection(QStringLiteral("screen-saver"));
        QVERIFY(screenSaverActive(saver, interface, path, active));
        if (active) {
            QTRY_COMPARE(locked(program), QStringLiteral("1"));
            QCOMPARE(program.state().value(QStringLiteral("dialogs")), QStringLiteral("0"));
            return;
        }
        QTest::qWait(kSettleMs);
        QCOMPARE(locked(program), QStringLiteral("0"));
        // It was listening all along.
        QVERIFY(screenSaverActive(saver, interface, path, true));
        QTRY_COMPARE(locked(program), QStringLiteral("1"));
    }

    void withoutMasterPasswordNothingHappens() {
        FreshVault vault;
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(locked(program), QStringLiteral("0"));
        QDBusConnection saver = connection(QStringLiteral("screen-saver"));
        QVERIFY(screenSaverActive(saver, kGnome, QStringLiteral("/org/gnome/ScreenSaver"), true));
        QVERIFY(screenSaverActive(saver, kFreedesktop, QStringLiteral("/org/freedesktop/ScreenSaver"), true));
        QTest::qWait(kSettleMs);
        const auto state = program.state();
        QCOMPARE(state.value(QStringLiteral("locked")), QStringLiteral("0"));
        // Nor is the user asked to set a password, as the top bar's button would.
        QCOMPARE(state.value(QStringLiteral("dialogs")), QStringLiteral("0"));
    }

    void login1_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("locks");
        QTest::newRow("our session locked") << "lock ours" << true;
        QTest::newRow("going to sleep") << "sleep" << true;
        QTest::newRow("another session locked") << "lock other" << false;
        QTest::newRow("waking up") << "wake" << false;
    }
    void login1() {
        QFETCH(QString, event);
        QFETCH(bool, locks);
        FreshVault vault;
        setMasterPassword();
        StandInLogin1 login1;
        QVERIFY(login1.isRegistered());
        EnvOverride systemBus(SessionWatcher::kSystemBusVariable, qgetenv("DBUS_SESSION_BUS_ADDRESS"));
        EnvOverride sessionId("XDG_SESSION_ID", kOurSessionId.toUtf8());
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QVERIFY(unlock(program));
        QTRY_COMPARE(login1.lookups(), 1);

        auto emitEvent = [&] {
            if (event == QLatin1String("lock ours"))
                login1.lockSession(kOurSession);
            else if (event == QLatin1String("lock other"))
                login1.lockSession(kOtherSession);
            else
                login1.prepareForSleep(event == QLatin1String("sleep"));
        };
        if (locks) {
            QVERIFY(lockedBy(program, emitEvent));
            return;
        }
        // Once our session's lock has shown the program listens, the event must change nothing.
        QVERIFY(lockedBy(program, [&] { login1.lockSession(kOurSession); }));
        QVERIFY(unlock(program));
        emitEvent();
        QTest::qWait(kSettleMs);
        QCOMPARE(locked(program), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestDesktopLock)
#include "tst_desktop_lock.moc"
