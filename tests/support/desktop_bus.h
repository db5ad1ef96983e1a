#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantList>

// What the desktop says on D-Bus, played by the test: screen savers, a stand-in logind, and a
// marker signal that shows when everything sent before it has been delivered.
namespace DesktopBus {
inline const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
inline const QString kOurSessionId = QStringLiteral("lw7");
inline const QString kOurSession = QStringLiteral("/org/freedesktop/login1/session/lw7");
inline const QString kOtherSession = QStringLiteral("/org/freedesktop/login1/session/c2");

// A connection of its own to the session bus, so signals have a sender other than the receiver's.
QDBusConnection connection(const QString& name);

bool emitSignal(QDBusConnection& from, const QString& path, const QString& interface, const QString& name,
                const QVariantList& arguments = {});
inline bool screenSaverActive(QDBusConnection& from, const QString& interface, const QString& path,
                              bool active) {
    return emitSignal(from, path, interface, QStringLiteral("ActiveChanged"), {active});
}

// Counts the marker signals that reach a connection. Messages from one sender reach a connection
// in the order sent, so once a marker has arrived, so has everything that sender sent before it.
class Marker : public QObject {
    Q_OBJECT
public:
    explicit Marker(QDBusConnection receiving);
    // Sends a marker from `from` and waits (processing events) until it arrives.
    bool sync(QDBusConnection& from);

public Q_SLOTS:
    void arrived() { ++m_arrived; }

private:
    int m_arrived = 0;
    int m_sent = 0;
};

// org.freedesktop.login1.Manager at /org/freedesktop/login1: knows one session, kOurSessionId, which
// belongs to the process `pid`. Owns the name org.freedesktop.login1 on its own connection.
class StandInLogin1 : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    StandInLogin1();
    ~StandInLogin1() override;
    bool isRegistered() const { return m_registered; }
    void setSessionProcess(qint64 pid) { m_pid = pid; }
    int lookups() const { return m_lookups; }
    QDBusConnection& bus() { return m_bus; }

    bool lockSession(const QString& path);
    bool prepareForSleep(bool start);

public Q_SLOTS:
    QDBusObjectPath GetSession(const QString& id);
    QDBusObjectPath GetSessionByPID(uint pid);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    qint64 m_pid = 0;
    int m_lookups = 0;
};
} // namespace DesktopBus
