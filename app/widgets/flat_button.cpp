/*
 * Paints a flat button in layers: fill, hover tint, focus ring, then text. One path from shape()
 * serves the first three, so they share the same corners. The text colour is chosen last, against
 * the colour that the fills give over the surface beneath the button. Setters that affect the size
 * hint call updateGeometry, those that affect colours or corners call update.
 */
#include "widgets/flat_button.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/skin_surface.h"

#include <QPainter>

FlatButton::FlatButton(const QString& text, QWidget* parent)
    : HoverStateButton(parent), m_hoverFill(AppTheme::hoverTint()) {
    setText(text);
    setFont(AppTheme::font(14));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void FlatButton::setColors(const QColor& fill, const QColor& text, const QColor& hoverFill) {
    m_fill = fill;
    m_text = text;
    m_hoverFill = hoverFill;
    update();
}

void FlatButton::setWeight(int weight) {
    QFont f = font();
    f.setWeight(QFont::Weight(weight));
    setFont(f);
    // A heavier weight can widen the text, so the layout has to ask sizeHint again.
    updateGeometry();
}

void FlatButton::setRadius(qreal radius) {
    setCornerRadii(radius, radius, radius, radius);
}

void FlatButton::setCornerRadii(qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft) {
    m_radii[0] = topLeft;
    m_radii[1] = topRight;
    m_radii[2] = bottomRight;
    m_radii[3] = bottomLeft;
    update();
}

QPainterPath FlatButton::shape() const {
    const QRectF r = QRectF(rect());
    // No radius may exceed half the shorter side, or neighbouring arcs would overlap: at 100 by 40
    // a radius of 30 becomes 20.
    const qreal limit = qMin(r.width(), r.height()) / 2;
    const qreal tl = qMin(m_radii[0], limit), tr = qMin(m_radii[1], limit), br = qMin(m_radii[2], limit),
                bl = qMin(m_radii[3], limit);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Angles start at three o'clock and a negative sweep runs clockwise, so each corner arc begins
    // where the edge before it ended.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void FlatButton::setPadding(int horizontal, int vertical) {
    m_padH = horizontal;
    m_padV = vertical;
    updateGeometry();
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A text 60 wide with a horizontal padding of 12 asks for 60 + 24 = 84.
    return {metrics.horizontalAdvance(text()) + 2 * m_padH, metrics.height() + 2 * m_padV};
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath area = shape();
    painter.setPen(Qt::NoPen);
    if (m_fill.alpha() > 0)
        painter.fillPath(area, m_fill);
    if (isHovered() && isEnabled() && m_hoverFill.alpha() > 0)
        painter.fillPath(area, m_hoverFill);
    if (showsFocusRing()) {
        // A one-pixel ring just inside the edge: the inner half of a two-pixel line.
        painter.save();
        // Clipping hides the outer half of the line; restore then lifts the clip so that it does
        // not reach the text.
        painter.setClipPath(area);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colorAt(m_text, 40), 2));
        painter.drawPath(area);
        painter.restore();
    }
    // The caller's colour where it reads on the fill as painted, else the readable shade of it.
    const QColor under = skinSurfaceUnder(this);
    QColor surface = m_fill.isValid() ? Contrast::over(m_fill, under) : under;
    // This is the same condition as for the painted tint: if the two drift apart, the text is
    // matched to a colour that is not on screen.
    if (isHovered() && isEnabled() && m_hoverFill.alpha() > 0)
        surface = Contrast::over(m_hoverFill, surface);
    painter.setPen(isEnabled() ? Contrast::fixedOrReadable(m_text, surface) : colorAt(m_text, 38));
    // Centred in the contents rectangle: a subclass may keep room for an icon in a margin.
    painter.drawText(contentsRect(), Qt::AlignCenter, text());
}
