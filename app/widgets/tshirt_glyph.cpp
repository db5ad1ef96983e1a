#include "widgets/tshirt_glyph.h"

#include <QTransform>

namespace {
// Drawn on a 24 x 20 grid: collar, shoulders, short sleeves, straight body.
QPainterPath unitShirt() {
    QPainterPath p;
    p.moveTo(8.0, 0.5);
    p.cubicTo(9.0, 2.6, 15.0, 2.6, 16.0, 0.5); // collar
    p.lineTo(22.6, 3.4);
    p.quadTo(23.5, 3.9, 23.2, 4.8);
    p.lineTo(21.6, 8.6);
    p.quadTo(21.2, 9.4, 20.4, 9.1);
    p.lineTo(18.2, 8.1);
    p.lineTo(18.2, 18.6);
    p.quadTo(18.2, 19.5, 17.3, 19.5);
    p.lineTo(6.7, 19.5);
    p.quadTo(5.8, 19.5, 5.8, 18.6);
    p.lineTo(5.8, 8.1);
    p.lineTo(3.6, 9.1);
    p.quadTo(2.8, 9.4, 2.4, 8.6);
    p.lineTo(0.8, 4.8);
    p.quadTo(0.5, 3.9, 1.4, 3.4);
    p.closeSubpath();
    return p;
}
} // namespace

QPainterPath tshirtGlyph(const QRectF& bounds) {
    constexpr qreal kWidth = 24.0, kHeight = 20.0;
    const qreal scale = qMin(bounds.width() / kWidth, bounds.height() / kHeight);
    const QPointF origin(bounds.center().x() - kWidth * scale / 2, bounds.center().y() - kHeight * scale / 2);
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.scale(scale, scale);
    return t.map(unitShirt());
}
