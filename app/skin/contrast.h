#pragma once

#include <QColor>

// Contrast between colours as the accessibility guidelines measure it (WCAG 2): the ratio of the
// relative luminances plus 0.05, from 1:1 to 21:1. Pages use it to keep their texts readable in
// every skin; tests use it to measure them.
namespace Contrast {
// Texts need this much against what lies under them; icons and other marks need kGraphic.
inline constexpr double kText = 4.5;
inline constexpr double kGraphic = 3.0;

// Relative luminance of the colour's red, green and blue (its alpha is ignored), 0 to 1.
double luminance(const QColor& color);

// top painted over below (source over); opaque when below is opaque.
QColor over(const QColor& top, const QColor& below);

// The ratio of foreground, painted over the opaque background, to that background.
double ratio(const QColor& foreground, const QColor& background);

// preferred when it reaches minimum against background. Otherwise a translucent colour first
// gains opacity, then moves to the shade of it closest to it that does, mixed towards black or
// towards white, whichever can reach minimum (black when both can); black or white when neither can.
QColor readable(const QColor& preferred, const QColor& background, double minimum = kText);

// A colour fixed by design: kept wherever a text in it reads (kText); where it does not, the same
// colour more opaque if that reaches kText, else the readable shade of it for that background.
QColor fixedOrReadable(const QColor& fixed, const QColor& background);

// A fill laid on backdrop under opaque text, as the opaque colour it shows: kept when the text
// reads on it, else moved away from the text (towards black or white, the smaller step).
QColor readableFill(const QColor& fill, const QColor& backdrop, const QColor& text);

// A label on a filled button or key (both opaque after this). When they read below kText the
// darker of the two is darkened just enough: a white label keeps its colour and its fill deepens,
// a coloured label on a light fill deepens instead.
void makeReadable(QColor& fill, QColor& label, const QColor& under);

// A fixed fill under white text, its opacity kept, deepened just enough that the text reads on it
// over any backdrop (white being the worst one). Fills that already do are returned as they are.
QColor fillUnderWhite(const QColor& fill);
} // namespace Contrast
