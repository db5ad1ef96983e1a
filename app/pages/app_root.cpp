#include "pages/app_root.h"

#include "core/category_provider.h"
#include "core/security_provider.h"
#include "core/update_service.h"
#include "desktop/close_interception.h"
#include "desktop/frameless_window.h"
#include "desktop/qt_translations.h"
#include "desktop/tray_service.h"
#include "pages/home.h"
#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"

#include <QApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

PointerActivityListener::PointerActivityListener(QWidget* window, std::function<void()> onActivity)
    : QObject(window), m_window(window), m_onActivity(std::move(onActivity)) {
    if (!m_onActivity)
        m_onActivity = [] { SecurityProvider::instance().resetLockTimer(); };
}

bool PointerActivityListener::isInWindow(QObject* watched) const {
    if (!m_window)
        return false;
    if (watched->isWidgetType()) {
        // A pop-up menu or drop-down list opened from the window is part of it; the tray's menu and
        // other windows are not.
        for (const QWidget* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
            if (w == m_window)
                return true;
        }
        return false;
    }
    return watched == m_window->windowHandle();
}

bool PointerActivityListener::eventFilter(QObject* watched, QEvent* event) {
    // An event reaches the native window and then each widget it passes through; restarting the
    // timer more than once for it changes nothing.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::InputMethod: // text composed by an input method arrives without key presses
        if (isInWindow(watched))
            m_onActivity();
        break;
    case QEvent::MouseMove:
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton && isInWindow(watched))
            m_onActivity();
        break;
    default:
        break;
    }
    return false;
}

void AppRoot::interceptWindowClose() {
    CloseInterception::setEnabled(true);
    // Before the installer starts, closing must really end the program.
    UpdateService::setCloseInterceptionHook([] { CloseInterception::setEnabled(false); });
}

void AppRoot::applyTheme() {
    AppTheme::apply();
    QtTranslations::install();
    IconFont::load();
}

void AppRoot::registerStateObjects() {
    SkinProvider::instance();
    CategoryProvider::instance();
    SecurityProvider::instance();
}

QCoro::Task<void> AppRoot::waitForLockState(int limitMs) {
    SecurityProvider& security = SecurityProvider::instance();
    QElapsedTimer clock;
    clock.start();
    // Both a failed and a successful read notify. The state is locked until then, so a window shown
    // after the limit shows the lock screen.
    while (security.settingsPending() && clock.elapsed() < limitMs) {
        const auto left = std::chrono::milliseconds(limitMs - clock.elapsed());
        co_await qCoro(&security, &SecurityProvider::changed, left);
    }
}

HomePage* AppRoot::createRoot() {
    auto* home = new HomePage();
    home->setAttribute(Qt::WA_DeleteOnClose, false);
    qApp->installEventFilter(new PointerActivityListener(home));
    return home;
}

void AppRoot::showMainWindow(HomePage* window) {
    window->setMinimumSize(1000, 700);
    window->resize(1000, 700);
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->move(available.center() - window->rect().center());
    }
    window->show();
    FramelessWindow::installEdgeResize(window);
}

void AppRoot::installTray(HomePage* window) {
    try {
        TrayService::instance().init(window);
    } catch (const std::exception&) {
        // Without a tray a hidden window could never come back: let closing end the program.
        if (CloseInterception::isEnabled())
            CloseInterception::setEnabled(false);
    }
}
