/*
 * Keeps site icons in memory and fetches missing ones with a limited number of lookups at once.
 * The first icon() call for a host records an entry and queues it; startNext launches lookUp,
 * which loads and shrinks the image, and finish stores it, emits ready and starts the next. The
 * entries, queue and running count are shared by these steps without a lock. SiteAvatar::paint
 * draws the result, or a globe while there is none.
 */
#include "pages/content/site_icon_cache.h"

#include "utils/favicon.h"
#include "widgets/icon_font.h"

#include <QCoroTask>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

SiteIconCache& SiteIconCache::instance() {
    static SiteIconCache cache;
    return cache;
}

QString SiteIconCache::hostOf(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QString text =
        trimmed.startsWith(QLatin1String("http")) ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl address(text);
    const QString host = address.host(QUrl::EncodeUnicode).toLower();
    if (host.isEmpty())
        return QString();
    // An intranet page on plain http has its icon there too; the cache file is per host either way.
    QUrl site;
    site.setScheme(address.scheme().toLower());
    site.setHost(host);
    return site.toString(QUrl::FullyEncoded);
}

QImage SiteIconCache::icon(const QString& host) {
    if (host.isEmpty())
        return QImage();
    auto it = m_entries.find(host);
    if (it == m_entries.end()) {
        // The entry goes in before the lookup starts, so repaints in the meantime find it and do
        // not queue the host again.
        m_entries.insert(host, Entry{});
        m_queue.enqueue(host);
        startNext();
        return QImage();
    }
    return it->image;
}

// True once a lookup has ended, even without an image, which tells a failed host from a waiting
// one. Asking does not start a lookup.
bool SiteIconCache::isSettled(const QString& host) const {
    auto it = m_entries.constFind(host);
    return it != m_entries.constEnd() && it->settled;
}

namespace {
// The host is taken by value because the coroutine outlives the caller's string, and the cache by
// QPointer because it may be gone after the wait.
QCoro::Task<void> lookUp(QPointer<SiteIconCache> cache, QString host,
                         std::function<void(SiteIconCache*, const QString&, QImage)> done) {
    std::optional<QString> file;
    try {
        file = co_await FaviconUtil::loadFaviconCached(host);
    } catch (...) {
        // A failure counts as having no icon, so `done` still runs; otherwise the running count
        // would never drop and the slot would be lost.
        file.reset();
    }
    QImage image;
    if (file) {
        // Cached bytes are whatever the site sent: recognise the image by its content.
        QImageReader reader(*file);
        reader.setDecideFormatFromContent(true);
        image = reader.read();
        // Larger images are shrunk to fit, 256x128 to 64x32; smaller ones are kept as they are.
        if (!image.isNull() && (image.width() > 64 || image.height() > 64))
            image = image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (cache)
        done(cache, host, std::move(image));
}
} // namespace

void SiteIconCache::startNext() {
    while (m_running < kConcurrentLookups && !m_queue.isEmpty()) {
        const QString host = m_queue.dequeue();
        // Counted before the call, since a lookup that ends without waiting would reach finish,
        // which counts down, at once.
        ++m_running;
        lookUp(this, host, [](SiteIconCache* cache, const QString& h, QImage image) {
            cache->finish(h, std::move(image));
        });
    }
}

void SiteIconCache::finish(const QString& host, QImage image) {
    --m_running;
    Entry& entry = m_entries[host];
    // Entry and image are stored before ready is emitted, because a listener may ask for the icon
    // straight away.
    entry.settled = true;
    entry.image = std::move(image);
    Q_EMIT ready(host);
    // Refills the freed slot; without this, hosts queued beyond the limit would wait for another
    // icon() call.
    startNext();
}

void SiteAvatar::paint(QPainter& painter, const QRectF& circle, const QImage& icon, const QColor& globeFill,
                       const QColor& globeColor) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    // Intersecting keeps the clip the painter already had, so the circle cannot draw outside it.
    painter.setClipPath(clip, Qt::IntersectClip);
    if (icon.isNull()) {
        painter.fillRect(circle, globeFill);
        // For a 32-pixel circle the inset is about 6 on each side, leaving the globe about 20
        // wide.
        const qreal inset = circle.width() * 0.19;
        IconFont::draw(painter, circle.adjusted(inset, inset, -inset, -inset), MaterialIcon::public_,
                       globeColor);
    } else {
        // White shows through the transparent parts of an icon, whatever the skin.
        painter.fillRect(circle, Qt::white);
        // Fills the circle without distortion: a 64x32 icon in a 32-pixel circle stays 64x32,
        // centred, and the clip cuts 16 from each side.
        const QSizeF scaled = QSizeF(icon.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(circle.center().x() - scaled.width() / 2,
                            circle.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        painter.drawImage(target, icon);
    }
    painter.restore();
}
