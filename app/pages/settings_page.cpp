/*
 * Builds the scrolling list of settings once, in the constructor, and afterwards keeps only its
 * auto-lock part up to date. Sections and rows are appended to the layout of m_list, so the order
 * of the calls is the order on screen, and clicks lead to the providers, the dialogs, the
 * clipboard or the mail program. The page holds no delay of its own: a menu entry writes to
 * SecurityProvider, and its changed signal leads back to syncWithSecurity, which refreshes the
 * choice's text and the check marks. That function uses both m_menu and m_autoLock, so they must
 * exist before its first call.
 */
#include "pages/settings_page.h"

#include "core/category_provider.h"
#include "core/feedback_settings.h"
#include "core/security_provider.h"
#include "core/update_service.h"
#include "pages/backups_dialog.h"
#include "pages/settings_dialogs.h"
#include "pages/settings_row.h"
#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "utils/url_menu.h"
#include "widgets/icon_toast.h"
#include "widgets/scroll_area.h"
#include "widgets/skin_label.h"
#include "widgets/skin_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Has to equal the tab index under which the master password page is registered; nothing here
// checks it.
constexpr int kMasterPasswordPage = 11;
const QString kMailSubject = QStringLiteral("密码管理器 - 意见反馈");

// Both widgets become children of the new pair through its layout. The pair itself has no parent
// yet; SettingsRow adopts it as its trailing widget, and from then on the row owns all three.
QWidget* actionPair(QWidget* first, QWidget* second) {
    auto* pair = new QWidget();
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(first);
    layout->addWidget(second);
    return pair;
}
} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order here is the order in the menu, and the minutes must differ from one another, because
// syncWithSecurity checks each entry whose value equals the stored one.
const QList<SettingsPage::AutoLockOption>& SettingsPage::autoLockOptions() {
    static const QList<AutoLockOption> options{
        {QStringLiteral("1 分钟"), 1},   {QStringLiteral("5 分钟"), 5},  {QStringLiteral("10 分钟"), 10},
        {QStringLiteral("30 分钟"), 30}, {QStringLiteral("1 小时"), 60}, {QStringLiteral("不限（从不）"), -1},
    };
    return options;
}

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 0);
    layout->setSpacing(12);
    layout->addWidget(new SkinLabel(QStringLiteral("设置"), AppTheme::font(24, QFont::Bold), this));

    // addSection and addRow append through m_list->layout(), so the list and its layout have to be
    // in place before the first of those calls.
    m_list = new QWidget();
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 8, 24);
    list->setSpacing(4);
    layout->addWidget(createTransparentScrollArea(m_list, this), 1);

    // The menu is the page's child, so it takes the page's skin and lives as long as the page.
    m_menu = new SkinMenu(this);
    m_menu->setObjectName(QStringLiteral("autoLockMenu"));
    for (const AutoLockOption& option : autoLockOptions()) {
        QAction* action = m_menu->addAction(option.text);
        // Qt flips a checkable action when it is triggered, so choosing the current delay again
        // would clear its mark. syncWithSecurity sets the marks from the stored value and so
        // undoes that, at the latest when the menu opens next.
        action->setCheckable(true);
        action->setData(option.minutes);
        const int minutes = option.minutes;
        connect(action, &QAction::triggered, this,
                [minutes] { SecurityProvider::instance().setAutoLockMinutes(minutes); });
    }
    connect(m_menu, &QMenu::aboutToShow, this, &SettingsPage::syncWithSecurity);

    // Created without a parent; the auto-lock row below adopts it when it is passed as the
    // trailing widget.
    m_autoLock = new AutoLockChoice();
    connect(m_autoLock, &QAbstractButton::clicked, this, &SettingsPage::openAutoLockMenu);

    addSection(QStringLiteral("通用设置"));
    addRow(MaterialIcon::language, IconStyle::Filled, QStringLiteral("语言语言"), QStringLiteral("简体中文"));

    addSection(QStringLiteral("安全"));
    SettingsRow* masterPassword =
        addRow(MaterialIcon::security, IconStyle::Filled, QStringLiteral("主密码修改"),
               QStringLiteral("定期修改主密码以保障账户安全"));
    connect(masterPassword, &QAbstractButton::clicked, this,
            [] { CategoryProvider::instance().setTabIndex(kMasterPasswordPage); });
    addRow(MaterialIcon::timer, IconStyle::Outlined, QStringLiteral("自动锁屏"),
           QStringLiteral("在闲置一段时间后自动锁定"), m_autoLock);
    SettingsRow* backups = addRow(MaterialIcon::backup, IconStyle::Outlined, QStringLiteral("备份与恢复"),
                                  QStringLiteral("查看、创建和恢复保险库的备份"));
    connect(backups, &QAbstractButton::clicked, this, [this] { BackupsDialog::open(this); });

    addSection(QStringLiteral("账户"));
    addRow(MaterialIcon::info_outline, IconStyle::Filled, QStringLiteral("关于应用"),
           QStringLiteral("版本 v") + UpdateService::currentVersion());

    addSection(QStringLiteral("帮助"));
    SettingsRow* introduction =
        addRow(MaterialIcon::info_outline, IconStyle::Filled, QStringLiteral("软件介绍"),
               QStringLiteral("了解密码管理器的核心功能"));
    connect(introduction, &QAbstractButton::clicked, this,
            [this] { SettingsDialogs::openIntroduction(this); });
    SettingsRow* guide = addRow(MaterialIcon::help_outline, IconStyle::Filled, QStringLiteral("使用说明"),
                                QStringLiteral("快速上手，掌握加密与锁屏机制"));
    connect(guide, &QAbstractButton::clicked, this, [this] { SettingsDialogs::openGuide(this); });

    addSection(QStringLiteral("意见反馈"));
    auto* copyEmailButton = new SmallActionButton(MaterialIcon::content_copy, QStringLiteral("复制"));
    auto* sendButton = new SmallActionButton(MaterialIcon::send, QStringLiteral("发邮件"));
    connect(copyEmailButton, &QAbstractButton::clicked, this, &SettingsPage::copyEmail);
    connect(sendButton, &QAbstractButton::clicked, this, &SettingsPage::writeEmail);
    SettingsRow* email = addRow(MaterialIcon::email, IconStyle::Outlined, QStringLiteral("反馈邮箱"),
                                FeedbackSettings::emailAddress(), actionPair(copyEmailButton, sendButton));
    // A click on the row outside its two buttons does the same as the send button.
    connect(email, &QAbstractButton::clicked, this, &SettingsPage::writeEmail);

    auto* copyNumberButton = new SmallActionButton(MaterialIcon::content_copy, QStringLiteral("复制群号"));
    auto* scanButton = new SmallActionButton(MaterialIcon::qr_code, QStringLiteral("扫码入群"));
    // One handler for the scan button and for the row. The inner callback lets the dialog copy the
    // number through the page's own method, so the clipboard text and the toast are the same as
    // for the copy button.
    auto openGroup = [this] { SettingsDialogs::openGroup(this, [this] { copyGroupNumber(); }); };
    connect(copyNumberButton, &QAbstractButton::clicked, this, &SettingsPage::copyGroupNumber);
    connect(scanButton, &QAbstractButton::clicked, this, openGroup);
    SettingsRow* group = addRow(MaterialIcon::group, IconStyle::Outlined, QStringLiteral("QQ 反馈群"),
                                QStringLiteral("群号：") + FeedbackSettings::groupNumber(),
                                actionPair(copyNumberButton, scanButton));
    connect(group, &QAbstractButton::clicked, this, openGroup);
    // Must follow the last row: it takes up the spare height, so that the rows stay together at
    // the top of a tall window.
    list->addStretch(1);

    connect(&SecurityProvider::instance(), &SecurityProvider::changed, this, &SettingsPage::syncWithSecurity);
    // The signal reports only later changes, so the first text and check mark have to be set by
    // hand.
    syncWithSecurity();
    followSkin(this, [this] { applySkin(); });
}

// The first heading gets 4 pixels above it, later ones 16. The test is whether a row exists yet,
// so a second heading placed before the first row would also get 4.
void SettingsPage::addSection(const QString& heading) {
    auto* label = new SkinLabel(heading, AppTheme::font(13, QFont::Medium), m_list, &SkinItem::textColor, 50);
    label->setContentsMargins(12, m_rows.isEmpty() ? 4 : 16, 0, 4);
    m_list->layout()->addWidget(label);
}

// Adds the row to the layout and to m_rows together, which keeps rows() in screen order. The row
// belongs to m_list, and a trailing widget passed in belongs to the row.
SettingsRow* SettingsPage::addRow(char16_t icon, IconStyle style, const QString& title,
                                  const QString& subtitle, QWidget* trailing) {
    auto* row = new SettingsRow(icon, style, title, subtitle, trailing, m_list);
    m_list->layout()->addWidget(row);
    m_rows << row;
    return row;
}

// Compares with the button text, which SettingsRow sets to its title. The match is exact, the
// first row wins if two share a title, and an unknown title gives null.
SettingsRow* SettingsPage::row(const QString& title) const {
    for (SettingsRow* row : m_rows) {
        if (row->text() == title)
            return row;
    }
    return nullptr;
}

// Copies the stored delay into the widgets and never writes back: setChecked emits toggled but not
// triggered, and only triggered is connected to setAutoLockMinutes, so there is no loop.
void SettingsPage::syncWithSecurity() {
    const SecurityProvider& security = SecurityProvider::instance();
    m_autoLock->setText(security.autoLockDescription());
    // The choice's width follows its text, so going from "5 分钟" to "30 分钟" requires the row to be
    // laid out again.
    m_autoLock->updateGeometry();
    // A stored value outside the offered ones marks no entry.
    for (QAction* action : m_menu->actions())
        action->setChecked(action->data().toInt() == security.autoLockMinutes());
}

// Defined here because turning a SkinMenu pointer into a QMenu pointer needs the full class, which
// the header only declares.
QMenu* SettingsPage::autoLockMenu() const {
    return m_menu;
}

void SettingsPage::openAutoLockMenu() {
    syncWithSecurity();
    m_menu->popupBelow(m_autoLock, 4);
    // Opened on the current value, so the keyboard starts there.
    for (QAction* action : m_menu->actions()) {
        // At most one entry is checked, as the offered minutes are all different. With a stored
        // value outside them, no entry is made active.
        if (action->isChecked())
            m_menu->setActiveAction(action);
    }
}

void SettingsPage::applySkin() {
    // The same look as every other menu; its entries keep their checked state.
    m_menu->applySkin();
}

void SettingsPage::copyEmail() {
    QGuiApplication::clipboard()->setText(FeedbackSettings::emailAddress());
    IconToast::show(this, QStringLiteral("反馈邮箱 已复制"));
}

void SettingsPage::copyGroupNumber() {
    QGuiApplication::clipboard()->setText(FeedbackSettings::groupNumber());
    IconToast::show(this, QStringLiteral("QQ群号 已复制"));
}

// Success shows nothing on the page. On failure the toast points to copying the address, which the
// row's other button does.
void SettingsPage::writeEmail() {
    const QUrl mailto = UrlMenu::mailtoAddress(FeedbackSettings::emailAddress(), kMailSubject);
    if (!UrlMenu::openMail(mailto))
        IconToast::showError(this, QStringLiteral("无法打开邮件客户端，请手动复制邮箱"));
}
