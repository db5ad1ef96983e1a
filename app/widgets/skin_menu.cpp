/*
 * Styles menus and combo lists from one colour calculation. fillsOf turns a skin into two opaque
 * fills, readable fits a colour to both, and colors adds the label colour. A menu takes its
 * colours when applySkin runs and an entry when addMenuEntry runs, so neither follows a skin
 * change by itself. An entry's own label colour travels as a property on its action and enters the
 * palette as the entry is drawn. Check marks are ordinary icons, which markCheck keeps in step
 * with the action.
 */
#include "widgets/skin_menu.h"

#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "widgets/icon_font.h"
#include "widgets/skin_surface.h"

#include <QAbstractItemView>
#include <QActionEvent>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionMenuItem>

namespace {
const char* const kLabelColor = "labelColor";
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);

// HighlightedText is among the roles so that a label keeps its colour while its entry is
// highlighted.
void setTextRoles(QPalette& palette, const QColor& color) {
    for (QPalette::ColorRole role :
         {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText})
        palette.setColor(role, color);
}

// The menu's fill and its highlighted entry's fill, opaque, without the label colour.
SkinMenu::Colors fillsOf(const SkinItem& skin) {
    // A pop-up is a window of its own: a translucent card colour shows over the window's background.
    const QColor background = skinCardOnPage(skin);
    QColor highlight = Contrast::over(skin.hoverColor, background);
    // Where the hover colour is the card's own, the entry chosen by keyboard would not show.
    if (Contrast::ratio(highlight, background) < SkinMenu::kHighlightContrast)
        highlight = Contrast::over(colorAt(skin.textColor, 12), background);
    // The text stays invalid here. readable needs only the fills and colors calls readable, so
    // filling it in here would make the functions call each other without end.
    return {background, highlight, {}};
}
} // namespace

SkinMenu::Colors SkinMenu::colors(const SkinItem& skin) {
    Colors colors = fillsOf(skin);
    colors.text = readable(skin.textColor, skin, Contrast::kText);
    return colors;
}

QColor SkinMenu::readable(const QColor& preferred, const SkinItem& skin, double minimum) {
    const Colors fills = fillsOf(skin);
    const QColor& background = fills.background;
    const QColor& highlight = fills.highlight;
    // Contrast is measured between opaque colours, so a translucent preferred colour is first
    // blended with the menu's fill.
    const QColor opaque = Contrast::over(preferred, background);
    // Both fills lie on the same side of the middle in every skin, so a shade that reads on one
    // and then on the other still reads on the first.
    return Contrast::readable(Contrast::readable(opaque, background, minimum), highlight, minimum);
}

SkinMenu::SkinMenu(QWidget* parent) : QMenu(parent) {
    restyle();
    // Marks are renewed at each opening because an action may be made checkable after it was
    // added, which emits no toggled signal.
    connect(this, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : actions())
            markCheck(action);
    });
}

void SkinMenu::restyle() {
    // Clearing also deletes actions that the menu owns and no other widget shows, so pointers to
    // earlier entries must not be used after this.
    clear();
    applySkin();
}

void SkinMenu::applySkin() {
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
    m_checked = glyphIcon(MaterialIcon::check, readable(skin.accentColor, skin, Contrast::kGraphic));
    // 36 pixels at ratio 2 make 18 logical pixels, the default size of glyphIcon, so labels line
    // up whether an entry is checked or not.
    QPixmap blank(36, 36);
    blank.setDevicePixelRatio(2);
    blank.fill(Qt::transparent);
    m_unchecked = QIcon(blank);
    // Existing entries hold copies of the previous icons and get the new ones only through this
    // pass.
    for (QAction* action : actions())
        markCheck(action);
}

void SkinMenu::popupBelow(QWidget* anchor, int gap) {
    // The size hint is used because a menu that has not been shown yet has no final width.
    const int width = sizeHint().width();
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + gap));
    const QWidget* window = anchor->window();
    // With an anchor from x 700 to 800, a menu 200 wide and a window ending at 850, the menu would
    // reach 900, so it starts at 600 and ends at the anchor's right edge.
    if (at.x() + width > window->mapToGlobal(QPoint(window->width(), 0)).x())
        at.setX(anchor->mapToGlobal(QPoint(anchor->width(), 0)).x() - width);
    popup(at);
}

void SkinMenu::markCheck(QAction* action) const {
    // Other entries keep the icon they were added with; a checkable entry's own icon is replaced.
    if (action->isCheckable())
        action->setIcon(action->isChecked() ? m_checked : m_unchecked);
}

void SkinMenu::actionEvent(QActionEvent* event) {
    QMenu::actionEvent(event);
    // Setting an icon sends an ActionChanged event back to this method. Marking on that event too
    // would repeat without end, so only additions go on.
    if (event->type() != QEvent::ActionAdded)
        return;
    QAction* action = event->action();
    markCheck(action);
    connect(action, &QAction::toggled, this, [this, action] { markCheck(action); });
}

void SkinMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // An action without the property yields an invalid colour, and the entry then keeps the menu's
    // palette.
    const QColor label = action ? action->property(kLabelColor).value<QColor>() : QColor();
    if (label.isValid())
        setTextRoles(option->palette, label);
    if (action && action->isCheckable()) {
        // With the check type removed, the style draws no box of its own and the icon alone shows
        // the state.
        option->checkType = QStyleOptionMenuItem::NotCheckable;
        option->checked = false;
        option->menuHasCheckableItems = false;
    }
}

QIcon glyphIcon(char16_t glyph, const QColor& color, IconStyle style, int size) {
    // Twice the pixels at ratio 2 keep the glyph sharp on dense screens, while the drawing below
    // still uses logical units from 0 to size.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    IconFont::draw(painter, QRectF(0, 0, size, size), glyph, color, style);
    return QIcon(pixmap);
}

QAction* addMenuEntry(SkinMenu* menu, const MenuEntry& entry, const QString& text,
                      std::function<void()> action) {
    const SkinItem& skin = currentSkin();
    // Icon and label colours are worked out once, for the skin that is current when the entry is
    // added.
    const QColor icon = SkinMenu::readable(entry.iconColor, skin, Contrast::kGraphic);
    QAction* added = menu->addAction(glyphIcon(entry.glyph, icon, entry.style), text);
    if (entry.labelColor.isValid())
        added->setProperty(kLabelColor, SkinMenu::readable(entry.labelColor, skin, Contrast::kText));
    // With the menu as context, the connection ends when the menu is destroyed.
    QObject::connect(added, &QAction::triggered, menu, [action] { action(); });
    return added;
}

MenuEntry pinMenuEntry(bool pinned) {
    if (pinned)
        return {MaterialIcon::push_pin, kRedAccent, kRedAccent, IconStyle::Filled};
    // The invalid label colour makes addMenuEntry set no property, so the label takes the menu's
    // text colour.
    return {MaterialIcon::push_pin, currentSkin().textColor, {}, IconStyle::Outlined};
}

// Applies the current skin once and registers nothing, so it has to be called again after a skin
// change.
void styleComboPopup(QComboBox* combo) {
    const SkinItem& skin = currentSkin();
    const SkinMenu::Colors c = SkinMenu::colors(skin);
    QAbstractItemView* view = combo->view();
    QPalette palette = view->palette();
    setTextRoles(palette, c.text);
    palette.setColor(QPalette::Base, c.background);
    palette.setColor(QPalette::Window, c.background);
    palette.setColor(QPalette::Highlight, c.highlight);
    view->setPalette(palette);
    // The list's own frame: the pop-up container around it takes the view's fill.
    if (QWidget* container = view->parentWidget())
        container->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; }")
                                     .arg(c.background.name(QColor::HexArgb),
                                          colorAt(skin.borderColor, 50).name(QColor::HexArgb)));
    // Unlike the menu's sheet, this one names the text colour, since entries here have none of
    // their own. One colour serves all states because it was made readable on both fills.
    view->setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; color: %2; border: none;"
                                       " outline: none; padding: 4px 0; }"
                                       "QAbstractItemView::item { padding: 6px 12px; min-height: 22px; }"
                                       "QAbstractItemView::item:selected { background: %3; color: %2; }"
                                       "QAbstractItemView::item:hover { background: %3; color: %2; }")
                            .arg(c.background.name(QColor::HexArgb), c.text.name(QColor::HexArgb),
                                 c.highlight.name(QColor::HexArgb)));
}
