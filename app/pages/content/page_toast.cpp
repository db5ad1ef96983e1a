/*
 * Shows one toast at a time for the whole process and runs it through one of two endings, chosen
 * in the constructor. Without an action, a single-shot timer deletes the toast and the mouse
 * passes through it. With one, a repeating timer compares Clock with an end time set in show(),
 * and the shortcut and the mouse both lead to triggerAction(). The offer's endings go through
 * dismiss(), which first clears the shared pointer that show() and current() read. Placement and
 * painting both derive from actionRect() and actionWidth(), so the clickable area matches the
 * drawn label.
 */
#include "pages/content/page_toast.h"

#include "base/clock.h"
#include "skin/contrast.h"
#include "widgets/icon_font.h"
#include "widgets/toast_shape.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

namespace {
// How often a toast with an action looks at Clock to learn that its offer ended.
constexpr int kOfferCheckMs = 100;

// A QPointer, because the toast is a child of its window and can be destroyed with it; the pointer
// then reads as null instead of dangling.
QPointer<PageToast>& showing() {
    static QPointer<PageToast> toast;
    return toast;
}

int messageLeft() {
    return ToastShape::kPadH + ToastShape::kIconPx + ToastShape::kIconGap;
}

QFont actionFont(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    font.setUnderline(true);
    return font;
}
} // namespace

// An action lacking either its label or its function is reset to an empty one, so later checks of
// m_action see a single "no action" state. m_shortcut is created only in the other branch, which
// is why code that uses it first checks that m_action is not empty.
PageToast::PageToast(QWidget* window, const QString& message, char16_t icon, bool isError, Action action)
    : QWidget(window), m_message(message), m_icon(icon), m_isError(isError), m_action(std::move(action)) {
    setObjectName(QStringLiteral("PageToast"));
    setAccessibleName(message);
    setFont(ToastShape::font());
    if (m_action.isEmpty()) {
        m_action = {};
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    } else {
        // Without tracking, move events arrive only while a button is held, and the cursor would
        // not change on hovering over the label.
        setMouseTracking(true);
        // The toast never takes focus, so the keys belong to the window while it shows; a text
        // field with focus keeps its own undo.
        m_shortcut = new QShortcut(QKeySequence::Undo, this, this, [this] { triggerAction(); });
        m_shortcut->setContext(Qt::WindowShortcut);
        setToolTip(m_action.label + QStringLiteral(" (") +
                   QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText) + QLatin1Char(')'));
        m_timer.setInterval(kOfferCheckMs);
        connect(&m_timer, &QTimer::timeout, this, &PageToast::expireIfDue);
    }
    window->installEventFilter(this);
}

PageToast* PageToast::show(QWidget* page, const QString& message, char16_t icon, bool isError,
                           Action action) {
    // Deleted at once rather than later, so two toasts never overlap, even when the old one
    // belongs to another window.
    if (showing())
        delete showing().data();
    auto* toast = new PageToast(page->window(), message, icon, isError, std::move(action));
    showing() = toast;
    toast->place();
    toast->QWidget::show();
    toast->raise();
    if (toast->m_action.isEmpty()) {
        toast->m_timer.start(kDurationMs);
    } else {
        // The end time is fixed here, not in the constructor: shown at Clock 10000, the offer ends
        // at 15000.
        toast->m_offerEndsAt = Clock::currentMSecsSinceEpoch() + kActionDurationMs;
        toast->m_timer.start();
    }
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

int PageToast::actionWidth() const {
    if (m_action.isEmpty())
        return 0;
    return QFontMetrics(actionFont(font())).horizontalAdvance(m_action.label) + 2 * ToastShape::kPadH;
}

QRect PageToast::actionRect() const {
    const int width = actionWidth();
    return width == 0 ? QRect() : QRect(this->width() - width, 0, width, height());
}

// Runs again on each resize of the window and when the action is dropped. In a window 1000 wide,
// an action 60 wide gives a toast of 200 + 60 = 260 at x = (1000 - 260) / 2 = 370.
void PageToast::place() {
    // The message keeps the width it has without an action; the action's label is added beside it.
    const QFontMetrics metrics(font());
    using namespace ToastShape;
    const QRect text =
        metrics.boundingRect(QRect(0, 0, kWidth - messageLeft() - kPadH, 1000), Qt::TextWordWrap, m_message);
    const int height = heightFor(text.height());
    const int width = kWidth + actionWidth();
    const QWidget* host = parentWidget();
    setGeometry((host->width() - width) / 2, host->height() - height - kBottomMargin, width, height);
}

bool PageToast::triggerAction() {
    if (m_action.isEmpty())
        return false;
    // The timer may not have noticed the end yet, so the time is checked here too. With an end at
    // 15000, a click at 14999 runs the action and one at 15000 only closes the toast.
    if (Clock::currentMSecsSinceEpoch() >= m_offerEndsAt) {
        expireIfDue();
        return false;
    }
    // Taken out first: a second click, or a toast shown by the action itself, finds nothing to run.
    const Action action = std::exchange(m_action, {});
    // Dismissing before the call clears showing(), so an action that shows its own toast does not
    // delete this one while its method is still running.
    dismiss();
    action.onTrigger();
    return true;
}

void PageToast::expireIfDue() {
    // Only a toast that offered an action has an offer's end (a dropped action keeps its time).
    if (m_offerEndsAt != 0 && Clock::currentMSecsSinceEpoch() >= m_offerEndsAt) {
        m_action = {};
        dismiss();
    }
}

// The repeating timer and m_offerEndsAt are left alone, so expireIfDue() still closes the toast at
// the original time. place() then shrinks it back to kWidth.
void PageToast::dropAction() {
    if (m_action.isEmpty())
        return;
    m_action = {};
    m_shortcut->setEnabled(false);
    setToolTip(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    unsetCursor();
    place();
    update();
}

void PageToast::dismiss() {
    m_timer.stop();
    hide();
    // The check keeps a toast that is already replaced from clearing the pointer to its successor.
    if (showing() == this)
        showing() = nullptr;
    deleteLater();
}

void PageToast::mouseMoveEvent(QMouseEvent* event) {
    setCursor(actionRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void PageToast::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && actionRect().contains(event->position().toPoint())) {
        triggerAction();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

QColor PageToast::fill() const {
    return m_isError ? Contrast::fillUnderWhite(QColor::fromRgba(0xE6FF5252)) : QColor::fromRgba(0xD9000000);
}

void PageToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    using namespace ToastShape;
    painter.drawRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
    const QRectF iconRect(kPadH, (height() - kIconPx) / 2.0, kIconPx, kIconPx);
    IconFont::draw(painter, iconRect, m_icon, Qt::white);
    painter.setPen(Qt::white);
    const QRect action = actionRect();
    // With an action the message may reach the label's left edge, kPadH further than place()
    // measured, so the measured height still suffices.
    const int messageRight = action.isEmpty() ? width() - kPadH : action.left();
    painter.drawText(QRect(messageLeft(), kPadV, messageRight - messageLeft(), height() - 2 * kPadV),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_message);
    if (!action.isEmpty()) {
        painter.setFont(actionFont(font()));
        painter.drawText(action.adjusted(0, 0, -kPadH, 0), Qt::AlignVCenter | Qt::AlignRight, m_action.label);
    }
}
