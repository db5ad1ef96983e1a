#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class HomePage;

// Restarts the auto-lock timer on every use of the main window, dialogs and pop-up menus over it
// included: pointer presses, pointer moves with a button held (dragging), wheel turns, key
// presses and text from an input method. Hovering and other windows (the tray menu) do not count.
// Installed on the application, so it sees each event before any widget can take it.
class PointerActivityListener : public QObject {
    Q_OBJECT
public:
    // onActivity runs for each counted event; by default it restarts the lock state's timer.
    explicit PointerActivityListener(QWidget* window, std::function<void()> onActivity = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isInWindow(QObject* watched) const;

    QPointer<QWidget> m_window;
    std::function<void()> m_onActivity;
};

// The application root: theme, the three state objects, the main window with the home shell, and
// what happens once the window is ready and has drawn its first frame.
namespace AppRoot {
// Switches on the interception of the window's close request and lets the update installer step
// switch it off again.
void interceptWindowClose();
// Fonts, style, locale and the toolkit's Chinese texts; loads the icon font.
void applyTheme();
// Creates the skin, category and lock states, in this order.
void registerStateObjects();
// Waits (at most limitMs) until the lock state has read whether a master password is set, so a
// vault that must start locked never shows a frame of its pages first.
QCoro::Task<void> waitForLockState(int limitMs = 3000);
// The main window with the home shell inside the pointer listener.
HomePage* createRoot();
// Minimum and initial size 1000 x 700, centred on its screen, shown.
void showMainWindow(HomePage* window);
// Installs the tray icon; when that fails closing the window ends the program.
void installTray(HomePage* window);
} // namespace AppRoot
