/*
 * Draws a capsule sized to its text, reading both skin roles at each paint, so a repaint is enough
 * to show a new skin.
 */
#include "widgets/pill.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "widgets/skin_surface.h"

#include <QPainter>

Pill::Pill(const QString& text, QWidget* parent, SkinRole fill, SkinRole textRole)
    : QAbstractButton(parent), m_fill(fill), m_text(textRole) {
    setText(text);
    setFont(AppTheme::font(13));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followSkin(this);
}

QSize Pill::sizeHint() const {
    const QFontMetrics metrics(font());
    // Leaves 14 pixels at each side of the text and 5 above and below.
    return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 10};
}

void Pill::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(skin.*m_fill);
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // The fill may be translucent, so the text colour is judged against the fill as blended with
    // what lies under the pill.
    const QColor surface = Contrast::over(skin.*m_fill, skinSurfaceUnder(this));
    painter.setPen(Contrast::fixedOrReadable(skin.*m_text, surface));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
