/*
 * Draws the skins as tiles and turns clicks into a skin change. Tile positions follow from an
 * index and the widget's width alone, so painting, hit testing and the height reported to the
 * layout share the same geometry. A left press remembers its tile, and a release on that tile
 * passes the index to SkinProvider. The grid stores no selection of its own: painting asks the
 * provider which tile is selected.
 */
#include "pages/tshirt_page.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/pill.h"
#include "widgets/scroll_area.h"
#include "widgets/skin_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr quint32 kBadgeRed = 0xFFFF3A3A;
}

SkinGrid::SkinGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SkinGrid"));
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not follow a plain hover.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followSkin(this, [this] { updateGeometry(); });
}

QSize SkinGrid::tileSize(int width) const {
    // At width 600 the three gaps take 48, so a tile is 552 / 4 = 138 wide and 115 high. Below 208
    // the tiles stay 40 wide and the row runs past the widget's edge.
    const int w = qMax(40, (width - (kColumns - 1) * kSpacing) / kColumns);
    return {w, qRound(w / 1.2)};
}

int SkinGrid::heightForWidth(int width) const {
    const int count = int(SkinProvider::instance().skins().size());
    // Rounds up, so a partly filled last row counts: 9 skins give 12 / 4 = 3 rows. With no skins
    // the qMax below keeps the height at 0 instead of minus one gap.
    const int rows = (count + kColumns - 1) / kColumns;
    return rows * tileSize(width).height() + qMax(0, rows - 1) * kSpacing;
}

QSize SkinGrid::sizeHint() const {
    return {600, heightForWidth(600)};
}

QRect SkinGrid::tileRect(int index) const {
    const QSize size = tileSize(width());
    const int row = index / kColumns, column = index % kColumns;
    return {column * (size.width() + kSpacing), row * (size.height() + kSpacing), size.width(),
            size.height()};
}

QRect SkinGrid::previewRect(int index) const {
    return tileRect(index).adjusted(0, 0, 0, -kLabelHeight);
}

QRect SkinGrid::badgeRect(int index) const {
    const QRect preview = previewRect(index);
    // QRect::right() is the last pixel inside, hence the + 1: a preview spanning 0 to 137 puts the
    // badge at 108 to 129, leaving 8 pixels free.
    return {preview.right() - 8 - 22 + 1, preview.top() + 8, 22, 22};
}

SkinGrid::BadgeColors SkinGrid::badgeColors(const SkinItem& tileSkin) {
    const QColor red = QColor::fromRgba(kBadgeRed);
    // Measured against the tile's own background, because the badge lies on that tile's preview
    // and not on the page.
    if (Contrast::ratio(red, tileSkin.background.color()) >= Contrast::kGraphic)
        return {red, Qt::white};
    return {tileSkin.accentColor, tileSkin.onAccentColor};
}

int SkinGrid::tileAt(const QPoint& pos) const {
    const int count = int(SkinProvider::instance().skins().size());
    for (int i = 0; i < count; ++i) {
        if (tileRect(i).contains(pos))
            return i;
    }
    // The gaps between tiles belong to no tile; the name strip under a preview does count as its
    // tile.
    return -1;
}

void SkinGrid::mouseMoveEvent(QMouseEvent* event) {
    setCursor(tileAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SkinGrid::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton ? tileAt(event->position().toPoint()) : -1;
}

void SkinGrid::mouseReleaseEvent(QMouseEvent* event) {
    const int index = tileAt(event->position().toPoint());
    // Dragging off the pressed tile cancels the click. The check for index >= 0 matters because a
    // press and release both in gaps are equal at -1.
    if (event->button() == Qt::LeftButton && index >= 0 && index == m_pressed)
        SkinProvider::instance().changeSkin(index);
    m_pressed = -1;
}

void SkinGrid::paintEvent(QPaintEvent*) {
    const SkinProvider& provider = SkinProvider::instance();
    const SkinItem& current = provider.currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < provider.skins().size(); ++i) {
        const SkinItem& skin = provider.skins().at(i);
        const bool selected = i == provider.selectedSkinIndex();
        const QRectF preview = QRectF(previewRect(i));
        painter.setBrush(skin.background);
        if (selected) {
            painter.setPen(QPen(Qt::white, 3));
            // The 3 pixel pen is centred on its path, so insetting by half of it keeps the outline
            // within the preview.
            painter.drawRoundedRect(preview.adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
        } else {
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(preview, 10, 10);
        }
        const QRectF key(preview.center().x() - 20, preview.center().y() - 20, 40, 40);
        IconFont::draw(painter, key, MaterialIcon::vpn_key, skin.previewIconColor);
        if (selected) {
            const QRectF badge = QRectF(badgeRect(i));
            const BadgeColors colors = badgeColors(skin);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.circle);
            painter.drawEllipse(badge);
            IconFont::draw(painter, badge.adjusted(4, 4, -4, -4), MaterialIcon::check, colors.mark);
        }
        // Every label takes the current skin's text colour, not its own tile's.
        painter.setPen(Contrast::fixedOrReadable(current.textColor, current.background.color()));
        painter.setFont(AppTheme::font(14));
        const QRect tile = tileRect(i);
        // bottom() is the tile's last row, so + 1 starts the name right below the preview: for a
        // tile 115 high, at 85.
        painter.drawText(QRect(tile.left(), tile.bottom() - kLabelHeight + 1, tile.width(), kLabelHeight),
                         Qt::AlignCenter, skin.name);
    }
}

TshirtPage::TshirtPage(QWidget* parent) : QWidget(parent), m_grid(new SkinGrid()) {
    setObjectName(QStringLiteral("TshirtPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 0);
    layout->setSpacing(16);

    layout->addWidget(new SkinLabel(QStringLiteral("个性皮肤"), AppTheme::font(22, QFont::Bold), this));

    auto* tags = new QHBoxLayout();
    tags->setSpacing(8);
    auto* official = new Pill(QStringLiteral("官方"), this);
    official->setCursor(Qt::PointingHandCursor);
    tags->addWidget(official);
    tags->addStretch(1);
    layout->addLayout(tags);

    auto* content = new QWidget();
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 8, 0, 24);
    // The grid was made without a parent; adding it here makes content its parent and owner.
    contentLayout->addWidget(m_grid);
    // Takes the spare height, so a short grid stays at the top.
    contentLayout->addStretch(1);
    m_scroll = createTransparentScrollArea(content, this);
    layout->addWidget(m_scroll, 1);
}
