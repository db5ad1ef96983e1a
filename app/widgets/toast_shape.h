#pragma once

#include <QFont>

// What every toast of the program shares, whatever its kind: the font, the icon's size, the
// padding, the gap between icon and message, and the distance from the window's bottom edge. The
// kinds differ only in outline (a rounded box, or a capsule) and colours.
namespace ToastShape {
inline constexpr int kIconPx = 20;
inline constexpr int kPadH = 16;
inline constexpr int kPadV = 12;
inline constexpr int kIconGap = 8;
inline constexpr int kBoxRadius = 10;
inline constexpr int kBottomMargin = 48;
QFont font();
// A toast's height for its message's height, the same with or without an icon.
inline int heightFor(int textHeight) {
    return (textHeight > kIconPx ? textHeight : kIconPx) + 2 * kPadV;
}
} // namespace ToastShape
