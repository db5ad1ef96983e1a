#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QWidget;

// Site icons for record addresses: taken from the disk cache <app data>/favicons/<host>.ico or
// downloaded once from the host's /favicon.ico. Lookups never fail: none means "show the globe".
class FaviconUtil {
public:
    using Lookup = std::optional<QString>; // the cache file, or none
    // Bounds on the downloads: bytes per icon, and downloads at the same time.
    static constexpr qint64 kMaxIconBytes = 512 * 1024;
    static constexpr int kMaxParallelDownloads = 4;
    // Each download must end within this time, so slow hosts cannot hold the slots for the session
    // (the stall timeout alone lets a host that trickles bytes go on for ever).
    static constexpr std::chrono::milliseconds kDownloadDeadline{15'000};

    // A circular 32-pixel view of the address's icon; the globe while loading or without an icon.
    // A widget: defined in widgets/favicon_avatar.cpp, so only the UI library and what links it
    // can call it.
    static QWidget* avatar(const QString& url, QWidget* parent = nullptr);

    // The one lookup per exact address text and run; later calls share it.
    static QCoro::Task<Lookup> loadFaviconCached(QString url);
    static QCoro::Task<Lookup> loadFavicon(QString url);
    // The cache file of the host, whether or not it exists; the folder is created. Fails for a host
    // that cannot safely name a file.
    static QCoro::Task<QString> _getLocalFavicon(QString host);
    // Only a body of at most kMaxIconBytes that reads as an image is cached.
    static QCoro::Task<Lookup> _downloadFavicon(QUrl uri);
    // How many downloads hold a slot now.
    static int _downloadsRunning();

    // The file name for a host: a plain host name as it is, an IPv6 literal as "ipv6_" + 32 hex
    // digits; none for anything else (separators, "..", other characters, Windows device names).
    static std::optional<QString> _cacheFileName(const QString& host);
    static QString _cacheFolder();

    // Per-run memories.
    static inline QHash<QString, QFuture<Lookup>> _futureCache;
    static inline QSet<QString> _failedHosts;

    // Tests: route downloads through their own network manager (nullptr restores the default), and
    // start a fresh run's memories.
    static void _setNetworkAccessManagerForTests(QNetworkAccessManager* manager);
    static void _setDownloadDeadlineForTests(std::chrono::milliseconds deadline);
    static void _resetMemoriesForTests();
};
