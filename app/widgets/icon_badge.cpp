#include "widgets/icon_badge.h"

#include "skin/skin_provider.h"
#include "widgets/icon_font.h"

#include <QPainter>

IconBadge::IconBadge(char16_t glyph, int diameter, int glyphSize, int backdropPercent, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_glyphSize(glyphSize), m_backdropPercent(backdropPercent) {
    setFixedSize(diameter, diameter);
}

void IconBadge::setColor(const QColor& color) {
    m_color = color;
    update();
}

void IconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorAt(m_color, m_backdropPercent));
    const QRectF circle(rect());
    painter.drawEllipse(circle);
    const QRectF glyph(circle.center().x() - m_glyphSize / 2.0, circle.center().y() - m_glyphSize / 2.0,
                       m_glyphSize, m_glyphSize);
    IconFont::draw(painter, glyph, m_glyph, m_color);
}
