#include "widgets/favicon_avatar.h"

#include "desktop/font_files.h"
#include "utils/favicon.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

// Declared with the lookups in utils/favicon.h; defined here, with the widget, in the UI library.
QWidget* FaviconUtil::avatar(const QString& url, QWidget* parent) {
    return new FaviconAvatar(url, parent);
}

FaviconAvatar::FaviconAvatar(const QString& url, QWidget* parent) : QWidget(parent) {
    setFixedSize(kDiameter, kDiameter);
    load(this, url);
}

QCoro::Task<void> FaviconAvatar::load(QPointer<FaviconAvatar> self, QString url) {
    std::optional<QString> file;
    try {
        file = co_await FaviconUtil::loadFaviconCached(url);
    } catch (...) {
        file.reset();
    }
    if (self)
        self->showFile(file);
}

void FaviconAvatar::showFile(const std::optional<QString>& file) {
    m_loading = false;
    m_image = QImage();
    if (file) {
        // Cached bytes are whatever the site sent: recognise the image by its content.
        QImageReader reader(*file);
        reader.setDecideFormatFromContent(true);
        m_image = reader.read();
    }
    update();
    Q_EMIT settled();
}

void FaviconAvatar::drawGlobe(QPainter& painter, const QRectF& rect) const {
    // The Material "public" glyph, from the font file directly: this folder sits below the widgets.
    constexpr char16_t kPublic = 0xe80b;
    QFont font(FontFiles::loadFamily(QString::fromLatin1(FontFiles::kMaterialIcons)));
    font.setPixelSize(qRound(qMin(rect.width(), rect.height())));
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(kPublic)));
}

void FaviconAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, kDiameter, kDiameter);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);

    if (m_image.isNull()) {
        painter.fillRect(circle, palette().color(QPalette::Midlight));
        drawGlobe(painter, circle.adjusted(6, 6, -6, -6));
        return;
    }
    painter.fillRect(circle, Qt::white);
    // Covers the circle, keeping the icon's proportions.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    painter.drawImage(target, m_image);
}
