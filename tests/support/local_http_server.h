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
    };

    explicit LocalHttpServer(QObject* parent = nullptr);

    // Listens on a free port of 127.0.0.1.
    bool start();
    quint16 port() const;
    QUrl url(const QString& path) const;

    void setRoute(const QString& path, const Response& response);
    void removeRoute(const QString& path);
    // Paths of the requests received so far, in order.
    const QStringList& requests() const { return m_requests; }
    int requestCount(const QString& path) const { return int(m_requests.count(path)); }

private:
    void onConnection();
    void answer(QTcpSocket* socket, const QByteArray& requestHead);

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    QStringList m_requests;
};
