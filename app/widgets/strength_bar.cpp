/*
 * Paints a rounded bar as long as its score, clamped to 0..100, asks for; a score of 0 paints
 * nothing.
 */
#include "widgets/strength_bar.h"

#include <QPainter>

StrengthBar::StrengthBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StrengthBar::setScore(int score, const QColor& color) {
    m_score = qBound(0, score, 100);
    m_color = color;
    update();
}

void StrengthBar::paintEvent(QPaintEvent*) {
    if (m_score <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // Dividing by 100.0 keeps the fraction: 150 pixels at score 33 give 49.5.
    const qreal filled = width() * m_score / 100.0;
    painter.drawRoundedRect(QRectF(0, 0, filled, height()), height() / 2.0, height() / 2.0);
}
