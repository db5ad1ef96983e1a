/*
 * Keeps the program reachable through a tray icon while its window is hidden. init() stores the
 * window, routes close requests to onWindowClose(), then builds the icon and its menu, whose
 * signals lead back to the handlers below. It may throw halfway; what was set up by then stays,
 * and a later call reuses the icon and menu.
 */
#include "desktop/tray_service.h"

#include "base/lockwren_error.h"
#include "desktop/close_interception.h"
#include "desktop/frameless_window.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSystemTrayIcon>

TrayService& TrayService::instance() {
    static auto* service = new TrayService(); // lives until the process ends
    return *service;
}

QString TrayService::iconPath() {
    return QDir::current().filePath(QStringLiteral("assets/icon.ico"));
}

void TrayService::init(QWidget* window) {
    m_window = window;
    // Window events first, so a close request hides the window from now on.
    CloseInterception::setHandler([this] { onWindowClose(); });
    // The close handler stays registered when this throws; AppRoot::installTray() then switches
    // interception off.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw LockwrenError(QStringLiteral("no system tray available"));
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                onTrayIconMouseDown();
        });
    }
    // Without an image the system shows no icon, and a hidden window could never come back.
    const QIcon icon(iconPath());
    // QIcon reports no error for a missing or unreadable file; an empty size list is the sign.
    if (icon.availableSizes().isEmpty())
        throw LockwrenError(QStringLiteral("tray icon cannot be read: ") + iconPath());
    m_icon->setIcon(icon);
    m_icon->setToolTip(QStringLiteral("Lockwren"));
    if (!m_menu) {
        // Has no parent, because a QMenu accepts only a widget as one and setContextMenu() does
        // not take ownership.
        m_menu = new QMenu();
        auto addEntry = [this](const QString& key, const QString& label) {
            QAction* action = m_menu->addAction(label);
            action->setObjectName(key);
            action->setData(key);
            connect(action, &QAction::triggered, this, [this, key] { onTrayMenuItemClick(key); });
        };
        addEntry(QStringLiteral("show"), QStringLiteral("显示主界面"));
        m_menu->addSeparator();
        addEntry(QStringLiteral("exit"), QStringLiteral("退出"));
    }
    // The system opens this menu at the icon on a right click.
    m_icon->setContextMenu(m_menu);
    m_icon->show();
}

void TrayService::onTrayIconMouseDown() {
    if (m_window)
        FramelessWindow::bringToFront(m_window);
}

void TrayService::onTrayIconRightMouseDown() {
    if (m_menu)
        m_menu->popup(QCursor::pos());
}

// An unknown key does nothing.
void TrayService::onTrayMenuItemClick(const QString& key) {
    if (key == QLatin1String("show")) {
        onTrayIconMouseDown();
    } else if (key == QLatin1String("exit")) {
        if (m_icon)
            m_icon->hide();
        QCoreApplication::exit(0);
    }
}

// m_window is a QPointer, so a window already destroyed reads as null here.
void TrayService::onWindowClose() {
    if (m_window)
        m_window->hide();
}
