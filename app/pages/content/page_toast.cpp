#include "pages/content/page_toast.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "widgets/icon_font.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

namespace {
QPointer<PageToast>& showing() {
    static QPointer<PageToast> toast;
    return toast;
}
} // namespace

PageToast::PageToast(QWidget* window, const QString& message, char16_t icon, bool isError)
    : QWidget(window), m_message(message), m_icon(icon), m_isError(isError) {
    setObjectName(QStringLiteral("PageToast"));
    setAccessibleName(message);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(AppTheme::font(14));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    window->installEventFilter(this);
}

PageToast* PageToast::show(QWidget* page, const QString& message, char16_t icon, bool isError) {
    if (showing())
        delete showing().data();
    auto* toast = new PageToast(page->window(), message, icon, isError);
    showing() = toast;
    toast->place();
    toast->QWidget::show();
    toast->raise();
    toast->m_timer.start(kDurationMs);
    return toast;
}

PageToast* PageToast::current(QWidget* page) {
    PageToast* toast = showing();
    return toast && toast->window() == page->window() ? toast : nullptr;
}

bool PageToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void PageToast::place() {
    const QFontMetrics metrics(font());
    const QRect text = metrics.boundingRect(QRect(0, 0, kWidth - 56, 1000), Qt::TextWordWrap, m_message);
    const int height = qMax(44, text.height() + 24);
    const QWidget* host = parentWidget();
    setGeometry((host->width() - kWidth) / 2, host->height() - height - 48, kWidth, height);
}

QColor PageToast::fill() const {
    return m_isError ? Contrast::fillUnderWhite(QColor::fromRgba(0xE6FF5252)) : QColor::fromRgba(0xD9000000);
}

void PageToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    const QRectF iconRect(14, (height() - 20) / 2.0, 20, 20);
    IconFont::draw(painter, iconRect, m_icon, Qt::white);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(42, 8, -12, -8), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                     m_message);
}
