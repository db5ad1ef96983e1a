/*
 * Draws a rounded rectangle from the values held here and colours looked up in the skin at paint
 * time, so the setters need just a repaint.
 */
#include "widgets/card.h"

#include <QPainter>

Card::Card(QWidget* parent) : QFrame(parent) {
    followSkin(this);
}

void Card::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void Card::setFillRole(SkinRole role) {
    m_fillRole = role;
    update();
}

void Card::setBorderPercent(int percent) {
    m_borderPercent = percent;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(skin.*m_fillRole);
    if (m_borderPercent > 0)
        painter.setPen(QPen(colorAt(skin.borderColor, m_borderPercent), 1));
    else
        painter.setPen(Qt::NoPen);
    // Half a pixel in on each side keeps the one-pixel border inside the widget: a width of 100
    // spans 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}
