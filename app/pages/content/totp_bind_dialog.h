#pragma once
// Throw-away local stand-in until the binding dialog lands.
#include "widgets/dialog_frame.h"
class TotpBindDialog : public DialogFrame {
    Q_OBJECT
public:
    TotpBindDialog(QWidget* anyWidgetOfWindow, QString currentSecret);
Q_SIGNALS:
    void submitted(QString secret);
};
