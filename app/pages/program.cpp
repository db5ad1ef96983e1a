#include "pages/program.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/backup/vault_backups.h"
#include "core/security_provider.h"
#include "core/startup.h"
#include "desktop/frameless_window.h"
#include "desktop/library_search.h"
#include "desktop/platform.h"
#include "desktop/session_watcher.h"
#include "desktop/single_instance.h"
#include "pages/app_root.h"
#include "pages/home.h"
#include "utils/background_task.h"

#include <QApplication>
#include <QTimer>

#include <utility>

namespace {
// When the desktop locks or sleeps the vault locks as with the top bar's button; without a master
// password there is nothing to lock.
void lockWithTheDesktop(HomePage* home) {
    auto* watcher = new SessionWatcher(home);
    QObject::connect(watcher, &SessionWatcher::desktopWentAway, home, [] {
        SecurityProvider& security = SecurityProvider::instance();
        if (security.hasMasterPassword() && !security.isLocked())
            security.lock();
    });
}

QCoro::Task<void> takeDailySnapshot() {
    co_await VaultBackups::takeDailyIfDue();
}

QCoro::Task<void> showWindow(SingleInstance* instance, Program::WindowShownHook onWindowShown) {
    // SQLite, the vault database and the device key; a failing step prints its line and we go on.
    co_await Startup::prepareServices();
    // The first start of a day keeps a copy of the vault; it runs beside the first pages' reads.
    runInBackground(takeDailySnapshot(), QStringLiteral("每日备份失败: "));
    AppRoot::applyTheme();
    AppRoot::registerStateObjects();
    co_await AppRoot::waitForLockState();
    HomePage* home = AppRoot::createRoot();
    lockWithTheDesktop(home);
    // A later start shows this window, as the tray's "显示主界面" does.
    QObject::connect(instance, &SingleInstance::activationRequested, home,
                     [home] { FramelessWindow::bringToFront(home); });
    // The tray comes after the first frame; without it closing ends the program.
    QObject::connect(home, &HomePage::firstFrameDrawn, home, [home] { AppRoot::installTray(home); });
    AppRoot::showMainWindow(home);
    if (onWindowShown)
        onWindowShown(home);
}

// An error nothing else caught would leave a running program without a window: end it instead.
QCoro::Task<void> start(SingleInstance* instance, Program::WindowShownHook onWindowShown) {
    try {
        co_await showWindow(instance, std::move(onWindowShown));
    } catch (const std::exception& e) {
        Console::line(QStringLiteral("启动失败: ") + errorText(e));
        QCoreApplication::exit(1);
    }
}
} // namespace

int Program::run(int argc, char* argv[], WindowShownHook onWindowShown) {
    LibrarySearch::restrictToProgramAndSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lockwren"));
    // A second start on the same vault only brings the running program's window forward.
    SingleInstance instance(Platform::appDataFolder());
    if (!instance.claim())
        return 0;
    // Closing the window raises the close event instead of ending the program (the tray hides it).
    AppRoot::interceptWindowClose();
    QTimer::singleShot(0, &app, [&instance, &onWindowShown] { start(&instance, std::move(onWindowShown)); });
    return QApplication::exec();
}
