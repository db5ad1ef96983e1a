/*
 * Joins a line edit and an eye button inside a rounded box that the widget paints itself. The eye
 * and the Return key only emit signals; masking changes when setObscured is called. The edit's
 * echo mode is the one store of that state, and the font choice reads it back after each change of
 * mode or text.
 */
#include "widgets/password_field.h"

#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

PasswordField::PasswordField(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)),
      m_eye(new HoverButton(MaterialIcon::visibility, 20, this)) {
    setFixedHeight(48);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 6, 0);
    layout->setSpacing(4);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_eye);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->installEventFilter(this);
    m_eye->setSide(36);
    m_eye->setToolTip(QString());
    connect(m_eye, &QAbstractButton::clicked, this, &PasswordField::eyeClicked);
    connect(m_edit, &QLineEdit::returnPressed, this, &PasswordField::submitted);
    connect(m_edit, &QLineEdit::textChanged, this, &PasswordField::applyFont);
    setFocusProxy(m_edit);
    // Gives the font, glyph and accessible name their first values by the same path as later
    // flips.
    setObscured(true);
}

void PasswordField::setObscured(bool obscured) {
    m_edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // Must follow setEchoMode, since applyFont asks isObscured, which reads the echo mode.
    applyFont();
    // One convention everywhere: an open eye offers to show the hidden text, a struck-out one to
    // hide it again.
    m_eye->setGlyph(obscured ? MaterialIcon::visibility : MaterialIcon::visibility_off);
    m_eye->setAccessibleName(obscured ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
}

void PasswordField::applyFont() {
    // The dots get the mask font; the hint of an empty field and revealed text the usual one.
    const bool dots = isObscured() && !m_edit->text().isEmpty();
    const QFont wanted = dots ? AppTheme::maskFont(kFontSize) : AppTheme::font(kFontSize);
    // This runs on each text change, so the font is set only when it differs, for instance when
    // the first character is typed into an obscured field.
    if (m_edit->font() != wanted)
        m_edit->setFont(wanted);
}

void PasswordField::setColors(const QColor& text, const QColor& hint, const QColor& eye) {
    m_text = text;
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, hint);
    // The edit must not fill its own background, or it would cover the box painted beneath it.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    m_eye->setColors(eye, eye, Qt::transparent, colorAt(text, 8));
    update();
}

bool PasswordField::eventFilter(QObject* watched, QEvent* event) {
    // The outline is painted here but depends on the edit's focus, so a focus change there has to
    // repaint this widget.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void PasswordField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    painter.setBrush(colorAt(m_text, 5));
    painter.setPen(QPen(focused ? QColor::fromRgba(AppTheme::kBlue) : colorAt(m_text, 20), focused ? 2 : 1));
    // The inset of 1 keeps the 2-pixel focus outline, which is centred on the path, inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}
