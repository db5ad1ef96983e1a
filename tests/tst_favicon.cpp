#include "pages/content/site_icon_cache.h"
#include "utils/favicon.h"
#include "utils/network.h"
#include "widgets/favicon_avatar.h"
#include "widgets/icon_font.h"

#include "support/await.h"
#include "support/local_http_server.h"
#include "support/test_files.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {
// Sends every request to the local test server, at "/<host><path>", and remembers the address the
// program asked for.
class LocalNetwork : public QNetworkAccessManager {
public:
    explicit LocalNetwork(LocalHttpServer& server) : m_server(server) {}
    QList<QUrl> requested;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override {
        requested << request.url();
        QNetworkRequest routed(request);
        routed.setUrl(m_server.url(QLatin1Char('/') + request.url().host() + request.url().path()));
        return QNetworkAccessManager::createRequest(operation, routed, data);
    }

private:
    LocalHttpServer& m_server;
};

QByteArray pngOf(QColor color) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LocalHttpServer::Response ok(const QByteArray& body) {
    LocalHttpServer::Response response;
    response.body = body;
    response.contentType = "image/x-icon";
    return response;
}

QString cacheFile(const QString& name) {
    return FaviconUtil::_cacheFolder() + QLatin1Char('/') + name;
}

// Every file below the data folder, to show that nothing was written.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

FaviconUtil::Lookup lookup(const QString& url) {
    return await(FaviconUtil::loadFaviconCached(url));
}
} // namespace

class TestFavicon : public QObject {
    Q_OBJECT

    LocalHttpServer m_server;
    std::unique_ptr<LocalNetwork> m_network;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_server.start());
        m_network = std::make_unique<LocalNetwork>(m_server);
        FaviconUtil::_setNetworkAccessManagerForTests(m_network.get());
    }

    void cleanup() {
        FaviconUtil::_resetMemoriesForTests();
        QDir(FaviconUtil::_cacheFolder()).removeRecursively();
        m_network->requested.clear();
    }

    void cacheFolderBesideTheDatabase() {
        QCOMPARE(QDir::cleanPath(FaviconUtil::_cacheFolder()),
                 QDir::cleanPath(qEnvironmentVariable("ALLUSERSPROFILE") +
                                 QStringLiteral("/lockwren_new/favicons")));
    }

    void downloadsOnceThenReadsTheCache() {
        const QByteArray icon = pngOf(Qt::red);
        m_server.setRoute(QStringLiteral("/example.test/favicon.ico"), ok(icon));
        const QString address = QStringLiteral("https://example.test/login?next=/home");

        QCOMPARE(lookup(address), FaviconUtil::Lookup(cacheFile(QStringLiteral("example.test.ico"))));
        QCOMPARE(m_network->requested, QList<QUrl>{QUrl(QStringLiteral("https://example.test/favicon.ico"))});
        QCOMPARE(TestFiles::read(cacheFile(QStringLiteral("example.test.ico"))), icon);

        // The same text again in this run shares the finished lookup.
        QCOMPARE(lookup(address), FaviconUtil::Lookup(cacheFile(QStringLiteral("example.test.ico"))));
        QCOMPARE(FaviconUtil::_futureCache.size(), 1);

        // A new run finds the file on disk and asks nobody.
        FaviconUtil::_resetMemoriesForTests();
        QCOMPARE(lookup(address), FaviconUtil::Lookup(cacheFile(QStringLiteral("example.test.ico"))));
        QCOMPARE(m_network->requested.size(), 1);
        QCOMPARE(m_server.requestCount(QStringLiteral("/example.test/favicon.ico")), 1);
    }

    void concurrentCallsShareOneLookup() {
        m_server.setRoute(QStringLiteral("/shared-lookup.test/favicon.ico"), ok(pngOf(Qt::blue)));
        const QString address = QStringLiteral("shared-lookup.test");
        auto first = FaviconUtil::loadFaviconCached(address);
        auto second = FaviconUtil::loadFaviconCached(address);
        QCOMPARE(await(std::move(first)),
                 FaviconUtil::Lookup(cacheFile(QStringLiteral("shared-lookup.test.ico"))));
        QCOMPARE(await(std::move(second)),
                 FaviconUtil::Lookup(cacheFile(QStringLiteral("shared-lookup.test.ico"))));
        QCOMPARE(m_network->requested.size(), 1);
    }

    void portAndPathAreDroppedAndTheHostSharesOneFile() {
        const QByteArray icon = pngOf(Qt::green);
        m_server.setRoute(QStringLiteral("/shop.test/favicon.ico"), ok(icon));
        const QString file = cacheFile(QStringLiteral("shop.test.ico"));

        QCOMPARE(lookup(QStringLiteral("http://user:secret@shop.test:8443/cart/items?id=7#top")),
                 FaviconUtil::Lookup(file));
        QCOMPARE(m_network->requested, QList<QUrl>{QUrl(QStringLiteral("http://shop.test/favicon.ico"))});
        QCOMPARE(TestFiles::read(file), icon);

        // Another address of the host, typed without a scheme: the same file, no new request.
        QCOMPARE(lookup(QStringLiteral("shop.test/orders")), FaviconUtil::Lookup(file));
        QCOMPARE(m_network->requested.size(), 1);
    }

    void failingHostIsAskedOncePerRun() {
        // No route: the server answers 404.
        QCOMPARE(lookup(QStringLiteral("https://missing.test/a")), std::nullopt);
        QVERIFY(FaviconUtil::_failedHosts.contains(QStringLiteral("missing.test")));
        QCOMPARE(lookup(QStringLiteral("https://missing.test/b")), std::nullopt);
        QCOMPARE(m_server.requestCount(QStringLiteral("/missing.test/favicon.ico")), 1);
        QVERIFY(!QFile::exists(cacheFile(QStringLiteral("missing.test.ico"))));

        // The next run tries again, and now the host answers.
        FaviconUtil::_resetMemoriesForTests();
        m_server.setRoute(QStringLiteral("/missing.test/favicon.ico"), ok(pngOf(Qt::red)));
        QCOMPARE(lookup(QStringLiteral("https://missing.test/b")),
                 FaviconUtil::Lookup(cacheFile(QStringLiteral("missing.test.ico"))));
        QCOMPARE(m_server.requestCount(QStringLiteral("/missing.test/favicon.ico")), 2);
        m_server.removeRoute(QStringLiteral("/missing.test/favicon.ico"));
    }

    void bodyCutShortIsNotWritten() {
        LocalHttpServer::Response cut = ok(QByteArray(4000, 'x'));
        cut.cutAfterBytes = 100;
        m_server.setRoute(QStringLiteral("/cut.test/favicon.ico"), cut);
        QCOMPARE(lookup(QStringLiteral("https://cut.test/")), std::nullopt);
        QVERIFY(!QFile::exists(cacheFile(QStringLiteral("cut.test.ico"))));
        QVERIFY(FaviconUtil::_failedHosts.contains(QStringLiteral("cut.test")));
    }

    void ipv6LiteralGetsASafeFileName() {
        const QByteArray icon = pngOf(Qt::yellow);
        m_server.setRoute(QStringLiteral("/::1/favicon.ico"), ok(icon));
        const QString file = cacheFile(QStringLiteral("ipv6_00000000000000000000000000000001.ico"));
        QCOMPARE(lookup(QStringLiteral("http://[::1]:8080/admin")), FaviconUtil::Lookup(file));
        QCOMPARE(m_network->requested, QList<QUrl>{QUrl(QStringLiteral("http://[::1]/favicon.ico"))});
        QCOMPARE(TestFiles::read(file), icon);
    }

    void emptyOrHostlessAddressesGiveNone_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("http without ://") << QStringLiteral("httpfoo");
        QTest::newRow("scheme only") << QStringLiteral("https://");
    }
    void emptyOrHostlessAddressesGiveNone() {
        QFETCH(QString, address);
        QCOMPARE(lookup(address), std::nullopt);
        QVERIFY(m_network->requested.isEmpty());
    }

    void hostileHostsWriteNothing_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("dot dot") << QStringLiteral("https://../x");
        QTest::newRow("dot dot inside") << QStringLiteral("https://a..b/");
        QTest::newRow("encoded dot dot") << QStringLiteral("https://%2e%2e/");
        QTest::newRow("encoded slash") << QStringLiteral("https://a%2f..%2fb/");
        QTest::newRow("encoded backslash") << QStringLiteral("https://a%5c..%5cb/");
        QTest::newRow("backslashes") << QStringLiteral("https://..\\..\\evil/");
        QTest::newRow("underscore") << QStringLiteral("https://a_b.test/");
        QTest::newRow("windows device") << QStringLiteral("https://con/");
        QTest::newRow("windows device with domain") << QStringLiteral("https://nul.example/");
        QTest::newRow("nul byte") << QStringLiteral("https://a%00b/");
        QTest::newRow("space") << QStringLiteral("https://a b/");
        QTest::newRow("dot dot without scheme") << QStringLiteral("../../etc/passwd");
    }
    void hostileHostsWriteNothing() {
        QFETCH(QString, address);
        m_server.setRoute(QStringLiteral("/favicon.ico"), ok("should never be fetched"));
        const QString dataFolder = qEnvironmentVariable("ALLUSERSPROFILE");
        const QStringList before = filesBelow(dataFolder);
        QCOMPARE(lookup(address), std::nullopt);
        QCOMPARE(filesBelow(dataFolder), before);
        QVERIFY(m_network->requested.isEmpty());
        m_server.removeRoute(QStringLiteral("/favicon.ico"));
    }

    void cacheFileNames_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "example.com"
                               << "example.com.ico";
        QTest::newRow("digits and hyphen") << "a-1.b2.example"
                                           << "a-1.b2.example.ico";
        QTest::newRow("ipv4") << "127.0.0.1"
                              << "127.0.0.1.ico";
        QTest::newRow("ipv6") << "fe80::1"
                              << "ipv6_fe800000000000000000000000000001.ico";
        QTest::newRow("punycode") << "xn--fiqs8s.example"
                                  << "xn--fiqs8s.example.ico";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("slash") << "a/b"
                               << "";
        QTest::newRow("backslash") << "a\\b"
                                   << "";
        QTest::newRow("colon, not an address") << "c:evil"
                                               << "";
        QTest::newRow("unicode") << "例子.example"
                                 << "";
        QTest::newRow("device name") << "COM1"
                                     << "";
        QTest::newRow("device name first label") << "lpt3.example"
                                                 << "";
        QTest::newRow("too long") << QString(254, QLatin1Char('a')) << "";
    }
    void cacheFileNames() {
        QFETCH(QString, host);
        QFETCH(QString, name);
        QCOMPARE(FaviconUtil::_cacheFileName(host).value_or(QString()), name);
    }

    void avatarShowsTheIconOnWhite() {
        m_server.setRoute(QStringLiteral("/avatar.test/favicon.ico"), ok(pngOf(Qt::red)));
        std::unique_ptr<QWidget> widget(FaviconUtil::avatar(QStringLiteral("avatar.test/page")));
        auto* avatar = qobject_cast<FaviconAvatar*>(widget.get());
        QVERIFY(avatar);
        QCOMPARE(avatar->size(), QSize(32, 32));
        QSignalSpy settled(avatar, &FaviconAvatar::settled);
        QVERIFY(avatar->isLoading());
        QVERIFY(settled.wait(10000));
        QVERIFY(avatar->showsImage());
        const QImage shown = avatar->grab().toImage();
        QCOMPARE(QColor(shown.pixel(16, 16)), QColor(Qt::red));

        // Another view of the same address is settled from the shared lookup.
        std::unique_ptr<QWidget> again(FaviconUtil::avatar(QStringLiteral("avatar.test/page")));
        auto* second = qobject_cast<FaviconAvatar*>(again.get());
        QSignalSpy secondSettled(second, &FaviconAvatar::settled);
        QVERIFY(!second->isLoading() || secondSettled.wait(10000));
        QVERIFY(second->showsImage());
        QCOMPARE(m_network->requested.size(), 1);
    }

    void avatarShowsTheGlobe_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("cached");
        QTest::newRow("no address") << QString() << QByteArray();
        QTest::newRow("host without icon") << QStringLiteral("https://no-icon.test/") << QByteArray();
        QTest::newRow("undecodable cached file")
            << QStringLiteral("https://broken.test/") << QByteArray("<html>");
    }
    void avatarShowsTheGlobe() {
        QFETCH(QString, address);
        QFETCH(QByteArray, cached);
        if (!cached.isEmpty()) {
            QVERIFY(QDir().mkpath(FaviconUtil::_cacheFolder()));
            QVERIFY(TestFiles::write(cacheFile(QStringLiteral("broken.test.ico")), cached));
        }
        std::unique_ptr<QWidget> widget(FaviconUtil::avatar(address));
        auto* avatar = qobject_cast<FaviconAvatar*>(widget.get());
        QSignalSpy settled(avatar, &FaviconAvatar::settled);
        QVERIFY(!avatar->isLoading() || settled.wait(10000));
        QVERIFY(!avatar->showsImage());
        // The globe is drawn: not a plain disc.
        const QImage shown = avatar->grab().toImage();
        QSet<QRgb> colours;
        for (int x = 4; x < 28; ++x)
            colours.insert(shown.pixel(x, 16));
        QVERIFY(colours.size() > 1);
    }

    // The body bound: an icon of exactly the limit is kept, one byte more and an endless one are not
    // (and the endless one is not read to its end).
    void iconSizeIsBounded_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("cached");
        QTest::newRow("512 KiB") << FaviconUtil::kMaxIconBytes << false << true;
        QTest::newRow("512 KiB + 1") << FaviconUtil::kMaxIconBytes + 1 << false << false;
        QTest::newRow("endless") << qint64(64) * 1024 * 1024 << true << false;
    }
    void iconSizeIsBounded() {
        QFETCH(qint64, size);
        QFETCH(bool, streamed);
        QFETCH(bool, cached);
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalNetwork network(server);
        FaviconUtil::_setNetworkAccessManagerForTests(&network);
        LocalHttpServer::Response response = ok(QByteArray());
        if (streamed) {
            response.streamBytes = size;
        } else {
            // A real image padded to the size: readers stop at the image's end.
            response.body = pngOf(Qt::red);
            response.body.append(QByteArray(int(size - response.body.size()), '\0'));
        }
        server.setRoute(QStringLiteral("/big.test/favicon.ico"), response);
        const FaviconUtil::Lookup result = lookup(QStringLiteral("https://big.test/"));
        FaviconUtil::_setNetworkAccessManagerForTests(m_network.get());
        QCOMPARE(result.has_value(), cached);
        QCOMPARE(QFile::exists(cacheFile(QStringLiteral("big.test.ico"))), cached);
        QCOMPARE(FaviconUtil::_failedHosts.contains(QStringLiteral("big.test")), !cached);
        if (streamed)
            QVERIFY2(server.streamedBytes() < size, qPrintable(QString::number(server.streamedBytes())));
        QVERIFY(filesBelow(FaviconUtil::_cacheFolder()).size() <= 1); // no scratch file left
    }

    void onlyImagesAreCached_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html page") << QByteArray("<html><body>Welcome</body></html>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("png header only") << pngOf(Qt::red).left(16);
    }
    void onlyImagesAreCached() {
        QFETCH(QByteArray, body);
        m_server.setRoute(QStringLiteral("/page.test/favicon.ico"), ok(body));
        QCOMPARE(lookup(QStringLiteral("https://page.test/")), std::nullopt);
        QVERIFY(!QFile::exists(cacheFile(QStringLiteral("page.test.ico"))));
        QVERIFY(FaviconUtil::_failedHosts.contains(QStringLiteral("page.test")));
    }

    // A link planted where the icon goes is replaced by the icon; what it points to stays untouched.
    void linkAtTheCacheFileIsNotWrittenThrough() {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString victim = outside.filePath(QStringLiteral("victim"));
        QVERIFY(QDir().mkpath(FaviconUtil::_cacheFolder()));
        const QString file = cacheFile(QStringLiteral("linked.test.ico"));
        QVERIFY(QFile::link(victim, file)); // dangling: the lookup downloads
        const QByteArray icon = pngOf(Qt::blue);
        m_server.setRoute(QStringLiteral("/linked.test/favicon.ico"), ok(icon));
        QCOMPARE(lookup(QStringLiteral("https://linked.test/")), FaviconUtil::Lookup(file));
        QVERIFY(!QFile::exists(victim));
        QVERIFY(!QFileInfo(file).isSymLink());
        QCOMPARE(TestFiles::read(file), icon);
    }

    void atMostFourDownloadsAtOnce() {
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalNetwork network(server);
        FaviconUtil::_setNetworkAccessManagerForTests(&network);
        LocalHttpServer::Response slow = ok(QByteArray());
        slow.stall = true; // the head, then nothing: each download ends by the (shortened) stall limit
        Network::setStallTimeoutForTests(std::chrono::milliseconds(200));
        std::vector<QCoro::Task<FaviconUtil::Lookup>> lookups;
        for (int i = 0; i < 7; ++i) {
            const QString host = QStringLiteral("slow%1.test").arg(i);
            server.setRoute(QLatin1Char('/') + host + QStringLiteral("/favicon.ico"), slow);
            lookups.push_back(FaviconUtil::loadFaviconCached(QStringLiteral("https://") + host));
        }
        // Four hold a slot; the other three wait for one.
        QCOMPARE(FaviconUtil::_downloadsRunning(), 4);
        for (auto& pending : lookups)
            QCOMPARE(await(std::move(pending)), std::nullopt);
        Network::setStallTimeoutForTests(std::chrono::seconds(10));
        QCOMPARE(FaviconUtil::_downloadsRunning(), 0);
        QVERIFY(server.mostOpenConnections() <= 4);
        for (int i = 0; i < 7; ++i)
            QVERIFY(FaviconUtil::_failedHosts.contains(QStringLiteral("slow%1.test").arg(i)));
        FaviconUtil::_setNetworkAccessManagerForTests(m_network.get());
    }

    void stalledDownloadIsAbandoned() {
        LocalHttpServer::Response slow = ok(QByteArray());
        slow.stall = true;
        m_server.setRoute(QStringLiteral("/stall.test/favicon.ico"), slow);
        // The stall limit shortened from 10 seconds for the test.
        Network::setStallTimeoutForTests(std::chrono::milliseconds(100));
        const FaviconUtil::Lookup result = lookup(QStringLiteral("https://stall.test/"));
        Network::setStallTimeoutForTests(std::chrono::seconds(10));
        QCOMPARE(result, std::nullopt);
        QVERIFY(FaviconUtil::_failedHosts.contains(QStringLiteral("stall.test")));
    }

    // Hosts that trickle bytes never trip the stall timeout; the overall deadline frees their slots
    // for the hosts waiting behind them.
    void tricklingHostsGiveUpTheirSlots() {
        LocalHttpServer::Response slow = ok(pngOf(Qt::red));
        slow.trickleEveryMs = 20;
        FaviconUtil::_setDownloadDeadlineForTests(std::chrono::milliseconds(300));
        std::vector<QCoro::Task<FaviconUtil::Lookup>> lookups;
        for (int i = 0; i < FaviconUtil::kMaxParallelDownloads; ++i) {
            const QString host = QStringLiteral("trickle%1.test").arg(i);
            m_server.setRoute(QLatin1Char('/') + host + QStringLiteral("/favicon.ico"), slow);
            lookups.push_back(FaviconUtil::loadFaviconCached(QStringLiteral("https://") + host));
        }
        const QByteArray icon = pngOf(Qt::green);
        m_server.setRoute(QStringLiteral("/behind.test/favicon.ico"), ok(icon));
        QElapsedTimer timer;
        timer.start();
        const FaviconUtil::Lookup behind = lookup(QStringLiteral("https://behind.test/"));
        for (auto& pending : lookups)
            QCOMPARE(await(std::move(pending)), std::nullopt);
        FaviconUtil::_setDownloadDeadlineForTests(FaviconUtil::kDownloadDeadline);
        QCOMPARE(behind, FaviconUtil::Lookup(cacheFile(QStringLiteral("behind.test.ico"))));
        QVERIFY(timer.elapsed() < 10'000); // long before any trickled icon could have come
        QCOMPARE(FaviconUtil::_downloadsRunning(), 0);
        for (int i = 0; i < FaviconUtil::kMaxParallelDownloads; ++i)
            QVERIFY(FaviconUtil::_failedHosts.contains(QStringLiteral("trickle%1.test").arg(i)));
    }

    void siteIconKeysKeepTheScheme_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::newRow("http page") << QStringLiteral("http://Router.lan:8080/admin?x=1")
                                   << QStringLiteral("http://router.lan");
        QTest::newRow("https page") << QStringLiteral("https://example.com/login")
                                    << QStringLiteral("https://example.com");
        QTest::newRow("no scheme") << QStringLiteral("  example.com/a ")
                                   << QStringLiteral("https://example.com");
        QTest::newRow("ipv6") << QStringLiteral("http://[::1]:81/") << QStringLiteral("http://[::1]");
        QTest::newRow("empty") << QStringLiteral("  ") << QString();
    }
    void siteIconKeysKeepTheScheme() {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QCOMPARE(SiteIconCache::hostOf(url), key);
    }

    // An address on plain http has its icon fetched over http (the download bounds still hold).
    void siteIconOfAnHttpAddressIsFetchedOverHttp() {
        const QByteArray icon = pngOf(Qt::darkCyan);
        m_server.setRoute(QStringLiteral("/router.test/favicon.ico"), ok(icon));
        SiteIconCache& cache = SiteIconCache::instance();
        const QString key = SiteIconCache::hostOf(QStringLiteral("http://router.test/index.html"));
        QVERIFY(cache.icon(key).isNull());
        QTRY_VERIFY(cache.isSettled(key));
        QVERIFY(!cache.icon(key).isNull());
        QCOMPARE(m_network->requested, QList<QUrl>{QUrl(QStringLiteral("http://router.test/favicon.ico"))});
    }

    void globeGlyphIsAvailable() {
        QCOMPARE(IconFont::family(), QStringLiteral("Material Icons"));
        QVERIFY(QFontMetrics(IconFont::font(20)).inFontUcs4(MaterialIcon::public_));
    }
};

QTEST_MAIN(TestFavicon)
#include "tst_favicon.moc"
