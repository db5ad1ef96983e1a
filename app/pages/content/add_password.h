#pragma once
// Throw-away local stand-in until the record dialogs land.
#include "widgets/dialog_frame.h"
#include <QVariantMap>
class QLineEdit;
class AddPasswordDialog : public DialogFrame {
    Q_OBJECT
public:
    AddPasswordDialog(QWidget* anyWidgetOfWindow, QList<QVariantMap> categories, QString initialCategoryId,
                      QVariantMap prefill = {});
Q_SIGNALS:
    void submitted(QVariantMap record);
};
