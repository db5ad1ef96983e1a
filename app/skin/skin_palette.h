#pragma once

#include <QPalette>

// A palette for the toolkit's own windows that the program does not draw itself (Qt's file
// dialog), in the current skin: the page's background, lists and fields on an opaque card, every
// text readable on what it lies on, the accent fill for the chosen entry.
QPalette skinWindowPalette();
