#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QString>

// The T-shirt of the skin button: Font Awesome's solid "shirt" glyph (U+F553) from the font file
// shipped with the program, as a path fitted into bounds at its own proportions. Empty when the
// font file cannot be read.
inline constexpr char16_t kTshirtCodePoint = 0xf553;
QPainterPath tshirtGlyph(const QRectF& bounds);
// The family of the Font Awesome solid font, or "" when its file cannot be read.
QString fontAwesomeFamily();
