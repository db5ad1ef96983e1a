/*
 * Paints a window caption button by hand: first the hover or pressed fill, then a glyph chosen by
 * kind around the widget's centre. The setters store state and schedule a repaint, and paintEvent
 * reads it together with the hovered and down states.
 */
#include "widgets/caption_button.h"

#include "skin/skin_provider.h"

#include <QPainter>

CaptionButton::CaptionButton(Kind kind, QWidget* parent) : HoverStateButton(parent), m_kind(kind) {
    // Clicking or tabbing must not take the keyboard focus from the window's content.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void CaptionButton::setRestoreGlyph(bool restore) {
    m_restore = restore;
    update();
}

void CaptionButton::setGlyphColor(const QColor& color) {
    m_glyph = color;
    update();
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor glyph = m_glyph;
    if (isHovered()) {
        if (m_kind == Kind::Close) {
            painter.fillRect(rect(), QColor::fromRgba(isDown() ? 0xFFF1707A : 0xFFE81123));
            glyph = Qt::white;
        } else {
            painter.fillRect(rect(), colorAt(m_glyph, isDown() ? 20 : 10));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, m_kind == Kind::Close);
    // The close cross is antialiased; a slightly wider pen gives its diagonals the same weight and
    // depth of colour as the crisp one-pixel lines of the other two glyphs.
    painter.setPen(QPen(glyph, m_kind == Kind::Close ? 1.5 : 1.0));
    painter.setBrush(Qt::NoBrush);
    // At the hinted size of 46 by 32 the centre is (23, 16). The half-pixel offsets below put
    // one-pixel lines on pixel middles: the minimise line at y 16.5 covers exactly the row from 16
    // to 17.
    const QPointF c = QRectF(rect()).center();
    switch (m_kind) {
    case Kind::Minimize:
        painter.drawLine(QPointF(c.x() - 5, c.y() + 0.5), QPointF(c.x() + 5, c.y() + 0.5));
        break;
    case Kind::Maximize:
        if (m_restore) {
            // The front square runs from (18.5, 13.5) to (26.5, 21.5) at the hinted size; the four
            // lines after it trace the part of an equal square, shifted by (2, -2), that shows
            // behind it.
            painter.drawRect(QRectF(c.x() - 5 + 0.5, c.y() - 3 + 0.5, 8, 8));
            painter.drawLine(QPointF(c.x() - 3 + 0.5, c.y() - 3), QPointF(c.x() - 3 + 0.5, c.y() - 5 + 0.5));
            painter.drawLine(QPointF(c.x() - 3 + 0.5, c.y() - 5 + 0.5),
                             QPointF(c.x() + 5 + 0.5, c.y() - 5 + 0.5));
            painter.drawLine(QPointF(c.x() + 5 + 0.5, c.y() - 5 + 0.5),
                             QPointF(c.x() + 5 + 0.5, c.y() + 3 + 0.5));
            painter.drawLine(QPointF(c.x() + 5 + 0.5, c.y() + 3 + 0.5), QPointF(c.x() + 3, c.y() + 3 + 0.5));
        } else {
            painter.drawRect(QRectF(c.x() - 5 + 0.5, c.y() - 5 + 0.5, 10, 10));
        }
        break;
    case Kind::Close:
        painter.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
        painter.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
        break;
    }
}
