/*
 * Builds the dialog for a category's name, icon and colour, and the round chips it offers. Two
 * tables supply the choices, and the constructor makes one chip per entry. A click on a chip goes
 * through selectIcon or selectColor, which store its value and call mark to bring the chips in
 * line with it. Save does not close the dialog here; it only emits saveRequested, and the receiver
 * reads the values through the accessors.
 */
#include "pages/category_dialog.h"

#include "skin/app_theme.h"
#include "skin/contrast.h"
#include "skin/skin_look.h"
#include "skin/skin_provider.h"
#include "widgets/card.h"
#include "widgets/flat_button.h"
#include "widgets/icon_font.h"
#include "widgets/skin_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace {
constexpr quint32 kGrey = 0xFF9E9E9E;

// The label is UTF-8 text that ends up in the chip's accessible name and tooltip.
struct IconChoice {
    char16_t codePoint;
    const char* label;
};
const IconChoice kIcons[] = {
    {MaterialIcon::category, "分类"},        {MaterialIcon::work, "工作"},   {MaterialIcon::people, "人物"},
    {MaterialIcon::shopping_cart, "购物"},   {MaterialIcon::school, "学习"}, {MaterialIcon::movie, "影视"},
    {MaterialIcon::account_balance, "银行"}, {MaterialIcon::home, "家"},     {MaterialIcon::favorite, "收藏"},
};
struct ColorChoice {
    quint32 argb;
    const char* label;
};
// The order is the order on screen, and the first entry is the colour a new category starts with,
// so moving entries can change that default.
const ColorChoice kColors[] = {
    {0xFF2196F3, "蓝色"}, {0xFF4CAF50, "绿色"}, {0xFFFF9800, "橙色"}, {0xFF9C27B0, "紫色"},
    {0xFFF44336, "红色"}, {0xFF009688, "青色"}, {0xFF795548, "棕色"},
};
} // namespace

// The value is a code point or an ARGB colour, depending on the kind. The chip shows no text, so
// its accessible name also serves as the tooltip.
CategoryChoiceChip::CategoryChoiceChip(Kind kind, quint32 value, const QString& accessibleName,
                                       QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_value(value) {
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void CategoryChoiceChip::setMarked(bool marked) {
    m_marked = marked;
    update();
}

// An icon chip shows its mark by changing from grey to the accent colour. A colour chip must keep
// its own colour, so it gets a check mark instead.
void CategoryChoiceChip::paintEvent(QPaintEvent*) {
    const SkinItem& skin = currentSkin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The inset of one pixel keeps the smoothed edge inside the widget: 36 pixels leave a disc of
    // 34, and the further 8 on each side leave 18 for the glyph.
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_kind == Kind::Icon) {
        const QColor tone = m_marked ? skin.accentColor : QColor::fromRgba(kGrey);
        painter.setBrush(colorAt(tone, m_marked ? 20 : 10));
        painter.drawEllipse(disc);
        IconFont::draw(painter, disc.adjusted(8, 8, -8, -8), char16_t(m_value), tone);
    } else {
        painter.setBrush(QColor::fromRgba(m_value));
        painter.drawEllipse(disc);
        if (m_marked)
            IconFont::draw(painter, disc.adjusted(8, 8, -8, -8), MaterialIcon::check, Qt::white);
    }
    // The pen is 1.5 wide and centred on its path, so an inset of 0.75 puts its outer edge exactly
    // on the widget's border. Without the empty brush the ring would be filled and cover the
    // glyph.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(skin.accentColor, 1.5));
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<char16_t>& CategoryDialog::iconChoices() {
    static const QList<char16_t> choices = [] {
        QList<char16_t> list;
        for (const IconChoice& choice : kIcons)
            list << choice.codePoint;
        return list;
    }();
    return choices;
}

const QList<quint32>& CategoryDialog::colorChoices() {
    static const QList<quint32> choices = [] {
        QList<quint32> list;
        for (const ColorChoice& choice : kColors)
            list << choice.argb;
        return list;
    }();
    return choices;
}

// The colour is read as a 64-bit number because an opaque ARGB value does not fit a signed int:
// 0xFF2196F3 is 4280391411. The cast to quint32 also accepts the same bits stored as the negative
// number -14575885. A category without an "icon" entry gives 0, which matches no chip.
CategoryDialog::CategoryDialog(QWidget* anyWidgetOfWindow, const std::optional<QVariantMap>& category)
    : DialogFrame(anyWidgetOfWindow, 460), m_category(category),
      m_title(category ? QStringLiteral("编辑分类") : QStringLiteral("新建分类")),
      m_icon(category ? category->value(QStringLiteral("icon")).toUInt() : MaterialIcon::category),
      m_color(category ? quint32(category->value(QStringLiteral("color")).toLongLong()) : kColors[0].argb) {
    setObjectName(QStringLiteral("CategoryDialog"));
    QWidget* card = this->card();
    QVBoxLayout* body = this->body();
    body->setSpacing(16);

    body->addWidget(new SkinLabel(m_title, AppTheme::font(18, QFont::Bold), card, &SkinItem::titleColor));

    m_name = new QLineEdit(card);
    m_name->setObjectName(QStringLiteral("categoryName"));
    m_name->setPlaceholderText(QStringLiteral("请输入分类名称"));
    m_name->setFont(AppTheme::font(14));
    m_name->setMinimumHeight(40);
    if (category)
        m_name->setText(category->value(QStringLiteral("name")).toString());
    body->addWidget(m_name);

    auto* icons = new QHBoxLayout();
    icons->setSpacing(8);
    for (const IconChoice& choice : kIcons) {
        auto* chip = new CategoryChoiceChip(CategoryChoiceChip::Kind::Icon, choice.codePoint,
                                            QStringLiteral("图标：") + QString::fromUtf8(choice.label), card);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] { selectIcon(chip->value()); });
        m_iconChips << chip;
        icons->addWidget(chip);
    }
    icons->addStretch(1);
    body->addLayout(icons);

    auto* colors = new QHBoxLayout();
    colors->setSpacing(10);
    for (const ColorChoice& choice : kColors) {
        auto* chip = new CategoryChoiceChip(CategoryChoiceChip::Kind::Color, choice.argb,
                                            QStringLiteral("颜色：") + QString::fromUtf8(choice.label), card);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] { selectColor(chip->value()); });
        m_colorChips << chip;
        colors->addWidget(chip);
    }
    colors->addStretch(1);
    body->addLayout(colors);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new FlatButton(QStringLiteral("取消"), card);
    m_save = new FlatButton(QStringLiteral("保存"), card);
    m_save->setWeight(QFont::Medium);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    body->addSpacing(4);
    body->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &DialogFrame::dismiss);
    // The signal is sent whatever the name field holds, even an empty text, so checking the name
    // is up to the receiver. Enter in the field takes the same path.
    connect(m_save, &QAbstractButton::clicked, this, &CategoryDialog::saveRequested);
    connect(m_name, &QLineEdit::returnPressed, this, &CategoryDialog::saveRequested);
    followSkin(this, [this] {
        const SkinItem& skin = currentSkin();
        m_cancel->setColors(Qt::transparent, skin.textColor, AppTheme::hoverTint());
        m_save->setColors(currentLook().accentButtonFill, currentLook().accentButtonText,
                          AppTheme::hoverTint());
        // The palette carries the placeholder colour, which the style sheet below does not set.
        QPalette palette = m_name->palette();
        palette.setColor(QPalette::Text, skin.inputTextColor);
        palette.setColor(QPalette::PlaceholderText, skin.inputHintColor);
        palette.setColor(QPalette::Base, skin.inputFillColor);
        m_name->setPalette(palette);
        // HexArgb keeps the alpha of the skin's colours, and Qt style sheets read eight digits as
        // #AARRGGBB. The shorter default form would make them opaque.
        m_name->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 8px; padding: 0 10px; }")
                                  .arg(skin.inputFillColor.name(QColor::HexArgb),
                                       skin.inputTextColor.name(QColor::HexArgb),
                                       colorAt(skin.borderColor, 60).name(QColor::HexArgb)));
    });
    // The chips exist only now, so the initial icon and colour are marked here.
    mark();
}

// The code point is not checked against the choices. An edited category with some other icon
// likewise keeps it until a chip is clicked.
void CategoryDialog::selectIcon(quint32 codePoint) {
    m_icon = codePoint;
    mark();
}

void CategoryDialog::selectColor(quint32 argb) {
    m_color = argb;
    mark();
}

// Visits each chip, not just the clicked one, so the previous choice loses its mark.
void CategoryDialog::mark() {
    // Marked by equality, so a stored value outside the choices marks nothing.
    for (CategoryChoiceChip* chip : m_iconChips)
        chip->setMarked(chip->value() == m_icon);
    for (CategoryChoiceChip* chip : m_colorChips)
        chip->setMarked(chip->value() == m_color);
}
