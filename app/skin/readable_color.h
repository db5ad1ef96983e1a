#pragma once

#include <QColor>

// Contrast helpers, so text keeps a 4.5:1 ratio on whatever fill a skin gives it.

// top painted over an opaque bottom.
QColor composite(const QColor& top, const QColor& bottom);

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

// text as it is when it reads at 4.5:1 on the opaque background; else the nearest blend of it
// towards black or white that does.
QColor readableOn(const QColor& text, const QColor& background);

// A label on a fill (both opaque after this): when they read below 4.5:1 the darker of the two
// is darkened just enough, so a white label keeps its colour and its fill deepens, and a coloured
// label on a light fill deepens instead.
void makeReadable(QColor& fill, QColor& text, const QColor& under);
