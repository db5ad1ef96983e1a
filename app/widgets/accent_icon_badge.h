#pragma once

#include "widgets/icon_badge.h"

// An icon in the skin's accentColor on a round badge of accentColor at a given percentage, as
// dialogs show at their top.
class AccentIconBadge : public IconBadge {
    Q_OBJECT
public:
    AccentIconBadge(char16_t glyph, int diameter, int iconSize, int fillPercent, QWidget* parent = nullptr);
};
