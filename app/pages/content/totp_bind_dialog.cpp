#include "pages/content/totp_bind_dialog.h"
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
TotpBindDialog::TotpBindDialog(QWidget* w, QString current) : DialogFrame(w, 400) {
    auto* field = new QLineEdit(current, card());
    auto* ok = new QPushButton("保存", card());
    body()->addWidget(field);
    body()->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [=, this] {
        Q_EMIT submitted(field->text().trimmed().toUpper());
        dismiss();
    });
}
