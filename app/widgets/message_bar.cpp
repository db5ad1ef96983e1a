/*
 * Shows a text strip across the bottom of a window and hides it after a delay. Each window has one
 * bar, created on the first show() and reused afterwards, so a new message replaces the text and
 * restarts the countdown.
 */
#include "widgets/message_bar.h"

#include "skin/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int kHeight = 48;
}

MessageBar::MessageBar(QWidget* window) : QWidget(window), m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("MessageBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(m_label);
    m_label->setFont(AppTheme::font(14));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
}

MessageBar* MessageBar::current(QWidget* anyWidgetOfWindow) {
    // The empty name matches any object name, and the search stops at direct children because the
    // bar is parented to the window itself. A hidden bar still exists, so visibility decides
    // whether it counts as current.
    auto* bar = anyWidgetOfWindow->window()->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar && bar->isVisible() ? bar : nullptr;
}

MessageBar* MessageBar::show(QWidget* anyWidgetOfWindow, const QString& text, int durationMs) {
    QWidget* window = anyWidgetOfWindow->window();
    auto* bar = window->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar)
        bar = new MessageBar(window);
    bar->m_label->setText(text);
    bar->place();
    bar->QWidget::show();
    bar->raise();
    bar->m_timer.start(durationMs);
    return bar;
}

void MessageBar::place() {
    QWidget* window = parentWidget();
    // In an 800 by 600 window the bar lies at y = 552 and spans all 800 px.
    setGeometry(0, window->height() - kHeight, window->width(), kHeight);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background is fixed rather than taken from the skin, matching the white label text set
    // in the constructor.
    painter.fillRect(rect(), QColor::fromRgba(0xFF323232));
}
