#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// The notification-area icon that keeps the program reachable while its window is hidden. Closing
// the window hides it; a left click on the icon or "显示主界面" brings it back; "退出" ends the program.
class TrayService : public QObject {
    Q_OBJECT
public:
    static TrayService& instance();

    // Registers for tray and window events, sets the icon, the tooltip and the menu. Fails with
    // LockwrenError when the system has no tray or the icon file cannot be read; a partly
    // installed icon stays.
    void init(QWidget* window);

    void onTrayIconMouseDown();
    void onTrayIconRightMouseDown();
    // By the entry's key: "show" as a left click, "exit" removes the icon and ends with code 0.
    void onTrayMenuItemClick(const QString& key);
    void onWindowClose();

    QSystemTrayIcon* trayIcon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    // The icon file: assets/icon.ico beneath the current working directory.
    static QString iconPath();

private:
    TrayService() = default;

    QPointer<QWidget> m_window;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
};
