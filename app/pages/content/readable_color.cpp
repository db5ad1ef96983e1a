/*
 * Computes the contrast ratio of two colours from their relative luminance, as WCAG defines it,
 * and shifts a colour until the ratio reaches kMinimumContrast. text() and fill() keep a colour
 * that already passes and hand the rest to moveUntilReadable(), which tries both black and white
 * as targets. The functions share no state.
 */
#include "pages/content/readable_color.h"

#include "skin/skin_provider.h"

#include <cmath>

namespace {
constexpr int kDimPercent = 54; // the dimming a dialog lays over the window

// Undoes the sRGB encoding of one 0 to 255 channel, giving linear light from 0 to 1.
double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// Keeps the alpha of from. A channel going from 100 to 0 at t = 0.3 becomes 70.
QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor(qRound(from.red() + (to.red() - from.red()) * t),
                  qRound(from.green() + (to.green() - from.green()) * t),
                  qRound(from.blue() + (to.blue() - from.blue()) * t), from.alpha());
}

// The smallest step from colour towards target (in hundredths) that reads against other, or -1.
int stepsTowards(const QColor& colour, const QColor& target, const QColor& other, bool colourIsText) {
    // Scanning upwards makes the first hit the smallest step. Translucent text is judged as it
    // looks once painted on other.
    for (int step = 0; step <= 100; ++step) {
        const QColor moved = mix(colour, target, step / 100.0);
        const QColor shown = colourIsText ? ReadableColor::composite(moved, other) : moved;
        if (ReadableColor::contrast(shown, other) >= ReadableColor::kMinimumContrast)
            return step;
    }
    return -1;
}

QColor moveUntilReadable(const QColor& colour, const QColor& other, bool colourIsText) {
    const int toBlack = stepsTowards(colour, Qt::black, other, colourIsText);
    const int toWhite = stepsTowards(colour, Qt::white, other, colourIsText);
    if (toBlack < 0 && toWhite < 0) {
        const QColor black(0, 0, 0, colour.alpha()), white(255, 255, 255, colour.alpha());
        return ReadableColor::contrast(other, Qt::black) >= ReadableColor::contrast(other, Qt::white) ? black
                                                                                                      : white;
    }
    // With equal steps black wins.
    if (toWhite < 0 || (toBlack >= 0 && toBlack <= toWhite))
        return mix(colour, Qt::black, toBlack / 100.0);
    return mix(colour, Qt::white, toWhite / 100.0);
}
} // namespace

// The result is opaque: black at alpha 128 over white gives 127 in each channel.
QColor ReadableColor::composite(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    return QColor(qRound(over.red() * a + under.red() * (1 - a)),
                  qRound(over.green() * a + under.green() * (1 - a)),
                  qRound(over.blue() * a + under.blue() * (1 - a)));
}

double ReadableColor::contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor ReadableColor::text(const QColor& text, const QColor& background) {
    QColor result = text;
    // Alpha rises by 5 a round and is capped at 255, so the loop ends.
    while (contrast(composite(result, background), background) < kMinimumContrast && result.alpha() < 255)
        result.setAlpha(qMin(255, result.alpha() + 5));
    if (contrast(composite(result, background), background) >= kMinimumContrast)
        return result;
    // Alpha is 255 here. Against an opaque background, black or white reaches at least about 4.58,
    // so one direction succeeds.
    return moveUntilReadable(result, background, true);
}

QColor ReadableColor::fill(const QColor& fill, const QColor& backdrop, const QColor& text) {
    const QColor opaque = composite(fill, backdrop);
    if (contrast(opaque, text) >= kMinimumContrast)
        return opaque;
    return moveUntilReadable(opaque, text, false);
}

QColor ReadableColor::dialogCard(const SkinItem& skin) {
    // The dimming lies between window and card, so it is applied first and shows through a
    // translucent card.
    const QColor dimmed = composite(colorAt(Qt::black, kDimPercent), skin.background.color());
    return composite(skin.cardColor, dimmed);
}
