/*
 * Draws a 270-degree arc whose start angle follows a looping animation. Each new value requests a
 * repaint, and the show and hide events start and stop the animation, so a hidden spinner asks for
 * none.
 */
#include "widgets/spinner.h"

#include "skin/skin_provider.h"

#include <QPainter>

Spinner::Spinner(QWidget* parent, int diameter) : QWidget(parent), m_diameter(diameter) {
    setAccessibleName(QStringLiteral("加载中"));
    setMinimumSize(diameter, diameter);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(360.0);
    m_animation.setDuration(1000);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    followSkin(this);
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_animation.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_animation.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 4;
    const QRectF circle(QPointF((width() - m_diameter) / 2.0, (height() - m_diameter) / 2.0),
                        QSizeF(m_diameter, m_diameter));
    painter.setPen(QPen(currentSkin().accentColor, pen, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts sixteenths of a degree anticlockwise, so the minus sign turns the arc
    // clockwise: 90.0 becomes -1440.
    const int start = -qRound(m_animation.currentValue().toReal() * 16);
    // The inset of half the pen, 2 pixels, keeps the stroke inside the square.
    painter.drawArc(circle.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), start, 270 * 16);
}
