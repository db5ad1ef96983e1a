/*
 * Builds the form for a new record and, on submit, turns its fields into one map that is emitted
 * as a signal. The button and the form's own submit request lead to the same method, which refuses
 * an empty name and runs to its end only once. A prefill fills the form before the comparison
 * state for unsaved changes is taken.
 */
#include "pages/content/add_password.h"

#include "base/clock.h"
#include "pages/content/record_form.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/message_bar.h"

#include <QVBoxLayout>

AddPasswordDialog::AddPasswordDialog(QWidget* anyWidgetOfWindow, QList<QVariantMap> categories,
                                     QString initialCategoryId, QVariantMap prefill)
    : SubmitDialog(anyWidgetOfWindow, kCardWidth), m_form(new RecordForm(QStringLiteral("备注"), card())),
      m_create(RecordDialogParts::accentButton(QStringLiteral("创建"), card())) {
    Q_UNUSED(initialCategoryId)
    setObjectName(QStringLiteral("AddPasswordDialog"));
    QVBoxLayout* body = this->body();
    body->setContentsMargins(24, 20, 24, 24);
    body->addWidget(RecordDialogParts::titleRow(QStringLiteral("新建密码"), card(), &m_close));
    body->addSpacing(16);
    body->addWidget(m_form);
    body->addSpacing(20);
    body->addWidget(m_create);

    m_form->setCategories(categories);
    m_form->setTexts(prefill);
    // Whether the key is present decides, not its value: a prefill that carries category_id keeps
    // it even if it is null.
    m_form->setSelectedCategoryId(prefill.contains(QStringLiteral("category_id"))
                                      ? prefill.value(QStringLiteral("category_id"))
                                      : RecordForm::firstCategoryId(categories));

    // Anything typed (or given back after a failed save) is a change against the empty form.
    const QString category = m_form->selectedCategoryId().toString();
    // The category is captured after the preselection, so the preselected one alone does not count
    // as a change, while choosing another does.
    setHoldsChanges([this, category] {
        return m_form->snapshot() !=
               QStringList{QString(), QString(), QString(), QString(), QString(), category};
    });
    connect(m_close, &QAbstractButton::clicked, this, &DialogFrame::dismiss);
    connect(m_create, &QAbstractButton::clicked, this, &AddPasswordDialog::submit);
    connect(m_form, &RecordForm::submitRequested, this, &AddPasswordDialog::submit);
}

void AddPasswordDialog::submit() {
    if (m_submitted)
        return;
    const QString name = m_form->nameField()->text();
    // The name is the only field checked; the others may be empty.
    if (name.isEmpty()) {
        MessageBar::show(this, QStringLiteral("请输入名称"));
        return;
    }
    const QString now = RecordDialogParts::timestamp(Clock::currentDateTime().toLocalTime(), false);
    // The id is the current time in milliseconds since the epoch, written as decimal text.
    const QString id = QString::number(Clock::currentMSecsSinceEpoch());
    const QVariantMap record{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("account"), m_form->accountField()->text()},
        {QStringLiteral("realPassword"), m_form->passwordField()->text()},
        {QStringLiteral("url"), m_form->urlField()->text()},
        {QStringLiteral("notes"), m_form->notesField()->text()},
        {QStringLiteral("category_id"), m_form->selectedCategoryId()},
        {QStringLiteral("createdTime"), now},
        {QStringLiteral("updateTime"), now},
        {QStringLiteral("liked"), false},
        {QStringLiteral("isPrivate"), false},
        {QStringLiteral("sort_order"), 0},
    };
    // Set before the signal, so a slot that leads back into submit() cannot send the record twice.
    m_submitted = true;
    Q_EMIT submitted(record);
    dismiss();
}
