/*
 * Paints an icon and a label as one centred group over a rounded fill. The base class supplies the
 * hover and focus state, and sizeHint() and paintEvent() measure the text with the same font and
 * constants, so a change to the content width belongs in both.
 */
#include "widgets/icon_text_button.h"

#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"

#include <QPainter>

IconTextButton::IconTextButton(char16_t glyph, const QString& text, QWidget* parent)
    : HoverStateButton(parent), m_glyph(glyph) {
    setText(text);
    setFont(AppTheme::font(15, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void IconTextButton::setColors(const QColor& fill, const QColor& content) {
    m_fill = fill;
    m_content = content;
    update();
}

QSize IconTextButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The extra 40 and 24 are the total padding per axis: text 60 px wide and 18 px high gives 20
    // + 8 + 60 + 40 = 128 by 20 + 24 = 44.
    return {kIconSize + kGap + metrics.horizontalAdvance(text()) + 40,
            qMax(metrics.height(), kIconSize) + 24};
}

void IconTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Being pressed takes precedence over hovering, since the pointer is usually over the button
    // during a press.
    const QColor overlay =
        isDown() ? colorAt(Qt::black, 12) : (isHovered() ? AppTheme::hoverTint() : QColor(Qt::transparent));
    paintRoundedFill(painter, area, 12, m_fill, overlay);
    if (showsFocusRing()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colorAt(m_content, 60), 1.5));
        painter.drawRoundedRect(area.adjusted(1.5, 1.5, -1.5, -1.5), 11, 11);
    }
    const QFontMetrics metrics(font());
    const int contentWidth = kIconSize + kGap + metrics.horizontalAdvance(text());
    // In a 200 px button with 60 px of text the group is 88 px wide, so the icon starts at 56 and
    // the text at 84.
    const qreal left = (width() - contentWidth) / 2.0;
    IconFont::draw(painter, QRectF(left, (height() - kIconSize) / 2.0, kIconSize, kIconSize), m_glyph,
                   m_content);
    painter.setPen(m_content);
    painter.drawText(QRectF(left + kIconSize + kGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}
