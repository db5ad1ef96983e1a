#pragma once
// Throw-away local stand-in until the record dialogs land.
#include "widgets/dialog_frame.h"
#include <QVariantMap>
class EditPasswordDialog : public DialogFrame {
    Q_OBJECT
public:
    EditPasswordDialog(QWidget* anyWidgetOfWindow, QList<QVariantMap> categories, QVariantMap record,
                       QVariantMap prefill = {});
Q_SIGNALS:
    void submitted(QVariantMap record);
};
