#include "desktop/single_instance.h"

#include "base/console.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QtGlobal>
#else
#include <unistd.h>
#endif

namespace {
const QByteArray kShowRequest = "show\n";
const QByteArray kAnswer = "ok\n";
// A later start waits this long for the running program at most, then ends all the same.
constexpr int kHandOverMs = 1000;

QString userIdentity() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME");
#else
    return QString::number(getuid());
#endif
}
} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_name(serverName(dataFolder)) {}

QString SingleInstance::serverName(const QString& dataFolder) {
    QString folder = QDir::cleanPath(QDir(dataFolder).absolutePath());
#ifdef Q_OS_WIN
    folder = folder.toLower(); // one folder, however it is spelled
#endif
    const QByteArray digest = QCryptographicHash::hash((userIdentity() + QLatin1Char('\n') + folder).toUtf8(),
                                                       QCryptographicHash::Sha256);
    const QString name = QStringLiteral("lockwren-") + QString::fromLatin1(digest.toHex().left(32));
#ifndef Q_OS_WIN
    // The shared temporary folder would let another user take the name first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(name);
#endif
    return name;
}

bool SingleInstance::claim() {
    if (handOver())
        return false;
    // Nobody answered: what is left under the name belongs to a program that is gone.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name)) {
        Console::line(QStringLiteral("单实例监听失败: ") + m_server.errorString());
        return true;
    }
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return true;
}

bool SingleInstance::handOver() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kHandOverMs))
        return false;
    socket.write(kShowRequest);
    const QDeadlineTimer deadline(kHandOverMs);
    socket.waitForBytesWritten(int(deadline.remainingTime()));
    // The answer only says the request arrived; a busy program shows its window a little later.
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForReadyRead(int(deadline.remainingTime()));
    return true;
}

int SingleInstance::openConnections() const {
    int open = 0;
    for (const QLocalSocket* socket :
         m_server.findChildren<QLocalSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (socket->state() != QLocalSocket::UnconnectedState)
            ++open;
    }
    return open;
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // The new one counts itself.
        if (openConnections() > kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        idle->start(m_idleTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                // Only a short request line is ever expected.
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(64);
            if (line == kShowRequest) {
                socket->write(kAnswer);
                socket->flush();
                Q_EMIT activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}
