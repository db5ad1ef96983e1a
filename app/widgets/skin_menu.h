#pragma once

#include "widgets/icon_font.h"
#include <QColor>

#include <QIcon>
#include <QMenu>

#include <functional>

struct SkinItem;
class QComboBox;

// The program's pop-up menus: on cardColor (as it shows over the window's background), labels in
// textColor unless an entry names its own colour, icons from the icon font. Every label and icon
// is kept readable on the menu and on its highlighted entry, in every skin.
class SkinMenu : public QMenu {
    Q_OBJECT
public:
    explicit SkinMenu(QWidget* parent = nullptr);

    // How far the highlighted entry's fill stands out from the menu's at least.
    static constexpr double kHighlightContrast = 1.2;

    // What a menu shows in a skin, opaque: its fill, the highlighted entry's fill and the label colour.
    struct Colors {
        QColor background;
        QColor highlight;
        QColor text;
    };
    static Colors colors(const SkinItem& skin);
    // preferred, or the nearest shade of it that reads on both fills of a menu in this skin
    // (minimum: 4.5 for labels, 3 for icons).
    static QColor readable(const QColor& preferred, const SkinItem& skin, double minimum);

    // Clears the menu and applies the current skin.
    void restyle();
    // Applies the current skin and keeps the entries (a menu whose entries hold state).
    void applySkin();
    // Opens gap pixels below anchor, from its left edge, or ending at its right edge where the menu
    // would reach past the window.
    void popupBelow(QWidget* anchor, int gap = 0);

protected:
    // A checkable entry shows a check mark in the accent colour when checked (an empty place
    // otherwise) as its icon, in place of the style's box, drawn in the style's own colours.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void actionEvent(QActionEvent* event) override;

private:
    void markCheck(QAction* action) const;

    QIcon m_checked;
    QIcon m_unchecked;
};

QIcon glyphIcon(char16_t glyph, const QColor& color, IconStyle style = IconStyle::Filled, int size = 18);

// One entry: its icon in iconColor and its label in labelColor (invalid: the menu's text colour),
// both made readable in the current skin. action runs when the entry is chosen.
struct MenuEntry {
    char16_t glyph;
    QColor iconColor;
    QColor labelColor = {};
    IconStyle style = IconStyle::Filled;
};
QAction* addMenuEntry(SkinMenu* menu, const MenuEntry& entry, const QString& text,
                      std::function<void()> action);

// The pin entry of a record's menus: a filled push-pin with icon and label in red accent when the
// record is pinned, an outlined one in the text colour when it is not.
MenuEntry pinMenuEntry(bool pinned);

// Gives a drop-down field's opened list the menus' look in the current skin: the same fill, outline,
// highlighted entry and label colour. The list opens on the current entry, highlighted.
void styleComboPopup(QComboBox* combo);
