/*
 * Asks a yes/no question as a coroutine: it builds the dialog, opens it and suspends until an
 * Answer object emits the result. Every way of closing ends in the dialog's dismissed signal,
 * which means no unless confirm has already given yes. A preset answer returns before any widget
 * is made.
 */
#include "widgets/question_dialog.h"

#include "skin/app_theme.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/dialog_frame.h"
#include "widgets/flat_button.h"
#include "widgets/next_answer.h"
#include "widgets/skin_label.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Carries the answer out of the dialog: emitted exactly once, before the dialog goes away.
class Answer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void give(bool yes) {
        // The first answer wins. Confirming leads to a second call with false when the dialog is
        // dismissed, and that one must be dropped.
        if (m_given)
            return;
        m_given = true;
        Q_EMIT given(yes);
    }
Q_SIGNALS:
    void given(bool yes);

private:
    bool m_given = false;
};
} // namespace

QCoro::Task<bool> QuestionDialog::ask(QWidget* anyWidgetOfWindow, QString title, QString text,
                                      QString confirmText, QString cancelText) {
    if (const std::optional<bool> preset = NextAnswer::take())
        co_return *preset;

    auto* dialog = new DialogFrame(anyWidgetOfWindow, 360);
    dialog->setObjectName(QStringLiteral("QuestionDialog"));
    QWidget* card = dialog->card();
    QVBoxLayout* body = dialog->body();
    body->setSpacing(12);
    body->addWidget(new SkinLabel(title, AppTheme::font(18, QFont::Bold), card, &SkinItem::titleColor));
    auto* message = new SkinLabel(text, AppTheme::font(14), card, &SkinItem::textColor, 80);
    message->setWordWrap(true);
    body->addWidget(message);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new FlatButton(cancelText, card);
    auto* confirm = new FlatButton(confirmText, card);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    body->addSpacing(8);
    body->addLayout(buttons);
    confirm->setWeight(QFont::DemiBold);
    // Registered on the dialog, which holds both captured buttons through its card.
    followSkin(dialog, [cancel, confirm] {
        // The confirming action never reads dimmer than "取消".
        cancel->setColors(Qt::transparent, currentLook().dialogCancel, AppTheme::hoverTint());
        confirm->setColors(Qt::transparent, currentLook().dialogConfirm, AppTheme::hoverTint());
    });

    // The answer outlives the dialog, so the waiting task always resumes.
    auto* answer = new Answer();
    QObject::connect(confirm, &QAbstractButton::clicked, answer, [answer, dialog] {
        // The yes must come before dismiss: dismissed gives no, and in the other order that no
        // would be the answer kept.
        answer->give(true);
        dialog->dismiss();
    });
    // Cancel gives no answer itself; the dismissed handler below does it, as for a click outside
    // or Escape.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &DialogFrame::dismiss);
    QObject::connect(dialog, &DialogFrame::dismissed, answer, [answer] { answer->give(false); });
    dialog->open();
    // Everything is connected before this point, and the answer has to come after it: a signal
    // emitted before the wait begins would be missed.
    const bool yes = co_await qCoro(answer, &Answer::given);
    // The object has no parent, so it is released here. Deletion is deferred because the coroutine
    // may be resuming from within this object's own signal.
    answer->deleteLater();
    co_return yes;
}

#include "question_dialog.moc"
