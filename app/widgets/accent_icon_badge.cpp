#include "widgets/accent_icon_badge.h"

#include "skin/skin_provider.h"
#include "widgets/icon_font.h"

#include <QPainter>

AccentIconBadge::AccentIconBadge(char16_t glyph, int diameter, int iconSize, int fillPercent, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_iconSize(iconSize), m_fillPercent(fillPercent) {
    setFixedSize(diameter, diameter);
    followSkin(this);
}

void AccentIconBadge::paintEvent(QPaintEvent*) {
    const QColor accent = currentSkin().accentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorAt(accent, m_fillPercent));
    painter.drawEllipse(QRectF(rect()));
    const qreal inset = (width() - m_iconSize) / 2.0;
    IconFont::draw(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_glyph, accent);
}
