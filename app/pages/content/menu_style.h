#pragma once

#include "widgets/icon_font.h"
#include <QColor>

#include <QIcon>

#include <functional>

class QMenu;

// Menus of the record page: on cardColor with textColor labels, icons from the icon font.
QIcon glyphIcon(char16_t glyph, const QColor& color, IconStyle style = IconStyle::Filled, int size = 18);
void styleMenu(QMenu* menu);
// Adds an entry that runs action when chosen.
void addMenuEntry(QMenu* menu, const QIcon& icon, const QString& text, std::function<void()> action);
