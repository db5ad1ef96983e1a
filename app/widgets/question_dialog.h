#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// A yes/no question in a dialog over the window: a title, a text, a cancel and a confirm button.
// Cancel, a click outside and Escape answer no. A preset answer (NextAnswer) is taken instead of
// opening the dialog.
namespace QuestionDialog {
QCoro::Task<bool> ask(QWidget* anyWidgetOfWindow, QString title, QString text, QString confirmText,
                      QString cancelText = QStringLiteral("取消"));
}
