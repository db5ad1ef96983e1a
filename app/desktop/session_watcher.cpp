/*
 * Turns the system's signs that the user has left the desktop into one signal, desktopWentAway. On
 * Windows they arrive as messages to a hidden window, elsewhere as D-Bus signals from screen
 * savers and the login manager. Returning or waking emits nothing. Several sources may report the
 * same departure, such as a screen saver followed by sleep, so receivers must cope with repeats.
 */
#include "desktop/session_watcher.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QWindow>

#include <windows.h>
#include <wtsapi32.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#ifdef Q_OS_WIN
namespace {
// Session changes come to a window registered for them, suspend to every top-level window; a hidden
// window of our own receives both, and only its messages count, so each event is reported once.
class SessionEventFilter : public QAbstractNativeEventFilter {
public:
    SessionEventFilter(SessionWatcher* watcher, HWND window) : m_watcher(watcher), m_window(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // message points to a MSG only under this event type, so the cast below depends on the
        // test.
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->hwnd != m_window)
            return false;
        // Locking, switching the console to another user and dropping a remote connection all
        // count as leaving. Unlocking and reconnecting come with other wParam values and are
        // ignored.
        const bool sessionLeft = msg->message == WM_WTSSESSION_CHANGE &&
                                 (msg->wParam == WTS_SESSION_LOCK || msg->wParam == WTS_CONSOLE_DISCONNECT ||
                                  msg->wParam == WTS_REMOTE_DISCONNECT);
        const bool suspending = msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMSUSPEND;
        if (sessionLeft || suspending)
            Q_EMIT m_watcher->desktopWentAway();
        // False lets Qt go on handling the message as usual.
        return false;
    }

private:
    SessionWatcher* m_watcher;
    HWND m_window;
};
} // namespace

// Members are destroyed in reverse order, so the filter goes before the window whose handle it
// compares.
struct SessionWatcher::Native {
    QWindow window;
    HWND hwnd = nullptr;
    std::unique_ptr<SessionEventFilter> filter;
    bool registered = false;
};

SessionWatcher::SessionWatcher(const QString&, QObject* parent) : QObject(parent), m_native(new Native) {
    // Asking for winId creates the native window although it is never shown; the filter and the
    // registration both need its handle.
    m_native->hwnd = reinterpret_cast<HWND>(m_native->window.winId());
    m_native->filter = std::make_unique<SessionEventFilter>(this, m_native->hwnd);
    QCoreApplication::instance()->installNativeEventFilter(m_native->filter.get());
    // The result is kept so that the destructor undoes only a registration that worked.
    m_native->registered = WTSRegisterSessionNotification(m_native->hwnd, NOTIFY_FOR_THIS_SESSION);
}

SessionWatcher::~SessionWatcher() {
    if (m_native->registered)
        WTSUnRegisterSessionNotification(m_native->hwnd);
    // The watcher may outlive the application object, and then there is nothing left to remove the
    // filter from.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_native->filter.get());
}

// On Windows the constructor sets up everything, so the three bus steps have nothing to do.
void SessionWatcher::watchSessionBus() {}
void SessionWatcher::watchSystemBus(const QString&) {}
void SessionWatcher::watchOwnLoginSession() {}
#else
namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

struct SessionWatcher::Native {
    // Starts out unconnected; watchSystemBus puts the real connection in.
    QDBusConnection systemBus{QString()};
};

SessionWatcher::SessionWatcher(const QString& systemBusAddress, QObject* parent)
    : QObject(parent), m_native(new Native) {
    watchSessionBus();
    watchSystemBus(systemBusAddress);
}

SessionWatcher::~SessionWatcher() = default;

void SessionWatcher::watchSessionBus() {
    // Without a session bus only the screen saver signals are lost; the constructor still goes on
    // to the system bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Screen savers differ in their object paths and in who sends; the interface says what it is.
    for (const QString& interface :
         {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}) {
        // Empty service and path match any sender and any object. The slot is looked up by its
        // text at run time, so renaming it or changing its argument breaks this without a compile
        // error.
        bus.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                    SLOT(onScreenSaverActiveChanged(bool)));
    }
}

void SessionWatcher::watchSystemBus(const QString& address) {
    // An empty address means the usual system bus. Any other opens a connection of its own under a
    // fixed name, which is why only that one is dropped by name on failure.
    m_native->systemBus = address.isEmpty()
                              ? QDBusConnection::systemBus()
                              : QDBusConnection::connectToBus(address, QLatin1String(kSystemBusConnection));
    if (!m_native->systemBus.isConnected()) {
        // A failed named connection would otherwise stand in for the address from now on.
        if (!address.isEmpty())
            QDBusConnection::disconnectFromBus(QLatin1String(kSystemBusConnection));
        return;
    }
    m_native->systemBus.connect(kLogin1, kLogin1Path, kManager, QStringLiteral("PrepareForSleep"), this,
                                SLOT(onPrepareForSleep(bool)));
    watchOwnLoginSession();
}

// Only our own login session's Lock counts: other users' sessions lock and unlock all the time.
void SessionWatcher::watchOwnLoginSession() {
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage call;
    if (!sessionId.isEmpty()) {
        call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSession"));
        call << sessionId;
    } else {
        call =
            QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kManager, QStringLiteral("GetSessionByPID"));
        // The cast settles the D-Bus type: the method takes an unsigned 32-bit number, and a
        // signed one would not match its signature.
        call << quint32(QCoreApplication::applicationPid());
    }
    // The call does not block, so start-up never waits for the login manager; a Lock sent before
    // the reply is missed. The pending call is a child of this object and goes away with it.
    auto* pending = new QDBusPendingCallWatcher(m_native->systemBus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        // Placed first so that the early return below releases it too. It is deleted later because
        // its own signal is still running.
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        // Not in a login session, or no logind: nothing to watch.
        if (reply.isError() || reply.value().path().isEmpty())
            return;
        // Each session has its own object path, so binding to the one in the reply leaves out the
        // Lock signals of other sessions.
        m_native->systemBus.connect(kLogin1, reply.value().path(),
                                    QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"),
                                    this, SLOT(onSessionLock()));
    });
}
#endif

// An unset variable gives an empty address and with it the usual system bus.
SessionWatcher::SessionWatcher(QObject* parent)
    : SessionWatcher(qEnvironmentVariable(kSystemBusVariable), parent) {}

// The signal also comes with false when the screen saver ends, which is not a departure.
void SessionWatcher::onScreenSaverActiveChanged(bool active) {
    if (active)
        Q_EMIT desktopWentAway();
}

void SessionWatcher::onSessionLock() {
    Q_EMIT desktopWentAway();
}

// The login manager sends true before sleep and false after waking; only the first is passed on.
void SessionWatcher::onPrepareForSleep(bool start) {
    if (start)
        Q_EMIT desktopWentAway();
}
