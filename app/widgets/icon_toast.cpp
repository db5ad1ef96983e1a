/*
 * Shows a self-deleting message capsule as a child of the top-level window. The static show
 * functions create, place and raise it and start its timer; the timeout leads to expire(), which
 * hides and deletes it. Meanwhile an event filter on the window keeps it placed after resizes and
 * on top of newly added children.
 */
#include "widgets/icon_toast.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/skin_surface.h"
#include "widgets/toast_shape.h"

#include <QEvent>
#include <QPainter>

namespace {
using ToastShape::kBottomMargin;
using ToastShape::kPadH;
constexpr int kIconSide = ToastShape::kIconPx;
constexpr int kGap = ToastShape::kIconGap;
} // namespace

IconToast::IconToast(QWidget* window, const QString& text) : QWidget(window), m_text(text) {
    setObjectName(QStringLiteral("IconToast"));
    setAccessibleName(text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(ToastShape::font());
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IconToast::expire);
    window->installEventFilter(this);
    followSkin(this);
}

// The window owns the toast, which also deletes itself when its time is up, so callers must not
// keep the returned pointer beyond that. It is placed before it is shown, so it first appears at
// its final position. The qualified QWidget::show() is needed because the static show hides the
// inherited one.
IconToast* IconToast::show(QWidget* anyWidgetOfWindow, const QString& text, int durationMs) {
    auto* toast = new IconToast(anyWidgetOfWindow->window(), text);
    toast->place();
    toast->QWidget::show();
    toast->raise();
    toast->m_timer.start(durationMs);
    return toast;
}

IconToast* IconToast::showError(QWidget* anyWidgetOfWindow, const QString& text) {
    IconToast* toast = show(anyWidgetOfWindow, text);
    toast->m_isError = true;
    toast->update();
    return toast;
}

QList<IconToast*> IconToast::shown(QWidget* anyWidgetOfWindow) {
    QList<IconToast*> result;
    // Qt moves a raised widget to the end of its parent's child list, so this order is the
    // stacking order.
    for (QObject* child : anyWidgetOfWindow->window()->children()) {
        auto* toast = qobject_cast<IconToast*>(child);
        if (toast && toast->isVisible())
            result << toast;
    }
    return result;
}

// Stopping the timer keeps an early call from being followed by a second one. Hiding takes effect
// at once, so shown() leaves the toast out, while deleteLater() keeps the object alive until
// control returns to the event loop.
void IconToast::expire() {
    m_timer.stop();
    hide();
    deleteLater();
}

bool IconToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // A dialog opened later must not hide the toast: it raises itself once it is shown.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
        QTimer::singleShot(0, this, [this] { raise(); });
    return QWidget::eventFilter(watched, event);
}

void IconToast::place() {
    const QWidget* window = parentWidget();
    const QFontMetrics metrics(font());
    // The text may use what the window leaves after 48 px of side space, the padding, the icon and
    // the gap, but is granted at least 80 px in a narrow window. Longer text is elided in
    // paintEvent().
    const int maxText = qMax(80, window->width() - 48 - 2 * kPadH - kIconSide - kGap);
    const int textWidth = qMin(metrics.horizontalAdvance(m_text), maxText);
    const QSize size(
        2 * kPadH + kIconSide + kGap + textWidth,
        ToastShape::heightFor(metrics.boundingRect(QRect(0, 0, textWidth, 1000), 0, m_text).height()));
    setGeometry((window->width() - size.width()) / 2, window->height() - size.height() - kBottomMargin,
                size.width(), size.height());
}

void IconToast::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colorAt(skin.borderColor, 30), 1));
    painter.setBrush(skin.cardColor);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QRectF icon(kPadH, (height() - kIconSide) / 2.0, kIconSide, kIconSide);
    // The card colour may be translucent, so contrast is judged against its blend with the surface
    // below.
    const QColor surface = Contrast::over(skin.cardColor, skinSurfaceUnder(parentWidget()));
    if (m_isError)
        IconFont::draw(painter, icon, MaterialIcon::error,
                       Contrast::fixedOrReadable(QColor::fromRgba(AppTheme::kRedAccent), surface));
    else
        IconFont::draw(painter, icon, MaterialIcon::check_circle,
                       Contrast::fixedOrReadable(skin.accentColor, surface));
    painter.setPen(Contrast::fixedOrReadable(skin.titleColor, surface));
    // This width is the textWidth that place() reserved, so the two formulas must change together.
    const QRect textRect(kPadH + kIconSide + kGap, 0, width() - 2 * kPadH - kIconSide - kGap, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
}
