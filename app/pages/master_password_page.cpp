/*
 * Sets or changes the master password. The button and Enter in each field start submit, which
 * copies the typed texts, checks the current password if there is one, then the new one, and
 * stores it through SecurityProvider. Whether the current password is asked for follows the
 * security state, and the focus order follows that in turn. One flag hides or shows the text of
 * all three fields together. Only a successful save clears the form and returns to the settings
 * page.
 */
#include "pages/master_password_page.h"

#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/security_provider.h"
#include "pages/when_locked.h"
#include "skin/app_theme.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "utils/background_task.h"
#include "utils/shown_error_text.h"
#include "widgets/flat_button.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"
#include "widgets/message_bar.h"
#include "widgets/page_parts.h"
#include "widgets/password_field.h"
#include "widgets/password_strength_meter.h"
#include "widgets/scroll_area.h"
#include "widgets/skin_label.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Must equal the position of the settings page in the window's stack (HomePage::Settings); the
// back button and a successful save both go there.
constexpr int kSettingsPage = 8;
} // namespace

MasterPasswordPage::MasterPasswordPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MasterPasswordPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    m_back = new HoverButton(MaterialIcon::arrow_back, 22, this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAction([] { CategoryProvider::instance().setTabIndex(kSettingsPage); });
    header->addWidget(m_back);
    header->addWidget(new SkinLabel(QStringLiteral("主密码设置"), AppTheme::font(20, QFont::Bold), this));
    header->addStretch(1);
    layout->addLayout(header);

    // The fields and the button in a column that scrolls when the window is too low.
    auto* content = new QWidget();
    QVBoxLayout* fields = addCentredColumn(content, 500);
    // This is the outer layout of the scrolled widget, not the column's own layout in fields.
    content->layout()->setContentsMargins(0, 12, 0, 24);
    layout->addWidget(createTransparentScrollArea(content, this), 1);
    QWidget* column = fields->parentWidget();
    fields->setSpacing(20);
    m_current = new PasswordField(column);
    m_new = new PasswordField(column);
    m_confirm = new PasswordField(column);
    m_current->setObjectName(QStringLiteral("currentPassword"));
    m_new->setObjectName(QStringLiteral("newPassword"));
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    // The field must already have a parent here, since labelledField builds the row in it. The row
    // is kept as a member so that label and field can be hidden together.
    m_currentRow = labelledField(QStringLiteral("当前密码"), m_current);
    fields->addWidget(m_currentRow);
    fields->addWidget(labelledField(QStringLiteral("新密码"), m_new));
    m_strength = new PasswordStrengthMeter(column);
    fields->addWidget(m_strength);
    // The meter follows each edit of the new password, and only that field.
    connect(m_new->lineEdit(), &QLineEdit::textChanged, m_strength, &PasswordStrengthMeter::setPassword);
    fields->addWidget(labelledField(QStringLiteral("确认新密码"), m_confirm));

    auto* warning = new QLabel(
        QStringLiteral("主密码是保护您所有密码的核心，请务必牢记。如果丢失主密码，将无法找回存储的数据。"),
        column);
    warning->setObjectName(QStringLiteral("warning"));
    warning->setWordWrap(true);
    warning->setFont(AppTheme::font(13));
    fields->addWidget(warning);

    m_update = createBlueButton(QStringLiteral("更新主密码"), column);
    m_update->setObjectName(QStringLiteral("updateButton"));
    fields->addWidget(m_update);
    fields->addStretch(1);

    // Each eye button flips the shared flag, so a click on one shows or hides all three texts.
    for (PasswordField* field : {m_current, m_new, m_confirm})
        connect(field, &PasswordField::eyeClicked, this, [this] { setHiddenFlag(!m_hidden); });
    auto update = [this] { runInBackground(submit(), QStringLiteral("主密码更新失败: ")); };
    connect(m_update, &QAbstractButton::clicked, this, update);
    for (PasswordField* field : {m_current, m_new, m_confirm})
        connect(field, &PasswordField::submitted, this, update);
    // The password or the loading of the settings can change while this page exists, so the row
    // for the current password is brought up to date on each change.
    connect(&SecurityProvider::instance(), &SecurityProvider::changed, this,
            &MasterPasswordPage::syncWithSecurity);
    // Set explicitly so that the flag and the three fields start out in agreement.
    setHiddenFlag(true);
    // Typed text stays through a lock, but shown again only when asked.
    whenLocked(this, [this] { setHiddenFlag(true); });
    syncWithSecurity();
    followSkin(this, [this, warning] {
        const QColor text = currentSkin().textColor;
        m_back->setColors(text, text, Qt::transparent, colorAt(Qt::black, 8));
        for (PasswordField* field : {m_current, m_new, m_confirm})
            field->setColors(text, currentLook().fieldHint, currentLook().fieldIcon);
        setTextColor(warning, AppTheme::warningTextColor(currentSkin().background.color()));
    });
}

// Builds the row in the field's old parent and then moves the field into the row. The hint comes
// from the label: "新密码" gives "请输入新密码".
QWidget* MasterPasswordPage::labelledField(const QString& label, PasswordField* field) {
    auto* row = new QWidget(field->parentWidget());
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    field->setParent(row);
    field->setHint(QStringLiteral("请输入") + label);
    layout->addWidget(new SkinLabel(label, AppTheme::font(14), row, &SkinItem::textColor, 70));
    layout->addWidget(field);
    return row;
}

void MasterPasswordPage::setHiddenFlag(bool hidden) {
    m_hidden = hidden;
    for (PasswordField* field : {m_current, m_new, m_confirm})
        field->setObscured(hidden);
}

// Lists the Tab stops in visual order and leaves out the current password while its row is hidden,
// so focus never goes to a field the user cannot see. The list always has at least three entries,
// which its callers rely on when they take the first one or divide by its size.
QList<QWidget*> MasterPasswordPage::focusChain() const {
    QList<QWidget*> chain;
    if (isCurrentFieldShown())
        chain << m_current->lineEdit();
    chain << m_new->lineEdit() << m_confirm->lineEdit() << m_update;
    return chain;
}

// Focus already inside the form is left alone. Otherwise it goes to the first stop: the current
// password if that is asked for, else the new one.
void MasterPasswordPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Typing goes into the form, never into the search box where it would show in clear.
    if (!isAncestorOf(QApplication::focusWidget()))
        focusChain().constFirst()->setFocus(Qt::OtherFocusReason);
}

bool MasterPasswordPage::focusNextPrevChild(bool next) {
    // Tab stays in the form: leaving it for the search box would put the next password there.
    const QList<QWidget*> chain = focusChain();
    int at = chain.indexOf(QApplication::focusWidget());
    // Wraps round at both ends; adding the size keeps the value from going negative. With four
    // stops, forward from the button gives (3 + 1 + 4) % 4 = 0 and back from the first gives (0 -
    // 1 + 4) % 4 = 3. Focus outside the form (-1) starts at the first stop.
    at = at < 0 ? 0 : (at + (next ? 1 : -1) + int(chain.size())) % int(chain.size());
    chain.at(at)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool MasterPasswordPage::isCurrentFieldShown() const {
    // Asks for the row's own hidden flag. isVisible would also be false whenever the page itself
    // is not on screen, and would then give the wrong answer.
    return !m_currentRow->isHidden();
}

// The row disappears in one case only: the settings are loaded and hold no master password.
void MasterPasswordPage::syncWithSecurity() {
    const SecurityProvider& security = SecurityProvider::instance();
    // While the settings are unknown a password may exist: ask for it.
    m_currentRow->setVisible(!security.settingsLoaded() || security.hasMasterPassword());
}

void MasterPasswordPage::showMessage(const QString& text) {
    MessageBar::show(this, text);
}

QCoro::Task<void> MasterPasswordPage::submit() {
    // A second click or Enter while a check or save is being awaited ends here, so two saves
    // cannot overlap.
    if (m_busy)
        co_return;
    m_busy = true;
    // The page can be destroyed during each co_await, so after each one this pointer is checked
    // before a member is used.
    QPointer<MasterPasswordPage> self(this);
    SecurityProvider& security = SecurityProvider::instance();
    // The texts as typed: no trimming.
    const QString current = m_current->text();
    // All three texts are copied before the first wait; edits made while the check runs do not
    // affect what is compared and stored.
    const QString fresh = m_new->text();
    const QString confirmation = m_confirm->text();

    // Until the stored password is known, storing a new one could replace it unasked.
    if (!security.settingsLoaded()) {
        m_busy = false;
        showMessage(security.settingsProblem());
        co_return;
    }

    // When no master password exists, the check is skipped and the current text is ignored.
    if (security.hasMasterPassword()) {
        const bool correct = co_await security.checkPassword(current);
        if (!self)
            co_return;
        if (!correct) {
            m_busy = false;
            showMessage(QStringLiteral("当前密码不正确"));
            co_return;
        }
    }
    // The new password is judged only after the current one has passed: a wrong current password
    // together with an empty new one reports only the wrong current password.
    if (fresh.isEmpty()) {
        m_busy = false;
        showMessage(QStringLiteral("新密码不能为空"));
        co_return;
    }
    // An exact comparison: a trailing space in just one of the two fields counts as a difference.
    if (fresh != confirmation) {
        m_busy = false;
        showMessage(QStringLiteral("两次输入的新密码不一致"));
        co_return;
    }
    try {
        co_await security.setMasterPassword(fresh);
    } catch (const std::exception& e) {
        // The user must know the new password is not in force; the fields stay as typed so the
        // user can try again.
        Console::line(QStringLiteral("主密码保存失败: ") + errorText(e));
        // The failure is logged even if the page is gone; only the message and the flag need the
        // page.
        if (self) {
            m_busy = false;
            showMessage(QStringLiteral("主密码保存失败: ") + shownErrorText(e));
        }
        co_return;
    }
    if (!self)
        co_return;
    m_busy = false;
    showMessage(QStringLiteral("主密码已成功更新"));
    // Reached only after a successful save, so the passwords do not stay in the fields for the
    // next visit.
    for (PasswordField* field : {m_current, m_new, m_confirm})
        field->clear();
    CategoryProvider::instance().setTabIndex(kSettingsPage);
}
