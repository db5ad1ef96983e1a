#include "base/lockwren_error.h"
#include "desktop/close_interception.h"
#include "desktop/tray_service.h"
#include "pages/app_root.h"
#include "pages/home.h"

#include "support/running_program.h"

#include <QAction>
#include <QMenu>

#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Gives a working folder the tray icon file, assets/icon.ico, as the program's folder has it.
bool putTrayIconInto(const QTemporaryDir& dir) {
    return QDir(dir.path()).mkpath(QStringLiteral("assets")) &&
           QFile::copy(QStringLiteral(LOCKWREN_BINARY_DIR "/bin/assets/icon.ico"),
                       dir.filePath(QStringLiteral("assets/icon.ico")));
}
} // namespace

// The real program with a tray host (trayer) on a private X display.
class TestShellTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable()); }

    void closeHidesShowRestoresExitEndsWithZero() {
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QTRY_COMPARE(program.state().value(QStringLiteral("tray")), QStringLiteral("1"));
        QCOMPARE(program.state().value(QStringLiteral("visible")), QStringLiteral("1"));

        QCOMPARE(program.command(QStringLiteral("close")), QStringLiteral("ok"));
        QTRY_COMPARE(program.state().value(QStringLiteral("visible")), QStringLiteral("0"));
        QTest::qWait(300);
        QCOMPARE(program.process().state(), QProcess::Running);
        QCOMPARE(program.state().value(QStringLiteral("tray")), QStringLiteral("1"));

        QCOMPARE(program.command(QStringLiteral("tray show")), QStringLiteral("ok"));
        QTRY_COMPARE(program.state().value(QStringLiteral("visible")), QStringLiteral("1"));

        // Closed again, then ended from the tray while hidden.
        program.command(QStringLiteral("close"));
        QTRY_COMPARE(program.state().value(QStringLiteral("visible")), QStringLiteral("0"));
        QCOMPARE(program.command(QStringLiteral("tray exit")), QStringLiteral("ok"));
        QVERIFY(program.waitForExit());
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
    }

    void trayMenuHoldsShowSeparatorExit() {
        QTemporaryDir dir;
        QVERIFY(putTrayIconInto(dir));
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        HomePage window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TrayService& tray = TrayService::instance();
        tray.init(&window);
        QDir::setCurrent(before);

        const QList<QAction*> entries = tray.menu()->actions();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0]->objectName(), QStringLiteral("show"));
        QCOMPARE(entries[0]->text(), QStringLiteral("显示主界面"));
        QVERIFY(entries[1]->isSeparator());
        QCOMPARE(entries[2]->objectName(), QStringLiteral("exit"));
        QCOMPARE(entries[2]->text(), QStringLiteral("退出"));
        QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Lockwren"));
        QVERIFY(!tray.trayIcon()->icon().isNull());
        QVERIFY(tray.trayIcon()->isVisible());

        // A close request hides the window; "show" brings it back; unknown keys do nothing.
        CloseInterception::setEnabled(true);
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        tray.onTrayMenuItemClick(QStringLiteral("nonsense"));
        QVERIFY(!window.isVisible());
        tray.onTrayMenuItemClick(QStringLiteral("show"));
        QVERIFY(window.isVisible());
        window.showMinimized();
        tray.onTrayIconMouseDown();
        QTRY_VERIFY(!window.isMinimized());
        // A left press on the icon shows the window; the right button only opens the menu.
        QVERIFY(!window.close());
        Q_EMIT tray.trayIcon()->activated(QSystemTrayIcon::Context);
        QVERIFY(!window.isVisible());
        Q_EMIT tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());
        CloseInterception::setEnabled(false);
    }

    void withoutTheIconFileClosingEndsTheWindow() {
        // No assets/icon.ico beneath the working directory: no icon could be shown, so closing
        // must end the program rather than hide the window for good.
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        HomePage window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY_THROWS_EXCEPTION(LockwrenError, TrayService::instance().init(&window));
        AppRoot::interceptWindowClose();
        AppRoot::installTray(&window);
        QDir::setCurrent(before);
        QVERIFY(!CloseInterception::isEnabled());
        QVERIFY(window.close());
    }

    void startsFromAnotherWorkingDirectory() {
        // The tray icon file is looked up beneath the working directory, not the program's folder.
        QTemporaryDir dir;
        QVERIFY(putTrayIconInto(dir));
        RunningProgram program(dir.path());
        QVERIFY2(program.start(), qPrintable(program.output()));
        QTRY_COMPARE(program.state().value(QStringLiteral("tray")), QStringLiteral("1"));
        program.command(QStringLiteral("tray exit"));
        QVERIFY(program.waitForExit());
        QCOMPARE(program.process().exitCode(), 0);
    }
};

QTEST_MAIN(TestShellTray)
#include "tst_shell_tray.moc"
