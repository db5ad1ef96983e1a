#include "pages/content/page_toast.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "widgets/icon_font.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
QPointer<PageToast>& showing() {
    static QPointer<PageToast> toast;
    return toast;
}
} // namespace

PageToast::PageToast(QWidget* window, const QString& message, char16_t icon, bool isError, Action action)
    : QWidget(window), m_message(message), m_icon(icon), m_isError(isError), m_action(std::move(action)) {
    setObjectName(QStringLiteral("PageToast"));
    setAccessibleName(message);
    // Only a toast with a button stands in the way of clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_action.label.isEmpty());
    setFont(AppTheme::font(14));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    window->installEventFilter(this);
}

PageToast* PageToast::show(QWidget* page, const QString& message, char16_t icon, bool isError,
                           Action action) {
    if (showing())
        delete showing().data();
    const bool withAction = !action.label.isEmpty();
    auto* toast = new PageToast(page->window(), message, icon, isError, std::move(action));
    showing() = toast;
    toast->place();
    toast->QWidget::show();
    toast->raise();
    toast->m_timer.start(withAction ? kActionDurationMs : kDurationMs);
    return toast;
}

QRect PageToast::actionRect() const {
    if (m_action.label.isEmpty())
        return {};
    const int width = QFontMetrics(font()).horizontalAdvance(m_action.label) + 20;
    return {this->width() - width - 8, (height() - 28) / 2, width, 28};
}

void PageToast::triggerAction() {
    if (m_action.label.isEmpty())
        return;
    const std::function<void()> run = std::move(m_action.run);
    m_action = {};
    hide();
    deleteLater();
    if (run)
        run();
}

void PageToast::dropAction() {
    if (m_action.label.isEmpty())
        return;
    m_action = {};
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    place();
    update();
}

void PageToast::mousePressEvent(QMouseEvent* event) {
    if (actionRect().contains(event->position().toPoint()))
        triggerAction();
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
    const int width = m_action.label.isEmpty() ? kWidth : kActionWidth;
    const int button = m_action.label.isEmpty() ? 0 : metrics.horizontalAdvance(m_action.label) + 28;
    const QRect text =
        metrics.boundingRect(QRect(0, 0, width - 56 - button, 1000), Qt::TextWordWrap, m_message);
    const int height = qMax(44, text.height() + 24);
    const QWidget* host = parentWidget();
    setGeometry((host->width() - width) / 2, host->height() - height - 48, width, height);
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
    const QRect button = actionRect();
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(42, 8, button.isNull() ? -12 : -(width() - button.left()) - 8, -8),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_message);
    if (!button.isNull()) {
        // An outlined button in the toast's own white: it reads on both the black and the red fill.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        painter.setFont(bold);
        painter.drawText(button, Qt::AlignCenter, m_action.label);
    }
}
