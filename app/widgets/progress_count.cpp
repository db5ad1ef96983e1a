/*
 * Shows one card per host, shared by operations that may overlap. Each start must be paired with a
 * finish, and the card hides when the last one ends. Label and count are shared as well, so the
 * latest call decides what is shown.
 */
#include "widgets/progress_count.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/skin_surface.h"

#include <QEvent>
#include <QPainter>

ProgressCount::ProgressCount(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("ProgressCount"));
    // Clicks on the card go through to the host's widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(AppTheme::font(14));
    host->installEventFilter(this);
    followSkin(this);
    hide();
}

ProgressCount* ProgressCount::of(QWidget* host) {
    // The object name set in the constructor is the key of this search. Looking at direct children
    // only keeps a nested widget's card from being taken for this host's.
    if (auto* existing =
            host->findChild<ProgressCount*>(QStringLiteral("ProgressCount"), Qt::FindDirectChildrenOnly))
        return existing;
    return new ProgressCount(host);
}

QString ProgressCount::text() const {
    return QStringLiteral("%1: %2 条").arg(m_label).arg(m_count);
}

void ProgressCount::start(const QString& label) {
    ++m_running;
    m_label = label;
    m_count = 0;
    setAccessibleName(text());
    place();
    show();
    raise();
    update();
}

void ProgressCount::setCount(int count) {
    m_count = count;
    setAccessibleName(text());
    // The text's width changes with the count, so the card is sized and centred again.
    place();
    update();
}

void ProgressCount::finish() {
    // After two starts the first finish leaves 1 and the card stays; the second hides it. The
    // floor of 0 keeps a surplus finish from cancelling a later start.
    m_running = qMax(0, m_running - 1);
    if (m_running == 0)
        hide();
}

void ProgressCount::place() {
    const QFontMetrics metrics(font());
    const QSize size(metrics.horizontalAdvance(text()) + 40, metrics.height() + 24);
    const QWidget* host = parentWidget();
    // In a host 800 wide, a card 200 wide starts at x 300. Its lower edge lies 110 pixels above
    // the host's.
    setGeometry((host->width() - size.width()) / 2, host->height() - size.height() - 110, size.width(),
                size.height());
}

bool ProgressCount::eventFilter(QObject* watched, QEvent* event) {
    // A hidden card is skipped because start places it before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void ProgressCount::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colorAt(skin.borderColor, 30), 1));
    painter.setBrush(skin.cardColor);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QColor surface = Contrast::over(skin.cardColor, skinSurfaceUnder(parentWidget()));
    painter.setPen(Contrast::fixedOrReadable(skin.titleColor, surface));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
