#include "pages/content/menu_style.h"

#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/skin_surface.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionMenuItem>

namespace {
const char* const kLabelColor = "labelColor";
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);

void setTextRoles(QPalette& palette, const QColor& color) {
    for (QPalette::ColorRole role :
         {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText})
        palette.setColor(role, color);
}

// The menu's fill and its highlighted entry's fill, opaque, without the label colour.
PageMenu::Colors fillsOf(const SkinItem& skin) {
    // A pop-up is a window of its own: a translucent card colour shows over the window's background.
    const QColor background = skinCardOnPage(skin);
    QColor highlight = Contrast::over(skin.hoverColor, background);
    // Where the hover colour is the card's own, the entry chosen by keyboard would not show.
    if (Contrast::ratio(highlight, background) < PageMenu::kHighlightContrast)
        highlight = Contrast::over(colorAt(skin.textColor, 12), background);
    return {background, highlight, {}};
}
} // namespace

PageMenu::Colors PageMenu::colors(const SkinItem& skin) {
    Colors colors = fillsOf(skin);
    colors.text = readable(skin.textColor, skin, Contrast::kText);
    return colors;
}

QColor PageMenu::readable(const QColor& preferred, const SkinItem& skin, double minimum) {
    const Colors fills = fillsOf(skin);
    const QColor& background = fills.background;
    const QColor& highlight = fills.highlight;
    const QColor opaque = Contrast::over(preferred, background);
    // Both fills lie on the same side of the middle in every skin, so a shade that reads on one
    // and then on the other still reads on the first.
    return Contrast::readable(Contrast::readable(opaque, background, minimum), highlight, minimum);
}

PageMenu::PageMenu(QWidget* parent) : QMenu(parent) {
    restyle();
}

void PageMenu::restyle() {
    clear();
    const SkinItem& skin = currentSkin();
    const Colors c = colors(skin);
    // No "color" here: the labels take theirs from the palette, so an entry can have its own.
    setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px;"
                                 " padding: 6px 0; }"
                                 "QMenu::item { padding: 8px 24px 8px 12px; }"
                                 "QMenu::item:selected { background: %3; }"
                                 "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
                      .arg(c.background.name(QColor::HexArgb),
                           colorAt(skin.borderColor, 50).name(QColor::HexArgb),
                           c.highlight.name(QColor::HexArgb)));
    // After the style sheet: polishing for a new sheet puts back the palette the menu had when
    // first styled, which holds the first skin's text colour.
    QPalette palette = this->palette();
    setTextRoles(palette, c.text);
    palette.setColor(QPalette::Window, c.background);
    setPalette(palette);
}

void PageMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    const QColor label = action ? action->property(kLabelColor).value<QColor>() : QColor();
    if (label.isValid())
        setTextRoles(option->palette, label);
}

QIcon glyphIcon(char16_t glyph, const QColor& color, IconStyle style, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    IconFont::draw(painter, QRectF(0, 0, size, size), glyph, color, style);
    return QIcon(pixmap);
}

QAction* addMenuEntry(PageMenu* menu, const MenuEntry& entry, const QString& text,
                      std::function<void()> action) {
    const SkinItem& skin = currentSkin();
    const QColor icon = PageMenu::readable(entry.iconColor, skin, Contrast::kGraphic);
    QAction* added = menu->addAction(glyphIcon(entry.glyph, icon, entry.style), text);
    if (entry.labelColor.isValid())
        added->setProperty(kLabelColor, PageMenu::readable(entry.labelColor, skin, Contrast::kText));
    QObject::connect(added, &QAction::triggered, menu, [action] { action(); });
    return added;
}

MenuEntry pinMenuEntry(bool pinned) {
    if (pinned)
        return {MaterialIcon::push_pin, kRedAccent, kRedAccent, IconStyle::Filled};
    return {MaterialIcon::push_pin, currentSkin().textColor, {}, IconStyle::Outlined};
}
