#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

// A tiny HTTP/1.1 server on 127.0.0.1 for tests. Routes answer GET requests by path.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        bool sendContentLength = true; // false: no Content-Length, the body ends with the connection
        int cutAfterBytes = -1;        // >= 0: close the connection after this many body bytes
        QList<QPair<QByteArray, QByteArray>> headers{}; // more header lines (Location, ...)
        // >= 0: after the head, send this many filler bytes as fast as the client takes them, with no
        // Content-Length: a body that seems endless to a client that stops early.
        qint64 streamBytes = -1;
        // true: send the head and body, then keep the connection open without a further byte.
        bool stall = false;
        // > 0: send the head at once, then the body one byte per this many milliseconds (the
        // Content-Length still declares the whole body).
        int trickleEveryMs = 0;
    };

    explicit LocalHttpServer(QObject* parent = nullptr);

    // Listens on a free port of 127.0.0.1.
    bool start();
    quint16 port() const;
    QUrl url(const QString& path) const;

    // Ends every open connection at once; the server keeps listening.
    void dropConnections();

    void setRoute(const QString& path, const Response& response);
    void removeRoute(const QString& path);
    // Paths of the requests received so far, in order.
    const QStringList& requests() const { return m_requests; }
    int requestCount(const QString& path) const { return int(m_requests.count(path)); }
    // Connections open now, and the most that were open at the same time.
    int openConnections() const { return m_open; }
    int mostOpenConnections() const { return m_mostOpen; }
    // Total filler bytes sent for streamBytes responses.
    qint64 streamedBytes() const { return m_streamed; }

private:
    void onConnection();
    void answer(QTcpSocket* socket, const QByteArray& requestHead);
    void stream(QTcpSocket* socket, qint64 bytes);
    void trickle(QTcpSocket* socket, const QByteArray& body, int everyMs);

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    QStringList m_requests;
    int m_open = 0;
    int m_mostOpen = 0;
    qint64 m_streamed = 0;
};
