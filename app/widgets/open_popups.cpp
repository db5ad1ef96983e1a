#include "widgets/open_popups.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QToolTip>

namespace OpenPopups {
namespace {
bool belongsTo(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == window)
            return true;
    }
    return false;
}
} // namespace

void closeAll(QWidget* window) {
    QToolTip::hideText();
    // Closing a menu can open no other, but a sub-menu's parent is the next active pop-up.
    QPointer<QWidget> previous;
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (popup == previous)
            break; // it refused to close
        previous = popup;
        popup->close();
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog && dialog->isVisible() && belongsTo(dialog, window))
            dialog->reject();
    }
}
} // namespace OpenPopups
