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
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t content_copy = 0xe14d;
inline constexpr char16_t calculate = 0xea5f;
inline constexpr char16_t backup = 0xe864;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t delete_ = 0xe872; // "delete", the bin
inline constexpr char16_t category = 0xe574;
inline constexpr char16_t work = 0xe8f9;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t shopping_cart = 0xe8cc;
inline constexpr char16_t school = 0xe80c;
inline constexpr char16_t movie = 0xe02c;
inline constexpr char16_t account_balance = 0xe84f;
inline constexpr char16_t language = 0xe894;
inline constexpr char16_t security = 0xe32a;
inline constexpr char16_t timer = 0xe425;
inline constexpr char16_t info_outline = 0xe88f;
inline constexpr char16_t help_outline = 0xe8fd;
inline constexpr char16_t email = 0xe0be;
inline constexpr char16_t group = 0xe7ef;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t qr_code = 0xef6b;
inline constexpr char16_t arrow_drop_down = 0xe5c5;
inline constexpr char16_t check_circle = 0xe86c;
inline constexpr char16_t favorite_border = 0xe87e;
inline constexpr char16_t more_vert = 0xe5d4;
inline constexpr char16_t copy_all = 0xe2ec;
inline constexpr char16_t open_in_new = 0xe89e;
inline constexpr char16_t push_pin = 0xf10d;
inline constexpr char16_t delete_sweep = 0xe16c;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t file_download = 0xe2c4;
inline constexpr char16_t file_upload = 0xe2c6;
inline constexpr char16_t description = 0xe873;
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
