/*
 * Paints one site's icon in a fixed-size circle: setUrl keeps the cache key, each paint asks the
 * shared cache for the image, and the cache's ready signal triggers a repaint when a lookup ends.
 */
#include "pages/content/site_avatar_view.h"

#include "pages/content/site_icon_cache.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/skin_surface.h"

#include <QPainter>

SiteAvatarView::SiteAvatarView(int diameter, QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    // The signal is sent for every host, so the view repaints only for its own.
    connect(&SiteIconCache::instance(), &SiteIconCache::ready, this, [this](const QString& host) {
        if (host == m_host)
            update();
    });
    followSkin(this);
}

void SiteAvatarView::setUrl(const QString& url) {
    m_host = SiteIconCache::hostOf(url);
    update();
}

void SiteAvatarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SkinItem& skin = currentSkin();
    const QColor fill = colorAt(skin.titleColor, 10);
    const QColor globe = Contrast::readable(colorAt(skin.titleColor, 70),
                                            Contrast::over(fill, skinSurfaceUnder(this)), Contrast::kGraphic);
    // Painting is also what starts a lookup: the first request for a host returns a null image,
    // drawn as the globe.
    SiteAvatar::paint(painter, QRectF(rect()), SiteIconCache::instance().icon(m_host), fill, globe);
}
