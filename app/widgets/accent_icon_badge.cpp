/*
 * Takes the badge's colour from the current skin, in the callback it registers with followSkin.
 */
#include "widgets/accent_icon_badge.h"

#include "skin/skin_provider.h"

AccentIconBadge::AccentIconBadge(char16_t glyph, int diameter, int iconSize, int fillPercent, QWidget* parent)
    : IconBadge(glyph, diameter, iconSize, fillPercent, parent) {
    followSkin(this, [this] { setColor(currentSkin().accentColor); });
}
