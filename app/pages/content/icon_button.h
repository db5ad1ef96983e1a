#pragma once

#include "widgets/hover_button.h"

// A small icon-only button of the record page, named for screen readers and tests by its tool tip
// (or the given name when it has none).
HoverButton* makeIconButton(char16_t glyph, int iconSize, int side, const QString& name, QWidget* parent,
                            bool withToolTip = true);
