/*
 * Sends Return and keypad Enter to the focused button or to submit(), accepting the event;
 * DialogFrame handles other keys.
 */
#include "pages/content/submit_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>

void SubmitDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        DialogFrame::keyPressEvent(event);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()))
        button->click();
    else
        submit();
    event->accept();
}
