/*
 * Edits a copy of a record in a RecordForm and hands the result over as a map through the
 * submitted signal. The constructor loads the form twice: first with the stored values, to take
 * the snapshot that unsaved changes are measured against, then with the prefill laid on top. The
 * save button and the form's own submitRequested both lead to submit(), which checks the name,
 * builds the map, emits it and closes the dialog.
 */
#include "pages/content/edit_password.h"

#include "base/clock.h"
#include "base/console.h"
#include "pages/content/record_form.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/message_bar.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

namespace {
QString key(const char* name) {
    return QString::fromLatin1(name);
}
} // namespace

EditPasswordDialog::EditPasswordDialog(QWidget* anyWidgetOfWindow, QList<QVariantMap> categories,
                                       QVariantMap record, QVariantMap prefill)
    : SubmitDialog(anyWidgetOfWindow, kCardWidth), m_record(std::move(record)),
      m_form(new RecordForm(QStringLiteral("请输入备注"), card())),
      m_save(RecordDialogParts::accentButton(QStringLiteral("保存"), card())) {
    setObjectName(QStringLiteral("EditPasswordDialog"));
    auto* shadow = new QGraphicsDropShadowEffect(card());
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(colorAt(Qt::black, 20));
    card()->setGraphicsEffect(shadow);

    QVBoxLayout* body = this->body();
    body->setContentsMargins(24, 16, 24, 24);
    body->addWidget(RecordDialogParts::titleRow(QStringLiteral("编辑密码"), card(), &m_close));
    body->addSpacing(16);
    body->addWidget(m_form);
    body->addSpacing(20);
    body->addWidget(m_save);

    m_form->setCategories(categories);
    // A record whose category is no longer in the list starts on the first category. This happens
    // before the snapshot, so the replacement alone does not count as a change. With no categories
    // at all the record's own id is kept.
    QVariant category = m_record.value(key("category_id"));
    if (!RecordForm::hasCategory(categories, category) && !categories.isEmpty())
        category = RecordForm::firstCategoryId(categories);
    // What the record holds, against which the form's changes count (a prefill given back after a
    // failed save among them).
    m_form->setTexts(m_record);
    m_form->setSelectedCategoryId(category);
    // Must come after both the texts and the category are set and before the prefill goes in.
    // Taken later, it would contain the prefill, and input restored after a failed save would look
    // unchanged.
    const QStringList stored = m_form->snapshot();
    setHoldsChanges([this, stored] { return m_form->snapshot() != stored; });
    // Keys missing from the prefill keep the stored value: a record with name "A" and url "x" and
    // a prefill with name "B" opens as "B" and "x", and already counts as changed.
    QVariantMap texts = m_record;
    for (auto it = prefill.cbegin(); it != prefill.cend(); ++it)
        texts.insert(it.key(), it.value());
    m_form->setTexts(texts);
    if (prefill.contains(key("category_id")))
        category = prefill.value(key("category_id"));
    m_form->setSelectedCategoryId(category);

    connect(m_close, &QAbstractButton::clicked, this, &DialogFrame::dismiss);
    connect(m_save, &QAbstractButton::clicked, this, &EditPasswordDialog::submit);
    connect(m_form, &RecordForm::submitRequested, this, &EditPasswordDialog::submit);
}

QString EditPasswordDialog::validType(const QVariant& type) {
    static const QStringList kTypes{QStringLiteral("全部"), QStringLiteral("网站密码"),
                                    QStringLiteral("APP密码"), QStringLiteral("银行卡"),
                                    QStringLiteral("安全笔记")};
    const QString text = type.toString();
    // The match is exact. A missing type converts to an empty string, which is not in the list, so
    // it ends up as the default too.
    return kTypes.contains(text) ? text : QStringLiteral("网站密码");
}

void EditPasswordDialog::submit() {
    if (m_submitted)
        return;
    const QString name = m_form->nameField()->text();
    // The account stays out of the console: it names the user at that site.
    Console::line(QStringLiteral("保存按钮被点击"));
    Console::line(QStringLiteral("名称: ") + name);
    // Only the name is required: an account or password may be empty, as on creation and import.
    if (name.isEmpty()) {
        // m_submitted is still false here, so the dialog stays open and the user can try again.
        MessageBar::show(this, QStringLiteral("请输入名称"), kMessageMs);
        return;
    }
    const QString password = m_form->passwordField()->text();
    QVariantMap changed{
        {key("id"), m_record.value(key("id"))},
        {key("name"), name},
        {key("account"), m_form->accountField()->text()},
        {key("realPassword"), password},
        {key("url"), m_form->urlField()->text()},
        {key("notes"), m_form->notesField()->text()},
        {key("type"), validType(m_record.value(key("type")))},
        {key("category_id"), m_form->selectedCategoryId()},
        {key("updateTime"), RecordDialogParts::timestamp(Clock::currentDateTime().toLocalTime(), true)},
        {key("isPrivate"), m_record.value(key("isPrivate")).toBool()},
        {key("passwordChanged"), password != m_record.value(key("realPassword")).toString()},
    };
    // The key is left out when the record has none, so the receiver never gets an empty creation
    // time in its place.
    if (m_record.contains(key("createdTime")))
        changed.insert(key("createdTime"), m_record.value(key("createdTime")));
    // Set before the signal goes out, so a second click or Enter while the dialog is closing
    // cannot hand the record over twice.
    m_submitted = true;
    Q_EMIT submitted(changed);
    dismiss();
}
