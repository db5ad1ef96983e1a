#include "widgets/flat_button.h"

#include "skin/app_theme.h"
#include "skin/skin_provider.h"

#include <QFocusEvent>
#include <QPainter>

FlatButton::FlatButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_hoverFill(AppTheme::hoverTint()) {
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
    updateGeometry();
}

void FlatButton::setRadius(qreal radius) {
    m_radius = radius;
    update();
}

void FlatButton::setPadding(int horizontal, int vertical) {
    m_padH = horizontal;
    m_padV = vertical;
    updateGeometry();
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * m_padH, metrics.height() + 2 * m_padV};
}

void FlatButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void FlatButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void FlatButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    painter.setPen(Qt::NoPen);
    if (m_fill.alpha() > 0) {
        painter.setBrush(m_fill);
        painter.drawRoundedRect(area, m_radius, m_radius);
    }
    if (m_hovered && isEnabled() && m_hoverFill.alpha() > 0) {
        painter.setBrush(m_hoverFill);
        painter.drawRoundedRect(area, m_radius, m_radius);
    }
    if (hasFocus() && m_keyboardFocus) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colorAt(m_text, 40), 1));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), m_radius, m_radius);
    }
    painter.setPen(isEnabled() ? m_text : colorAt(m_text, 38));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
