#include "pages/content/add_password.h"
#include "utils/clock.h"
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
AddPasswordDialog::AddPasswordDialog(QWidget* w, QList<QVariantMap>, QString category, QVariantMap prefill)
    : DialogFrame(w, 400) {
    auto* name = new QLineEdit(prefill.value("name").toString(), card());
    name->setPlaceholderText("名称");
    auto* account = new QLineEdit(prefill.value("account").toString(), card());
    account->setPlaceholderText("账号");
    auto* password = new QLineEdit(prefill.value("realPassword").toString(), card());
    password->setPlaceholderText("密码");
    auto* url = new QLineEdit(prefill.value("url").toString(), card());
    url->setPlaceholderText("网址");
    auto* ok = new QPushButton("保存", card());
    for (QWidget* x :
         {static_cast<QWidget*>(name), static_cast<QWidget*>(account), static_cast<QWidget*>(password),
          static_cast<QWidget*>(url), static_cast<QWidget*>(ok)})
        body()->addWidget(x);
    connect(ok, &QPushButton::clicked, this, [=, this] {
        if (name->text().trimmed().isEmpty())
            return;
        const QString now = Clock::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
        QVariantMap r{{"id", QString::number(Clock::currentMSecsSinceEpoch())},
                      {"name", name->text()},
                      {"account", account->text()},
                      {"realPassword", password->text()},
                      {"url", url->text()},
                      {"notes", ""},
                      {"category_id", category == "all" ? QVariant() : QVariant(category)},
                      {"createdTime", now},
                      {"updateTime", now},
                      {"liked", false}};
        Q_EMIT submitted(r);
        dismiss();
    });
}
