#include "pages/content/icon_button.h"

HoverButton* makeIconButton(char16_t glyph, int iconSize, int side, const QString& name, QWidget* parent,
                            bool withToolTip) {
    auto* button = new HoverButton(glyph, iconSize, parent);
    button->setSide(side);
    button->setRadius(side / 2.0);
    button->setAccessibleName(name);
    // Every action of the record page is reachable from the keyboard.
    button->setKeyboardReachable(true);
    if (withToolTip)
        button->setToolTip(name);
    return button;
}
