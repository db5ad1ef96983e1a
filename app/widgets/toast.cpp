/*
 * Shows a message as a child of its host: the static show() builds the toast, places it, raises it
 * over its siblings and starts the timer that deletes it. The place is computed once, so a later
 * resize of the host does not move the toast. Painting reads the current skin each time, unless
 * setColors() has given valid colours.
 */
#include "widgets/toast.h"

#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/skin_surface.h"
#include "widgets/toast_shape.h"

#include <QPainter>

Toast::Toast(QWidget* host, const QString& text) : QWidget(host), m_text(text) {
    setObjectName(QStringLiteral("Toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(ToastShape::font());
    m_timer.setSingleShot(true);
    // The toast ends its own life here, so the pointer from show() must not be used after the
    // duration has passed.
    connect(&m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    followSkin(this);
}

Toast* Toast::show(QWidget* host, const QString& text, int durationMs) {
    auto* toast = new Toast(host, text);
    toast->place();
    // Qualified because the static Toast::show hides the inherited one.
    toast->QWidget::show();
    toast->raise();
    toast->m_timer.start(durationMs);
    return toast;
}

void Toast::setColors(const QColor& fill, const QColor& text) {
    m_fill = fill;
    m_textColor = text;
    update();
}

QColor Toast::fill() const {
    return m_fill.isValid() ? m_fill : currentSkin().cardColor;
}

void Toast::place() {
    const QFontMetrics metrics(font());
    using namespace ToastShape;
    // A host 400 wide allows 352; the floor of 120 keeps a positive wrap width in a very narrow
    // host.
    const int maxWidth = qMax(120, parentWidget()->width() - 48);
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, maxWidth - 2 * kPadH, 1000), Qt::TextWordWrap, m_text);
    const QSize size(textRect.width() + 2 * kPadH, heightFor(textRect.height()));
    const QWidget* host = parentWidget();
    setGeometry((host->width() - size.width()) / 2, host->height() - size.height() - kBottomMargin,
                size.width(), size.height());
}

void Toast::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_fill.isValid() ? QPen(Qt::NoPen) : QPen(colorAt(skin.borderColor, 30), 1));
    painter.setBrush(fill());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ToastShape::kBoxRadius,
                            ToastShape::kBoxRadius);
    // The fill may be translucent, so the text colour is judged against the blend that is really
    // seen.
    const QColor surface = Contrast::over(fill(), skinSurfaceUnder(parentWidget()));
    painter.setPen(m_textColor.isValid() ? m_textColor : Contrast::fixedOrReadable(skin.titleColor, surface));
    painter.drawText(
        rect().adjusted(ToastShape::kPadH, ToastShape::kPadV, -ToastShape::kPadH, -ToastShape::kPadV),
        Qt::AlignCenter | Qt::TextWordWrap, m_text);
}
