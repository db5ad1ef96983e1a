/*
 * Keeps the hover and keyboard-focus flags that derived buttons read while painting, and draws
 * their layered fill. The handlers set the flag first and then pass the event to QAbstractButton.
 */
#include "widgets/hover_state_button.h"

#include <QFocusEvent>
#include <QPainter>

void HoverStateButton::paintRoundedFill(QPainter& painter, const QRectF& area, qreal radius, const QColor& fill,
                                        const QColor& overlay) {
    painter.setPen(Qt::NoPen);
    // The order matters: the overlay goes on top of the fill. Invalid or fully transparent colours
    // are skipped, so a button may leave either one out.
    for (const QColor& color : {fill, overlay}) {
        if (!color.isValid() || color.alpha() == 0)
            continue;
        painter.setBrush(color);
        painter.drawRoundedRect(area, radius, radius);
    }
}

void HoverStateButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void HoverStateButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void HoverStateButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverStateButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
