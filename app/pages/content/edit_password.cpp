#include "pages/content/edit_password.h"
#include "utils/clock.h"
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
EditPasswordDialog::EditPasswordDialog(QWidget* w, QList<QVariantMap>, QVariantMap record,
                                       QVariantMap prefill)
    : DialogFrame(w, 400) {
    const QVariantMap src = prefill.isEmpty() ? record : prefill;
    auto* name = new QLineEdit(src.value("name").toString(), card());
    auto* password = new QLineEdit(src.value("realPassword").toString(), card());
    auto* ok = new QPushButton("保存", card());
    body()->addWidget(name);
    body()->addWidget(password);
    body()->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [=, this] {
        QVariantMap r = record;
        r["name"] = name->text();
        r["realPassword"] = password->text();
        r["updateTime"] = Clock::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
        Q_EMIT submitted(r);
        dismiss();
    });
}
