#pragma once

#include <QColor>

struct SkinItem;

// Keeping the dialogs' texts readable (at least 4.5:1) in every skin. The skin's roles are the
// starting point; a colour moves only as far as it must.
namespace ReadableColor {
inline constexpr double kMinimumContrast = 4.5;

// over painted on under (under taken as opaque).
QColor composite(const QColor& over, const QColor& under);
// The contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor& a, const QColor& b);

// text as painted on background, made readable: a translucent text first gains opacity, then the
// colour moves towards black or white, whichever needs the smaller step.
QColor text(const QColor& text, const QColor& background);
// A fill laid on backdrop behind opaque text, as the opaque colour it shows, made readable by moving
// it away from the text (towards black or white).
QColor fill(const QColor& fill, const QColor& backdrop, const QColor& text);

// What a dialog card shows in a skin: cardColor over the window's background under the dimming.
QColor dialogCard(const SkinItem& skin);
} // namespace ReadableColor
