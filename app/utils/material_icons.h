#pragma once

#include <QFont>
#include <QString>

// The Material Icons font, loaded once per run; glyphs are picked by code point.
namespace MaterialIcons {
constexpr char32_t kPublic = 0xE80B; // the globe

// The font's family name, or "" when the font file could not be loaded.
QString family();
QFont font(int pixelSize);
QString glyph(char32_t codePoint);
} // namespace MaterialIcons
