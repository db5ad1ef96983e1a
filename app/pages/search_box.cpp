/*
 * Puts a line edit and a clear button into a painted capsule and passes the user's actions on as
 * signals. Typing emits textChanged and a click on the button emits clearClicked; the click does
 * not empty the field, so the receiver has to call clear(). The clear icon is updated in
 * refresh(), which clear() calls itself but which the receiver must call after typed text.
 */
#include "pages/search_box.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/hover_button.h"
#include "widgets/icon_font.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

SearchBox::SearchBox(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_clear(new HoverButton(MaterialIcon::cancel, 16, this)) {
    setObjectName(QStringLiteral("SearchBox"));
    setFixedHeight(36);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    // The left margin keeps the field off the painted search icon, which covers 12 to 32, and adds
    // a gap of 6.
    layout->setContentsMargins(38, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);
    m_edit->setFrame(false);
    m_edit->setFont(AppTheme::font(14));
    m_edit->setPlaceholderText(QStringLiteral("搜索名称/账号/网址"));
    m_clear->setSide(24);
    m_clear->setRadius(12);
    m_clear->hide();
    setFocusProxy(m_edit);
    // textEdited, unlike QLineEdit::textChanged, is not emitted when code changes the text, so
    // clear() sends no signal.
    connect(m_edit, &QLineEdit::textEdited, this, &SearchBox::textChanged);
    connect(m_clear, &QAbstractButton::clicked, this, &SearchBox::clearClicked);
    followSkin(this, [this] { applySkin(); });
}

void SearchBox::applySkin() {
    const SkinItem& skin = currentSkin();
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, skin.inputTextColor);
    palette.setColor(QPalette::PlaceholderText, currentLook().searchHint);
    // Transparent, so the capsule painted by the parent shows behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    const QColor clearColor =
        Contrast::readable(colorAt(skin.inputIconColor, 60), currentLook().searchFill, Contrast::kGraphic);
    m_clear->setColors(clearColor, clearColor, Qt::transparent, Qt::transparent);
}

void SearchBox::clear() {
    m_edit->clear();
    refresh();
}

void SearchBox::refresh() {
    m_clear->setVisible(!m_edit->text().isEmpty());
}

void SearchBox::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(skin.inputFillColor);
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    IconFont::draw(painter, QRectF(12, (height() - 20) / 2.0, 20, 20), MaterialIcon::search,
                   currentLook().searchIcon);
}

void SearchBox::mousePressEvent(QMouseEvent* event) {
    // Other buttons are accepted below too but leave the focus where it is.
    if (event->button() == Qt::LeftButton)
        m_edit->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void SearchBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
