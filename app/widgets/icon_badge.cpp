/*
 * Paints a circle in a weakened form of one colour and a glyph in that colour on top. The glyph
 * colour is adjusted at paint time against the circle as blended with the surface below, so it
 * depends on the surroundings as well as on setColor().
 */
#include "widgets/icon_badge.h"

#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/skin_surface.h"

#include <QPainter>

IconBadge::IconBadge(char16_t glyph, int diameter, int iconSize, int fillPercent, QWidget* parent,
                     IconStyle style)
    : QWidget(parent), m_glyph(glyph), m_style(style), m_iconSize(iconSize), m_fillPercent(fillPercent) {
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
    painter.setBrush(colorAt(m_color, m_fillPercent));
    painter.drawEllipse(QRectF(rect()));
    // Equal margins centre the icon: a 40 px badge with a 20 px icon gets 10 px on each side.
    const qreal inset = (width() - m_iconSize) / 2.0;
    // The glyph stands out from its tinted circle as painted over what lies beneath.
    const QColor under = Contrast::over(colorAt(m_color, m_fillPercent), skinSurfaceUnder(this));
    IconFont::draw(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_glyph,
                   Contrast::readable(m_color, under, Contrast::kGraphic), m_style);
}
