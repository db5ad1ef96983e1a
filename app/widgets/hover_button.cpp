/*
 * Draws a fixed-size square icon button whose fill and icon colour move between a rest and a hover
 * look. Enter and leave events start an animation that writes m_progress, and each paint blends
 * the colour pairs from that one value. The icon is either a font glyph or a path built by a
 * callback; the path wins when it is set. Mouse clicks and the handled keys both end in the
 * clicked signal, which runs the stored action.
 */
#include "widgets/hover_button.h"

#include "skin/contrast.h"
#include "widgets/icon_font.h"
#include "widgets/skin_surface.h"

#include <QKeyEvent>
#include <QPainter>

// Rounds each channel to the nearest integer: 100 to 200 at t = 0.25 gives 125. t is not clamped,
// so callers keep it in 0..1; a channel outside 0..255 would make the QColor invalid.
QColor blendColors(const QColor& from, const QColor& to, qreal t) {
    auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

HoverButton::HoverButton(char16_t glyph, int iconSize, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_iconSize(iconSize) {
    init();
}

HoverButton::HoverButton(IconPath path, int iconSize, QWidget* parent)
    : QAbstractButton(parent), m_path(std::move(path)), m_iconSize(iconSize) {
    init();
}

void HoverButton::init() {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(m_side, m_side);
    m_animation.setDuration(kTransitionMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    // The action is looked up at click time, so setAction may come later or replace an earlier
    // one. Calling an empty std::function would throw, hence the check.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void HoverButton::setIconStyle(IconStyle style) {
    m_style = style;
    update();
}

void HoverButton::setKeyboardReachable(bool reachable) {
    setFocusPolicy(reachable ? Qt::TabFocus : Qt::NoFocus);
}

// Only Tab and Backtab count as keyboard focus; focus arriving for another reason leaves the ring
// off.
void HoverButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void HoverButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

// Return and Enter become a click here, so they reach the action through the clicked connection
// made in init(). Other keys, Space among them, are left to QAbstractButton.
void HoverButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HoverButton::setGlyph(char16_t glyph) {
    m_glyph = glyph;
    update();
}

void HoverButton::setColors(const QColor& iconRest, const QColor& iconHover, const QColor& fillRest,
                            const QColor& fillHover) {
    m_iconRest = iconRest;
    m_iconHover = iconHover;
    m_fillRest = fillRest;
    m_fillHover = fillHover;
    update();
}

void HoverButton::setSide(int side) {
    m_side = side;
    setFixedSize(side, side);
}

void HoverButton::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

QColor HoverButton::currentIconColor() const {
    return blendColors(m_iconRest, m_iconHover, m_progress);
}
QColor HoverButton::currentFill() const {
    return blendColors(m_fillRest, m_fillHover, m_progress);
}

void HoverButton::animateTo(qreal target) {
    m_animation.stop();
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    // A transition cut short takes only the time that is left of it.
    m_animation.setDuration(qMax(1, qRound(kTransitionMs * qAbs(target - m_progress))));
    m_animation.start();
}

void HoverButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    animateTo(1);
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    animateTo(0);
    QAbstractButton::leaveEvent(event);
}

void HoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = currentFill();
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    const QRectF iconRect(QPointF(0, 0), QSizeF(m_iconSize, m_iconSize));
    // Moves the icon square so that both centres meet: a 20 px icon in a 36 px button shifts by 18
    // - 10 = 8 on each axis.
    const QRectF centred = iconRect.translated(QRectF(rect()).center() - iconRect.center());
    // An icon stands out from what it lies on (3:1) in every skin, whatever colour it was given.
    const QColor under = skinSurfaceUnder(this);
    const QColor icon = Contrast::readable(
        currentIconColor(), fill.alpha() > 0 ? Contrast::over(fill, under) : under, Contrast::kGraphic);
    if (m_path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(icon);
        painter.drawPath(m_path(centred));
    } else {
        IconFont::draw(painter, centred, m_glyph, icon, m_style);
    }
    if (showsFocusRing()) {
        painter.setPen(QPen(icon, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so a 1 px inset keeps the whole stroke inside the
        // widget. The radius shrinks by the same 1 px to stay parallel to the fill's corner, and
        // never goes below 0.
        const qreal radius = qMax<qreal>(0, m_radius - 1);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}
