#pragma once

#include "widgets/dialog_frame.h"

#include <functional>

// A yes/no question on the record page (delete a record, remove a one-time code). A preset answer
// for tests is taken without opening anything. onAnswer runs once: true for the confirming button,
// false for the other one and for every other way of closing.
namespace ConfirmDialog {
struct Spec {
    char16_t icon;
    QColor iconColor;
    bool iconBackdrop = false; // a circle of the icon colour at 10 % behind the icon
    QString title;
    QString text;
    QString noLabel;
    QString yesLabel;
    bool yesFilled = false; // a filled red-accent button; else red text
    int dimPercent = DialogFrame::kUsualDimPercent;
};
void ask(QWidget* anyWidgetOfWindow, const Spec& spec, std::function<void(bool)> onAnswer);
} // namespace ConfirmDialog
