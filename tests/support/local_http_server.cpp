/*
 * Serves canned HTTP responses over plain TCP sockets. onConnection() gathers bytes until a
 * request head is complete, answer() picks the route and writes the response head, and the body
 * then goes out whole, cut short, or through stream() or trickle(). All of it is driven by
 * signals, so a client in the same thread has to keep the event loop running. Apart from stalled
 * responses, the server closes the connection once the response has been sent.
 */
#include "support/local_http_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
}

bool LocalHttpServer::start() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 LocalHttpServer::port() const {
    return m_server.serverPort();
}

QUrl LocalHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LocalHttpServer::dropConnections() {
    // Accepted sockets are children of m_server, which is how they are found. Their disconnected
    // handler uses deleteLater(), so the pointers in this list stay valid during the loop.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->abort();
}

void LocalHttpServer::setRoute(const QString& path, const Response& response) {
    m_routes.insert(path, response);
}

void LocalHttpServer::removeRoute(const QString& path) {
    m_routes.remove(path);
}

void LocalHttpServer::onConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Each connection has its own buffer, shared by the two handlers below and freed when the
        // socket disconnects.
        auto* buffer = new QByteArray();
        m_mostOpen = std::max(m_mostOpen, ++m_open);
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket, buffer] {
            --m_open;
            delete buffer;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // A head may arrive in pieces; until the blank line is there, the bytes stay in the
            // buffer for the next readyRead.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            // Anything after the head is dropped. answer() gets its own copy of the head, because
            // closing the socket there can run the disconnected handler and delete the buffer.
            buffer->clear();
            answer(socket, head);
        });
    }
}

void LocalHttpServer::answer(QTcpSocket* socket, const QByteArray& requestHead) {
    // "GET /a?x=1 HTTP/1.1" yields "/a?x=1", so a query string is part of the route key. value()
    // gives an empty path for a malformed line, where operator[] would be out of range.
    const QList<QByteArray> requestLine = requestHead.split('\n').value(0).trimmed().split(' ');
    const QString path = QString::fromUtf8(requestLine.value(1));
    // Recorded before the lookup, so requests that end in a 404 are counted as well.
    m_requests << path;

    Response response;
    if (m_routes.contains(path)) {
        response = m_routes.value(path);
    } else {
        response.status = 404;
        response.body = "not found";
        response.contentType = "text/plain";
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // A cut response still declares the whole length, so the client sees the body end early.
    if (response.streamBytes < 0 && (response.sendContentLength || response.cutAfterBytes >= 0))
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // The order of these checks sets the precedence when several options are set: streamBytes,
    // then trickleEveryMs, then stall, then cutAfterBytes.
    if (response.streamBytes >= 0) {
        stream(socket, response.streamBytes);
        return;
    }
    if (response.trickleEveryMs > 0) {
        trickle(socket, response.body, response.trickleEveryMs);
        return;
    }
    if (response.stall) {
        socket->write(response.body);
        socket->flush();
        return; // left open; the client gives up or the server goes away
    }
    // With a 10-byte body and cutAfterBytes 4, the head declares 10 and 4 bytes follow; 0 sends
    // the head alone.
    if (response.cutAfterBytes >= 0)
        socket->write(response.body.left(response.cutAfterBytes));
    else
        socket->write(response.body);
    socket->flush();
    // Bytes still waiting in the socket are written before it closes, which abort() would discard.
    socket->disconnectFromHost();
}

void LocalHttpServer::stream(QTcpSocket* socket, qint64 bytes) {
    // Tops the socket up whenever it has sent what it held, until the total is reached or the
    // client goes away.
    static constexpr qint64 kPiece = 64 * 1024;
    // Shared because connect() keeps a copy of the lambda, and that copy and the direct call below
    // must count down the same total.
    auto left = std::make_shared<qint64>(bytes);
    auto topUp = [this, socket, left] {
        // Holding back at 64 KiB keeps memory small however large the total. For 100000 bytes,
        // 65536 are queued first and the other 34464 once the socket has sent some.
        while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < kPiece) {
            const qint64 piece = std::min(kPiece, *left);
            socket->write(QByteArray(int(piece), 'z'));
            *left -= piece;
            m_streamed += piece;
        }
        // Closes only when nothing is queued, which also covers a total of 0: the close then
        // follows the head.
        if (*left == 0 && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

void LocalHttpServer::trickle(QTcpSocket* socket, const QByteArray& body, int everyMs) {
    socket->flush();
    auto* timer = new QTimer(socket); // ends with the connection
    auto sent = std::make_shared<qsizetype>(0);
    // The body is captured by value, since the response it comes from is gone when answer()
    // returns.
    connect(timer, &QTimer::timeout, socket, [socket, body, sent] {
        // The close takes a tick of its own: 3 bytes at 10 ms go out at about 10, 20 and 30 ms,
        // and the connection ends at about 40.
        if (*sent >= body.size()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
        socket->flush();
    });
    timer->start(everyMs);
}
