/*
 * Finds the icon for an address: first the lookup remembered for this run, then the file on disk,
 * then a download from the host. The host alone names the cache file, and failed downloads are
 * remembered by it too. Errors are thrown inside and become none before a lookup returns. The
 * remembered lookups, failed hosts and download slots are shared by all calls without locks, so
 * the calls belong on one thread.
 */
#include "utils/favicon.h"

#include "base/lockwren_error.h"
#include "desktop/platform.h"
#include "desktop/private_files.h"
#include "utils/network.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTemporaryFile>
#include <QTimer>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <deque>
#include <memory>

namespace {
// Not owned. The QPointer turns null when the manager is destroyed, and network() then falls back
// to the shared one.
QPointer<QNetworkAccessManager>& testNetwork() {
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

std::chrono::milliseconds& downloadDeadline() {
    static std::chrono::milliseconds deadline = FaviconUtil::kDownloadDeadline;
    return deadline;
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

// Windows reserves these names even with an extension, so "con.ico" would open a device. The
// caller passes only the first label of the host: "com1.example.org" is tested as "com1".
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

// At most this many icon downloads run at once; the others wait for a slot in order.
class DownloadSlots {
public:
    QCoro::Task<void> acquire() {
        if (m_busy < FaviconUtil::kMaxParallelDownloads) {
            ++m_busy;
            co_return;
        }
        // All slots are taken: queue a promise and sleep until release() finishes it. The count is
        // not raised on waking, because the slot was handed over still counted.
        auto turn = std::make_shared<QPromise<void>>();
        turn->start();
        m_waiting.push_back(turn);
        const QFuture<void> handedOver = turn->future();
        co_await handedOver;
    }
    // With a waiter, the count stays as it is: if four run and a fifth waits, one ending leaves
    // four busy. Lowering it first would let a newcomer take the slot ahead of the queue.
    void release() {
        if (m_waiting.empty()) {
            --m_busy;
            return;
        }
        // The slot passes straight to the next waiter.
        const auto next = m_waiting.front();
        m_waiting.pop_front();
        next->finish();
    }
    int busy() const { return m_busy; }

private:
    int m_busy = 0;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiting;
};

DownloadSlots& downloadSlots() {
    static DownloadSlots queue;
    return queue;
}

// Gives the slot back on every way out, exceptions included. Create it only after acquire() has
// returned, or a slot that was never taken would be released.
struct SlotGuard {
    ~SlotGuard() { downloadSlots().release(); }
};

bool readsAsImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // canRead only looks for a known format, so the image is also decoded in full to reject
    // damaged data.
    return reader.canRead() && !reader.read().isNull();
}

// Must finish the promise whatever happens, or everyone awaiting the shared future would hang.
// Both parameters are taken by value because the coroutine outlives the call that starts it.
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

QCoro::Task<FaviconUtil::Lookup> FaviconUtil::loadFaviconCached(QString url) {
    auto found = _futureCache.constFind(url);
    if (found == _futureCache.constEnd()) {
        auto promise = std::make_shared<QPromise<Lookup>>();
        promise->start();
        // The future is stored before the work starts, so a second call for the same text joins
        // this lookup. A result of none is kept as well.
        found = _futureCache.insert(url, promise->future());
        // Deliberately not awaited: a QCoro task starts at once and runs on after its Task object
        // is gone, so the lookup does not depend on its first caller.
        fulfil(promise, url);
    }
    // Copied before suspending, since another lookup may insert into the hash meanwhile and
    // invalidate the iterator.
    const QFuture<Lookup> lookup = *found;
    co_return co_await lookup;
}

QCoro::Task<FaviconUtil::Lookup> FaviconUtil::loadFavicon(QString url) {
    try {
        // Without a scheme QUrl would take "example.com/login" for a bare path with no host.
        const QString text = url.startsWith(QLatin1String("http")) ? url : QStringLiteral("https://") + url;
        const QUrl uri(text);
        if (hostOf(uri).isEmpty())
            co_return std::nullopt;
        const QString file = co_await _getLocalFavicon(hostOf(uri));
        // A cached file is used whatever its age, without touching the network.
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
    if (!PrivateFiles::makePath(folder))
        throw LockwrenError(QStringLiteral("Cannot create folder ") + folder);
    co_return QDir(folder).filePath(*name);
}

QCoro::Task<FaviconUtil::Lookup> FaviconUtil::_downloadFavicon(QUrl uri) {
    const QString host = hostOf(uri);
    if (_failedHosts.contains(host))
        co_return std::nullopt;
    try {
        co_await downloadSlots().acquire();
        const SlotGuard slot;
        // The address's own port, path, query and user information are dropped.
        QUrl target;
        target.setScheme(uri.scheme());
        target.setHost(host);
        target.setPath(QStringLiteral("/favicon.ico"));
        const Network::ReplyHandle reply(network().get(Network::request(target)));
        // Started only after a slot is held, so time spent queueing does not count. It covers both
        // the status and the body: the abort ends whichever wait is in progress.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
        deadline.start(int(downloadDeadline().count()));
        const std::optional<int> status = co_await Network::waitForStatus(reply.get());
        // No status at all also compares unequal to 200 and is reported as 0. The throw leads to
        // the catch below, which marks the host as failed.
        if (status != 200) {
            reply->abort();
            throw LockwrenError(QStringLiteral("HTTP status %1").arg(status.value_or(0)));
        }
        QByteArray body;
        const std::function<void(const QByteArray&)> collect = [&body](const QByteArray& chunk) {
            body += chunk;
        };
        co_await Network::readBody(reply.get(), kMaxIconBytes, collect);
        // A page of text or an error document is no icon.
        if (!readsAsImage(body))
            throw LockwrenError(QStringLiteral("Not an image"));

        const QString file = co_await _getLocalFavicon(host);
        // Written beside the target and moved over it: whatever stands there, a link included, is
        // replaced and never written through.
        QTemporaryFile out(file + QStringLiteral(".XXXXXX"));
        // The flush brings out write errors now, before the old icon is replaced by an incomplete
        // one.
        if (!out.open() || out.write(body) != body.size() || !out.flush())
            throw LockwrenError(out.errorString());
        out.close();
        QString error;
        if (!PrivateFiles::replaceFile(out.fileName(), file, &error))
            throw LockwrenError(error);
        // Until the move has succeeded, the destructor removes the temporary file, so failures
        // above do not leave it behind. Afterwards that name no longer belongs to this object.
        out.setAutoRemove(false);
        co_return file;
    } catch (...) {
        // Asked again only in the next run.
        _failedHosts.insert(host);
    }
    co_return std::nullopt;
}

int FaviconUtil::_downloadsRunning() {
    return downloadSlots().busy();
}

std::optional<QString> FaviconUtil::_cacheFileName(const QString& host) {
    if (host.contains(QLatin1Char(':'))) {
        // An IPv6 literal: its colons cannot stand in a file name on every system.
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // The 16 address bytes give one name for every spelling: "::1" and "0:0:0:0:0:0:0:1" both
        // become "ipv6_", 31 zeros and a 1.
        const QByteArray raw(reinterpret_cast<const char*>(bytes.c), 16);
        return QStringLiteral("ipv6_") + QString::fromLatin1(raw.toHex()) + QStringLiteral(".ico");
    }
    if (host.isEmpty() || host.size() > 253 || host.contains(QLatin1String("..")))
        return std::nullopt;
    // Slashes, backslashes and percent signs fail here, so the name cannot leave the cache folder.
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

void FaviconUtil::_setDownloadDeadlineForTests(std::chrono::milliseconds deadline) {
    downloadDeadline() = deadline;
}

// Lookups already running hold their own promise and still finish, and icons on disk stay.
void FaviconUtil::_resetMemoriesForTests() {
    _futureCache.clear();
    _failedHosts.clear();
}
