/*
 * Paints a keypad key whose shade follows the button's down state and the hover flag. A mouse
 * press and flash() share that down state, so a typed key looks just like a clicked one.
 */
#include "widgets/keypad_key.h"

#include "skin/app_theme.h"
#include "skin/skin_provider.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kFlashMs = 100;
}

KeypadKey::KeypadKey(const QString& label, QWidget* parent) : HoverStateButton(parent) {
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

// setDown() changes only the look and emits no clicked signal, so the caller handles the typed key
// itself. The timer is bound to this and does nothing if the key is destroyed within the 100 ms.
void KeypadKey::flash() {
    setDown(true);
    QTimer::singleShot(kFlashMs, this, [this] { setDown(false); });
}

void KeypadKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor overlay =
        isDown() ? colorAt(Qt::black, 14) : (isHovered() ? AppTheme::hoverTint() : QColor(Qt::transparent));
    paintRoundedFill(painter, area, 12, m_fill, overlay);
    painter.setPen(m_text);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
