#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

// Code points of the Material Icons glyphs the program draws, by their Material names.
namespace MaterialIcon {
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t library_music = 0xe030;
inline constexpr char16_t podcasts = 0xf048;
inline constexpr char16_t grid_view = 0xe9b0;
inline constexpr char16_t favorite = 0xe87d;
inline constexpr char16_t access_time = 0xe192;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t lock_outline = 0xe899;
inline constexpr char16_t lock_person = 0xf8f3;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t cancel = 0xe5c9;
inline constexpr char16_t vpn_key = 0xe0da;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibility_off = 0xe8f5;
inline constexpr char16_t arrow_back = 0xe5c4;
inline constexpr char16_t system_update = 0xe62a;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t chevron_right = 0xe5cc;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t public_ = 0xe80b; // "public", the globe
} // namespace MaterialIcon

// The Material Icons styles; a glyph is named by its style as well (settings_outlined, grid_view_rounded).
enum class IconStyle { Filled, Outlined, Round };

// The Material Icons fonts, each loaded once per run; every icon is drawn from them by code point.
// A style whose font file is missing falls back to the filled font.
namespace IconFont {
// Loads the filled font file (once); false when it is missing or unreadable.
bool load();
bool isLoaded();
// The style's font family name, or "" when no font file could be loaded.
QString family(IconStyle style = IconStyle::Filled);
QFont font(qreal pixelSize, IconStyle style = IconStyle::Filled);
// Draws one glyph centred in rect, sized to fit the rect's smaller side.
void draw(QPainter& painter, const QRectF& rect, char16_t codePoint, const QColor& color,
          IconStyle style = IconStyle::Filled);
} // namespace IconFont
