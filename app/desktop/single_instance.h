#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running program per user and data folder. The first start listens on a local socket only
// its user can reach; a later start hands over to it (the first shows its window) and ends.
// A socket left behind by a program that was killed is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // A connection that has not sent its request within this time is closed, and no more than
    // kMaxConnections are served at once (anyone of this user can connect; none may pile up).
    static constexpr int kIdleTimeoutMs = 3000;
    static constexpr int kMaxConnections = 8;

    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);

    // True when this process is the one to run: no other answered, so this one now listens (or,
    // if it cannot listen, runs anyway). False when a running program took the hand-over.
    bool claim();

    // The socket: in the user's private runtime folder where there is one, named from the user and
    // the data folder, so other users and other data folders never meet.
    static QString serverName(const QString& dataFolder);

    // Tests shorten the idle time.
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    // Connections being served now.
    int openConnections() const;

Q_SIGNALS:
    // A later start asked for the window.
    void activationRequested();

private:
    bool handOver();
    void serve();

    QString m_name;
    QLocalServer m_server;
    int m_idleTimeoutMs = kIdleTimeoutMs;
};
