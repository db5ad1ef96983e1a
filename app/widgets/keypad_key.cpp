#include "widgets/keypad_key.h"

#include "skin/app_theme.h"
#include "skin/skin_provider.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kFlashMs = 100;
}

KeypadKey::KeypadKey(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setFont(AppTheme::font(20, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void KeypadKey::setColors(const QColor& fill, const QColor& text) {
    m_fill = fill;
    m_text = text;
    update();
}

void KeypadKey::flash() {
    setDown(true);
    QTimer::singleShot(kFlashMs, this, [this] { setDown(false); });
}

void KeypadKey::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KeypadKey::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void KeypadKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(area, 12, 12);
    if (isDown()) {
        painter.setBrush(colorAt(Qt::black, 14));
        painter.drawRoundedRect(area, 12, 12);
    } else if (m_hovered) {
        painter.setBrush(AppTheme::hoverTint());
        painter.drawRoundedRect(area, 12, 12);
    }
    painter.setPen(m_text);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
