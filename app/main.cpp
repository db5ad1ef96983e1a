#include "core/startup.h"
#include "pages/app_root.h"
#include "pages/home.h"
#include "pages/test_control.h"
#include "utils/console.h"
#include "utils/lockwren_error.h"

#include <QApplication>
#include <QTimer>

namespace {
QCoro::Task<void> showWindow() {
    // SQLite, the vault database and the device key; a failing step prints its line and we go on.
    co_await Startup::prepareServices();
    AppRoot::applyTheme();
    AppRoot::registerStateObjects();
    co_await AppRoot::waitForLockState();
    HomePage* home = AppRoot::createRoot();
    // The tray comes after the first frame; without it closing ends the program.
    QObject::connect(home, &HomePage::firstFrameDrawn, home, [home] { AppRoot::installTray(home); });
    AppRoot::showMainWindow(home);
    TestControl::startIfRequested(home);
}

// An error nothing else caught would leave a running program without a window: end it instead.
QCoro::Task<void> start() {
    try {
        co_await showWindow();
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("启动失败: ") + errorText(e));
        QCoreApplication::exit(1);
    }
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lockwren"));
    // Closing the window raises the close event instead of ending the program (the tray hides it).
    AppRoot::interceptWindowClose();
    QTimer::singleShot(0, &app, [] { start(); });
    return QApplication::exec();
}
