#include "utils/favicon.h"

#include "desktop/platform.h"
#include "utils/favicon_avatar.h"
#include "utils/lockwren_error.h"
#include "utils/network.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <memory>

namespace {
QPointer<QNetworkAccessManager>& testNetwork() {
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

QNetworkAccessManager& network() {
    if (testNetwork())
        return *testNetwork();
    return Network::sharedManager();
}

// The host as a cache key and request host: ASCII (IDNA) form.
QString hostOf(const QUrl& uri) {
    return uri.host(QUrl::EncodeUnicode);
}

bool isWindowsDeviceName(const QString& name) {
    static const QSet<QString> reserved = {QStringLiteral("con"), QStringLiteral("prn"),
                                           QStringLiteral("aux"), QStringLiteral("nul")};
    const QString lower = name.toLower();
    if (reserved.contains(lower))
        return true;
    return lower.size() == 4 &&
           (lower.startsWith(QLatin1String("com")) || lower.startsWith(QLatin1String("lpt"))) &&
           lower.at(3).isDigit();
}

bool isPlainHostCharacter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.');
}

QCoro::Task<void> fulfil(std::shared_ptr<QPromise<FaviconUtil::Lookup>> promise, QString url) {
    FaviconUtil::Lookup result;
    try {
        result = co_await FaviconUtil::loadFavicon(url);
    } catch (...) {
        result.reset();
    }
    promise->addResult(result);
    promise->finish();
}
} // namespace

QWidget* FaviconUtil::avatar(const QString& url, QWidget* parent) {
    return new FaviconAvatar(url, parent);
}

QCoro::Task<FaviconUtil::Lookup> FaviconUtil::loadFaviconCached(QString url) {
    auto found = _futureCache.constFind(url);
    if (found == _futureCache.constEnd()) {
        auto promise = std::make_shared<QPromise<Lookup>>();
        promise->start();
        found = _futureCache.insert(url, promise->future());
        fulfil(promise, url);
    }
    const QFuture<Lookup> lookup = *found;
    co_return co_await lookup;
}

QCoro::Task<FaviconUtil::Lookup> FaviconUtil::loadFavicon(QString url) {
    try {
        const QString text = url.startsWith(QLatin1String("http")) ? url : QStringLiteral("https://") + url;
        const QUrl uri(text);
        if (hostOf(uri).isEmpty())
            co_return std::nullopt;
        const QString file = co_await _getLocalFavicon(hostOf(uri));
        if (QFileInfo::exists(file))
            co_return file;
        co_return co_await _downloadFavicon(uri);
    } catch (...) {
        // Every failure ends in the globe.
    }
    co_return std::nullopt;
}

QCoro::Task<QString> FaviconUtil::_getLocalFavicon(QString host) {
    // Checked before anything is created: a host from a record must not steer the path.
    const std::optional<QString> name = _cacheFileName(host);
    if (!name)
        throw LockwrenError(QStringLiteral("Host cannot name an icon file: ") + host);
    const QString folder = _cacheFolder();
    if (!QDir().mkpath(folder))
        throw LockwrenError(QStringLiteral("Cannot create folder ") + folder);
    co_return QDir(folder).filePath(*name);
}

QCoro::Task<FaviconUtil::Lookup> FaviconUtil::_downloadFavicon(QUrl uri) {
    const QString host = hostOf(uri);
    if (_failedHosts.contains(host))
        co_return std::nullopt;
    try {
        // The address's own port, path, query and user information are dropped.
        QUrl target;
        target.setScheme(uri.scheme());
        target.setHost(host);
        target.setPath(QStringLiteral("/favicon.ico"));
        const Network::ReplyHandle reply(network().get(QNetworkRequest(target)));
        co_await reply.get();

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200)
            throw LockwrenError(QStringLiteral("HTTP status %1").arg(status));
        // A body cut short is not written.
        if (reply->error() != QNetworkReply::NoError)
            throw LockwrenError(reply->errorString());
        const QByteArray body = reply->readAll();

        const QString file = co_await _getLocalFavicon(host);
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
            throw LockwrenError(out.errorString());
        co_return file;
    } catch (...) {
        // Asked again only in the next run.
        _failedHosts.insert(host);
    }
    co_return std::nullopt;
}

std::optional<QString> FaviconUtil::_cacheFileName(const QString& host) {
    if (host.contains(QLatin1Char(':'))) {
        // An IPv6 literal: its colons cannot stand in a file name on every system.
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        const QByteArray raw(reinterpret_cast<const char*>(bytes.c), 16);
        return QStringLiteral("ipv6_") + QString::fromLatin1(raw.toHex()) + QStringLiteral(".ico");
    }
    if (host.isEmpty() || host.size() > 253 || host.contains(QLatin1String("..")))
        return std::nullopt;
    for (const QChar c : host) {
        if (!isPlainHostCharacter(c))
            return std::nullopt;
    }
    if (isWindowsDeviceName(host.section(QLatin1Char('.'), 0, 0)))
        return std::nullopt;
    return host + QStringLiteral(".ico");
}

QString FaviconUtil::_cacheFolder() {
    return Platform::appDataFolder() + QStringLiteral("/favicons");
}

void FaviconUtil::_setNetworkAccessManagerForTests(QNetworkAccessManager* manager) {
    testNetwork() = manager;
}

void FaviconUtil::_resetMemoriesForTests() {
    _futureCache.clear();
    _failedHosts.clear();
}
