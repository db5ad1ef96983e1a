#include "widgets/dialog_frame.h"

#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/question_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

static_assert(DialogFrame::kUsualDimPercent == SkinLook::kDialogDimPercent);

namespace {
// The widget with the window's keyboard focus, also while the window is not the active one (the
// application has no focus widget then, but the window keeps its own).
QWidget* focusOfWindow(const QWidget* anyWidget) {
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == anyWidget->window())
        return focused;
    return anyWidget->window()->focusWidget();
}
} // namespace

DialogFrame::DialogFrame(QWidget* anyWidgetOfWindow, int cardWidth)
    : QWidget(anyWidgetOfWindow->window()), m_card(new Card(this)), m_body(new QVBoxLayout(m_card)),
      m_cardWidth(cardWidth) {
    setObjectName(QStringLiteral("DialogFrame"));
    setFocusPolicy(Qt::StrongFocus);
    m_card->setFixedWidth(cardWidth);
    m_card->setBorderPercent(50);
    m_card->setRadius(kCardRadius);
    m_body->setContentsMargins(24, 24, 24, 16);
    m_body->setSpacing(0);
    parentWidget()->installEventFilter(this);
    m_card->installEventFilter(this);
    hide();
}

void DialogFrame::open() {
    if (QWidget* focused = focusOfWindow(this); focused && !isAncestorOf(focused))
        m_focusBefore = focused;
    setGeometry(parentWidget()->rect());
    placeCard(true);
    show();
    raise();
    // Focus the first control of the card, or the frame itself so keys stay inside.
    QWidget* first = nullptr;
    for (QWidget* w : m_card->findChildren<QWidget*>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            first = w;
            break;
        }
    }
    (first ? first : static_cast<QWidget*>(this))->setFocus(Qt::PopupFocusReason);
}

void DialogFrame::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    hide();
    restoreFocus();
    Q_EMIT dismissed();
    deleteLater();
}

void DialogFrame::restoreFocus() {
    // Back where the keyboard was before the dialog, so Esc, Delete and the arrows keep working there;
    // into the dialog beneath when that is gone or now covered.
    const QList<DialogFrame*> below = openDialogs(parentWidget());
    QWidget* target = m_focusBefore;
    const bool covered = target && !below.isEmpty() && !below.constLast()->isAncestorOf(target);
    if (!target || !target->isVisible() || !target->isEnabled() || covered)
        target = below.isEmpty() ? nullptr : below.constLast();
    if (target)
        target->setFocus(Qt::PopupFocusReason);
}

QList<DialogFrame*> DialogFrame::openDialogs(QWidget* anyWidgetOfWindow) {
    QList<DialogFrame*> result;
    QWidget* window = anyWidgetOfWindow->window();
    // Children are kept in stacking order, bottom first.
    for (QObject* child : window->children()) {
        auto* frame = qobject_cast<DialogFrame*>(child);
        if (frame && !frame->m_dismissed && frame->isVisible())
            result << frame;
    }
    return result;
}

void DialogFrame::setDimPercent(int percent) {
    m_dimPercent = percent;
    update();
}

QColor DialogFrame::dimmedBackground(const SkinItem& skin, int dimPercent) {
    return Contrast::over(colorAt(Qt::black, dimPercent), skin.background.color());
}

QColor DialogFrame::cardSurface(const SkinItem& skin, int dimPercent) {
    return Contrast::over(skin.cardColor, dimmedBackground(skin, dimPercent));
}

void DialogFrame::placeCard(bool centre) {
    const int height = qMin(m_card->heightForWidth(m_cardWidth) > 0 ? m_card->heightForWidth(m_cardWidth)
                                                                    : m_card->sizeHint().height(),
                            qMax(0, this->height() - 32));
    m_card->setFixedHeight(height);
    int top = (this->height() - height) / 2;
    if (m_keepsTopEdge && !centre) // moved up only as far as the window needs
        top = qMax(0, qMin(m_card->y(), this->height() - 16 - height));
    m_card->move((width() - m_cardWidth) / 2, top);
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeCard(true);
    } else if (watched == m_card && event->type() == QEvent::LayoutRequest) {
        placeCard(false);
    }
    return QWidget::eventFilter(watched, event);
}

void DialogFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colorAt(Qt::black, m_dimPercent));
    // A card's fill may be translucent (a light veil in some skins): beneath it lies the dimmed
    // background alone, never the page's texts, which would show through and cross the card's own.
    if (m_card->parentWidget() == this) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dimmedBackground(currentSkin(), m_dimPercent));
        painter.drawRoundedRect(QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius,
                                kCardRadius);
    }
}

QCoro::Task<void> DialogFrame::dismissFromOutside() {
    if (m_asking)
        co_return;
    if (m_holdsChanges && m_holdsChanges()) {
        // Typed input is not thrown away by a stray click or key without asking.
        m_asking = true;
        QPointer<DialogFrame> self(this);
        const bool discard = co_await QuestionDialog::ask(this, QStringLiteral("放弃修改"),
                                                          QStringLiteral("输入的内容尚未保存，确定放弃吗？"),
                                                          QStringLiteral("放弃"), QStringLiteral("继续编辑"));
        if (!self)
            co_return;
        m_asking = false;
        if (!discard)
            co_return;
    }
    dismiss();
}

void DialogFrame::mousePressEvent(QMouseEvent* event) {
    if (!m_card->geometry().contains(event->position().toPoint()) && m_dismissible)
        dismissFromOutside();
    event->accept();
}

void DialogFrame::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible)
            dismissFromOutside();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DialogFrame::focusNextPrevChild(bool next) {
    // Tab cycles through the card's controls only; the window beneath is out of reach.
    QList<QWidget*> chain;
    for (QWidget* w : m_card->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    }
    if (chain.isEmpty())
        return true;
    int at = chain.indexOf(focusOfWindow(this));
    at = at < 0 ? 0 : (at + (next ? 1 : -1) + chain.size()) % chain.size();
    chain.at(at)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
