/*
 * Asks for the master password and lifts the lock when it is right. Enter in the field and a click
 * on the button both lead through startAttempt to attemptUnlock, which awaits the check in
 * SecurityProvider. On success the page only changes the shared lock state; the window that owns
 * it hears of this and removes the page. On failure the page stays and shows the reason under the
 * field.
 */
#include "pages/lock_screen_page.h"

#include "core/security_provider.h"
#include "skin/app_theme.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "utils/background_task.h"
#include "widgets/flat_button.h"
#include "widgets/icon_badge.h"
#include "widgets/icon_font.h"
#include "widgets/page_parts.h"
#include "widgets/password_field.h"
#include "widgets/skin_label.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

LockScreenPage::LockScreenPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LockScreenPage"));
    QVBoxLayout* layout = addCentredColumn(this, 400);
    QWidget* column = layout->parentWidget();
    // This stretch and the equal one at the end share the spare height, which keeps the form
    // vertically centred.
    layout->addStretch(1);
    auto* badge = new IconBadge(MaterialIcon::lock_person, 88, 44, 10, column, IconStyle::Outlined);
    badge->setColor(QColor::fromRgba(AppTheme::kBlue));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(new SkinLabel(QStringLiteral("应用已锁定"), AppTheme::font(24, QFont::Bold), column), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(new SkinLabel(QStringLiteral("请输入主密码以解锁"), AppTheme::font(14), column,
                                    &SkinItem::textColor, 60),
                      0, Qt::AlignHCenter);
    layout->addSpacing(32);
    m_field = new PasswordField(column);
    m_field->setHint(QStringLiteral("主密码"));
    layout->addWidget(m_field);
    m_error = new QLabel(column);
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setFont(AppTheme::font(12));
    m_error->setContentsMargins(14, 6, 0, 0);
    m_error->hide();
    layout->addWidget(m_error);
    layout->addSpacing(24);
    m_unlock = createBlueButton(QStringLiteral("解锁"), column);
    layout->addWidget(m_unlock);
    layout->addStretch(1);

    // Lets the window call setFocus on the page itself and have the focus land in the password
    // field.
    setFocusProxy(m_field);
    connect(m_field, &PasswordField::eyeClicked, this,
            [this] { m_field->setObscured(!m_field->isObscured()); });
    connect(m_field, &PasswordField::submitted, this, &LockScreenPage::startAttempt);
    connect(m_unlock, &QAbstractButton::clicked, this, &LockScreenPage::startAttempt);
    followSkin(this, [this] {
        const QColor text = currentSkin().textColor;
        m_field->setColors(text, currentLook().fieldHint, currentLook().fieldIcon);
        setTextColor(m_error, AppTheme::errorTextColor(currentSkin().background.color()));
    });
}

// isHidden reports only an explicit hide, so the text is returned even while the page or its
// window is not on screen.
QString LockScreenPage::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

// Signals cannot await a coroutine, so this plain slot starts it.
void LockScreenPage::startAttempt() {
    runInBackground(attemptUnlock(), QStringLiteral("解锁失败: "));
}

QCoro::Task<void> LockScreenPage::attemptUnlock() {
    // Every press is an attempt of its own with the text of that moment.
    QPointer<LockScreenPage> self(this);
    const QString input = m_field->text(); // as typed, not trimmed
    SecurityProvider& security = SecurityProvider::instance();
    // Nothing blocks a second press during the wait. If two attempts overlap and the first one
    // unlocks, the page can be gone when the second resumes, which then ends at the check below.
    const bool correct = co_await security.checkPassword(input);
    if (!self)
        co_return;
    if (correct) {
        // Unlocking can hide this page and schedule its deletion, so no member is touched
        // afterwards.
        security.unlock();
        co_return;
    }
    // Without the stored settings nothing was checked: say why instead of blaming the password.
    const QString problem = security.settingsProblem();
    m_error->setText(problem.isEmpty() ? QStringLiteral("密码错误") : problem);
    m_error->show();
}

void LockScreenPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Covers the shell, which stays in place beneath and would otherwise show through.
    painter.fillRect(rect(), currentSkin().background);
}

void LockScreenPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus once the page is really on screen.
    QTimer::singleShot(0, this, [this] { m_field->lineEdit()->setFocus(Qt::OtherFocusReason); });
    // Takes the focus at once as well, so keys pressed before the timer fires do not go elsewhere.
    m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

bool LockScreenPage::focusNextPrevChild(bool next) {
    // Tab stays on the lock screen, between the field and the button (the eye takes no focus).
    QList<QWidget*> chain{m_field->lineEdit(), m_unlock};
    int at = chain.indexOf(QApplication::focusWidget());
    // Steps through the two entries in a circle; adding the size keeps the value from going
    // negative. Back from the field gives (0 - 1 + 2) % 2 = 1, the button; forward from the button
    // gives (1 + 1 + 2) % 2 = 0. Focus outside the chain (-1) starts at the field.
    at = at < 0 ? 0 : (at + (next ? 1 : -1) + chain.size()) % chain.size();
    chain.at(at)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Tells Qt the key was handled, so it does not look for a next widget outside this page.
    return true;
}
