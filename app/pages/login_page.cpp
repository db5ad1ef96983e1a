/*
 * Draws the sign-in form. UnderlineField puts a frameless line edit into a fixed-height widget and
 * paints the label and underline around it, repainting when the edit gains or loses focus.
 * LoginPage stacks two of these with the buttons in a centred column and connects none of them to
 * an action.
 */
#include "pages/login_page.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/flat_button.h"
#include "widgets/page_parts.h"
#include "widgets/skin_label.h"
#include "widgets/skin_surface.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

UnderlineField::UnderlineField(const QString& label, bool hidden, QWidget* parent)
    : QWidget(parent), m_label(label), m_edit(new QLineEdit(this)) {
    setFixedHeight(64);
    auto* layout = new QVBoxLayout(this);
    // The margins reserve the space paintEvent draws in: 22 pixels above for the 20-pixel label
    // and 6 below for the underline. Of the height of 64, the edit gets 64 - 22 - 6 = 36. Change
    // these numbers together.
    layout->setContentsMargins(0, 22, 0, 6);
    layout->addWidget(m_edit);
    m_edit->setFrame(false);
    m_edit->setFont(AppTheme::font(15));
    if (hidden)
        m_edit->setEchoMode(QLineEdit::Password);
    // Focus events go to the inner edit, not to this widget, so they are watched from outside to
    // know when the underline must change.
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    followSkin(this, [this] {
        QPalette palette = m_edit->palette();
        palette.setColor(QPalette::Text, currentSkin().textColor);
        // A transparent base lets the skin's background show through the edit.
        palette.setColor(QPalette::Base, Qt::transparent);
        m_edit->setPalette(palette);
    });
}

bool UnderlineField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is only observed and passed on, so the edit still handles its own focus.
    return QWidget::eventFilter(watched, event);
}

void UnderlineField::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setFont(AppTheme::font(13));
    painter.setPen(Contrast::fixedOrReadable(colorAt(skin.textColor, 50), skinSurfaceUnder(this)));
    painter.drawText(QRect(0, 0, width(), 20), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    const bool focused = m_edit->hasFocus();
    // The line grows upwards from the bottom edge: at height 64 it starts at 63 when one pixel
    // thick and at 62 when focused and two thick, so the layout does not move.
    const int thickness = focused ? 2 : 1;
    painter.fillRect(QRect(0, height() - thickness, width(), thickness),
                     focused ? QColor::fromRgba(AppTheme::kBlue) : colorAt(skin.textColor, 20));
}

LoginPage::LoginPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoginPage"));
    QVBoxLayout* layout = addCentredColumn(this, 400);
    QWidget* column = layout->parentWidget();
    layout->setSpacing(16);
    // Together with the stretch at the end this centres the form vertically.
    layout->addStretch(1);
    auto* heading = new SkinLabel(QStringLiteral("登录"), AppTheme::font(28, QFont::Bold), column);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addSpacing(16);
    m_account = new UnderlineField(QStringLiteral("账号/邮箱"), false, column);
    m_password = new UnderlineField(QStringLiteral("密码"), true, column);
    layout->addWidget(m_account);
    layout->addWidget(m_password);
    layout->addSpacing(16);
    m_login = createBlueButton(QStringLiteral("立即登录"), column);
    layout->addWidget(m_login);
    auto* links = new QHBoxLayout();
    auto* signUp = new FlatButton(QStringLiteral("注册账号"), column);
    auto* forgot = new FlatButton(QStringLiteral("忘记密码？"), column);
    links->addWidget(signUp);
    links->addStretch(1);
    links->addWidget(forgot);
    layout->addLayout(links);
    layout->addStretch(1);
    for (FlatButton* link : {signUp, forgot})
        link->setPadding(8, 6);
    // The two link buttons have no members, so the callback captures their pointers by value; as
    // children of the page's column they live as long as the form.
    followSkin(this, [signUp, forgot] {
        for (FlatButton* link : {signUp, forgot})
            link->setColors(Qt::transparent, colorAt(currentSkin().textColor, 60), AppTheme::hoverTint());
    });
}
