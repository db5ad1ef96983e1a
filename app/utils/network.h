#pragma once

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Network {
// One manager for the whole run, owned by the application object.
QNetworkAccessManager& sharedManager();

// Replies are released through the event loop: a coroutine may resume inside one of their signals.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, DeleteLater>;

// A transfer that goes this long without a byte is abandoned (10 seconds; tests shorten it).
std::chrono::milliseconds stallTimeout();
void setStallTimeoutForTests(std::chrono::milliseconds timeout);

// A GET request with the stall timeout and a small limit on redirects.
QNetworkRequest request(const QUrl& url);

// The HTTP status once the response head is known; waits for it (or for the end of the reply).
QCoro::Task<std::optional<int>> waitForStatus(QNetworkReply* reply);

// Reads the body as it arrives and hands each piece to sink. Fails with LockwrenError, aborting the
// reply, as soon as more than maxBytes are declared or have come; and when the transfer fails or
// stalls. Nothing beyond maxBytes is held in memory.
QCoro::Task<void> readBody(QNetworkReply* reply, qint64 maxBytes,
                           std::function<void(const QByteArray&)> sink);
} // namespace Network
