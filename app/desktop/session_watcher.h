#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Tells when the user's desktop goes away, so an open vault is not left behind on it:
// - Windows: the session is locked or disconnected, or the machine suspends;
// - Linux: a screen saver becomes active (org.freedesktop.ScreenSaver or org.gnome.ScreenSaver on
//   the session bus, any sender and path), logind locks our login session, or the machine prepares
//   for sleep (logind on the system bus).
// A bus that is not there is skipped without a word. The watcher only reports; what to do is the
// caller's business.
class SessionWatcher : public QObject {
    Q_OBJECT
public:
    // Environment variable naming a D-Bus address to use instead of the system bus (automated runs
    // put a stand-in logind there).
    static constexpr const char* kSystemBusVariable = "LOCKWREN_SYSTEM_BUS";
    // The name of the connection to such an address.
    static constexpr const char* kSystemBusConnection = "lockwren-system-bus";

    // Starts watching at once. systemBusAddress, when not empty, replaces the system bus; by default
    // it is read from kSystemBusVariable.
    explicit SessionWatcher(QObject* parent = nullptr);
    SessionWatcher(const QString& systemBusAddress, QObject* parent);
    ~SessionWatcher() override;

Q_SIGNALS:
    void desktopWentAway();

private Q_SLOTS:
    void onScreenSaverActiveChanged(bool active);
    void onSessionLock();
    void onPrepareForSleep(bool start);

private:
    void watchSessionBus();
    void watchSystemBus(const QString& address);
    void watchOwnLoginSession();

    struct Native;
    std::unique_ptr<Native> m_native;
};
