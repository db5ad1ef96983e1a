#include "pages/login_page.h"

#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "widgets/flat_button.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

UnderlineField::UnderlineField(const QString& label, bool hidden, QWidget* parent)
    : QWidget(parent), m_label(label), m_edit(new QLineEdit(this)) {
    setFixedHeight(64);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 22, 0, 6);
    layout->addWidget(m_edit);
    m_edit->setFrame(false);
    m_edit->setFont(AppTheme::font(15));
    if (hidden)
        m_edit->setEchoMode(QLineEdit::Password);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    followSkin(this, [this] {
        QPalette palette = m_edit->palette();
        palette.setColor(QPalette::Text, currentSkin().textColor);
        palette.setColor(QPalette::Base, Qt::transparent);
        m_edit->setPalette(palette);
    });
}

bool UnderlineField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void UnderlineField::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setFont(AppTheme::font(13));
    painter.setPen(colorAt(skin.textColor, 50));
    painter.drawText(QRect(0, 0, width(), 20), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    const bool focused = m_edit->hasFocus();
    const int thickness = focused ? 2 : 1;
    painter.fillRect(QRect(0, height() - thickness, width(), thickness),
                     focused ? QColor::fromRgba(AppTheme::kBlue) : colorAt(skin.textColor, 20));
}

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoginPage"));
    auto* outer = new QHBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(400);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch(1);
    m_heading = new QLabel(QStringLiteral("登录"), column);
    m_heading->setFont(AppTheme::font(28, QFont::Bold));
    m_heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_heading);
    layout->addSpacing(16);
    m_account = new UnderlineField(QStringLiteral("账号/邮箱"), false, column);
    m_password = new UnderlineField(QStringLiteral("密码"), true, column);
    layout->addWidget(m_account);
    layout->addWidget(m_password);
    layout->addSpacing(16);
    m_login = new FlatButton(QStringLiteral("立即登录"), column);
    m_login->setMinimumHeight(46);
    m_login->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_login);
    auto* links = new QHBoxLayout();
    m_register = new FlatButton(QStringLiteral("注册账号"), column);
    m_forgot = new FlatButton(QStringLiteral("忘记密码？"), column);
    for (FlatButton* b : {m_register, m_forgot})
        b->setPadding(8, 6);
    links->addWidget(m_register);
    links->addStretch(1);
    links->addWidget(m_forgot);
    layout->addLayout(links);
    layout->addStretch(1);
    followSkin(this, [this] { applySkin(); });
}

void LoginPage::applySkin() {
    const SkinItem& skin = currentSkin();
    QPalette palette = m_heading->palette();
    palette.setColor(QPalette::WindowText, skin.textColor);
    m_heading->setPalette(palette);
    m_login->setColors(QColor::fromRgba(AppTheme::kBlue), Qt::white, AppTheme::hoverTint());
    for (FlatButton* b : {m_register, m_forgot})
        b->setColors(Qt::transparent, colorAt(skin.textColor, 60), AppTheme::hoverTint());
}
