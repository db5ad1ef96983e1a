#include "support/desktop_bus.h"

#include <QDBusMessage>
#include <QTest>

namespace DesktopBus {
namespace {
const QString kMarkerInterface = QStringLiteral("org.lockwren.Test");
const QString kMarkerName = QStringLiteral("Marker");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
} // namespace

QDBusConnection connection(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

bool emitSignal(QDBusConnection& from, const QString& path, const QString& interface, const QString& name,
                const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    return from.send(message);
}

Marker::Marker(QDBusConnection receiving) {
    // The empty service and path match a marker from whichever sender and object path it comes.
    receiving.connect(QString(), QString(), kMarkerInterface, kMarkerName, this, SLOT(arrived()));
}

bool Marker::sync(QDBusConnection& from) {
    // The counts run on across calls: after two markers, the third call waits for m_arrived to
    // reach 3, so an earlier marker that comes late cannot end the wait.
    const int expected = ++m_sent;
    if (!emitSignal(from, QStringLiteral("/marker"), kMarkerInterface, kMarkerName))
        return false;
    return QTest::qWaitFor([&] { return m_arrived >= expected; }, 10000);
}

StandInLogin1::StandInLogin1() : m_bus(DesktopBus::connection(QStringLiteral("stand-in-login1"))) {
    // The object is registered before the name, so a client that sees the name appear can already
    // call it.
    m_registered = m_bus.registerObject(kManagerPath, this, QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService(kLogin1);
}

StandInLogin1::~StandInLogin1() {
    m_bus.unregisterService(kLogin1);
    m_bus.unregisterObject(kManagerPath);
}

bool StandInLogin1::lockSession(const QString& path) {
    return emitSignal(m_bus, path, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
}

bool StandInLogin1::prepareForSleep(bool start) {
    return emitSignal(m_bus, kManagerPath, QStringLiteral("org.freedesktop.login1.Manager"),
                      QStringLiteral("PrepareForSleep"), {start});
}

QDBusObjectPath StandInLogin1::GetSession(const QString& id) {
    ++m_lookups;
    if (id == kOurSessionId)
        return QDBusObjectPath(kOurSession);
    // The error takes the place of the normal reply, so the empty path returned below is not sent.
    sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("No such session"));
    return {};
}

QDBusObjectPath StandInLogin1::GetSessionByPID(uint pid) {
    // Counted before the check, so failed lookups show in lookups() too.
    ++m_lookups;
    if (pid == m_pid)
        return QDBusObjectPath(kOurSession);
    sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QStringLiteral("No session"));
    return {};
}
} // namespace DesktopBus
