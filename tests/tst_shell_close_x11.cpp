/*
 * Starts the real program where no system tray is available, asks it to close through its command
 * channel, and checks that it then exits normally with code 0 rather than living on behind a
 * hidden window.
 */
#include "support/running_program.h"

#include <QSystemTrayIcon>
#include <QTest>

// The real program on a private X display without any tray host.
class TestShellCloseWithoutTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closingEndsTheProgram() {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.state().value(QStringLiteral("tray")), QStringLiteral("0"));
        QCOMPARE(program.command(QStringLiteral("close")), QStringLiteral("ok"));
        QVERIFY(program.waitForExit());
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
    }
};

QTEST_MAIN(TestShellCloseWithoutTray)
#include "tst_shell_close_x11.moc"
