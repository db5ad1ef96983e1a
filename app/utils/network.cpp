#include "utils/network.h"

#include "base/lockwren_error.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QPointer>

#include <algorithm>

namespace {
std::chrono::milliseconds& stallSetting() {
    static std::chrono::milliseconds timeout{10'000};
    return timeout;
}

constexpr int kMaxRedirects = 5;
constexpr qint64 kReadBufferSize = 256 * 1024;
} // namespace

QNetworkAccessManager& Network::sharedManager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

std::chrono::milliseconds Network::stallTimeout() {
    return stallSetting();
}

void Network::setStallTimeoutForTests(std::chrono::milliseconds timeout) {
    stallSetting() = timeout;
}

QNetworkRequest Network::request(const QUrl& url) {
    QNetworkRequest request(url);
    // Qt resets this timer with every byte that moves, so it bounds a stall, not the whole transfer.
    request.setTransferTimeout(int(stallTimeout().count()));
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    return request;
}

QCoro::Task<std::optional<int>> Network::waitForStatus(QNetworkReply* reply) {
    // Bounded in memory: Qt stops reading the socket once this much is waiting unread.
    reply->setReadBufferSize(kReadBufferSize);
    auto stream = qCoro(reply);
    auto statusOf = [reply]() -> std::optional<int> {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return std::nullopt;
        return status.toInt();
    };
    // The status is known once the first body bytes are there, or when the reply has ended.
    while (!reply->isFinished() && reply->bytesAvailable() == 0)
        co_await stream.waitForReadyRead(std::chrono::milliseconds(-1));
    co_return statusOf();
}

QCoro::Task<void> Network::readBody(QNetworkReply* reply, qint64 maxBytes,
                                    std::function<void(const QByteArray&)> sink) {
    reply->setReadBufferSize(kReadBufferSize);
    const QString tooLarge = QStringLiteral("Response larger than %1 bytes").arg(maxBytes);
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > maxBytes) {
        reply->abort();
        throw LockwrenError(tooLarge);
    }
    auto stream = qCoro(reply);
    qint64 received = 0;
    for (;;) {
        // An aborted reply is closed but may still report buffered bytes it no longer gives out.
        if (!reply->isOpen())
            break;
        if (reply->bytesAvailable() > 0) {
            // One byte more than allowed is enough to know the body is too large.
            const QByteArray chunk = reply->read(std::min(reply->bytesAvailable(), maxBytes - received + 1));
            if (chunk.isEmpty())
                break;
            received += chunk.size();
            if (received > maxBytes) {
                reply->abort();
                throw LockwrenError(tooLarge);
            }
            sink(chunk);
            continue;
        }
        if (reply->isFinished())
            break;
        co_await stream.waitForReadyRead(std::chrono::milliseconds(-1));
    }
    if (reply->error() != QNetworkReply::NoError)
        throw LockwrenError(reply->errorString());
}
