/*
 * Brings text and fill to a readable contrast by blending one of them towards black or white in 40
 * equal steps. Translucent colours are flattened with composite first, because luminance ignores
 * alpha. The search then takes the first step that suffices, which keeps the result close to the
 * given colour.
 */
#include "skin/readable_color.h"

#include <cmath>

namespace {
constexpr double kMinimumRatio = 4.5;

double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor blend(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

constexpr int kSteps = 40;

// How many steps (of kSteps) of the way towards target text must go to reach the ratio;
// kSteps + 1 when even target does not.
int stepsTowards(const QColor& text, const QColor& target, const QColor& background) {
    // Starts at 1 because the callers have already found the unchanged colour too weak.
    for (int step = 1; step <= kSteps; ++step) {
        if (contrastRatio(blend(text, target, double(step) / kSteps), background) >= kMinimumRatio)
            return step;
    }
    return kSteps + 1;
}

QColor darkenUntilReadable(const QColor& color, const QColor& against) {
    // The cap turns the "not reachable" answer of 41 into a full blend, black itself, instead of a
    // factor above 1.
    return blend(color, Qt::black, double(qMin(stepsTowards(color, Qt::black, against), kSteps)) / kSteps);
}
} // namespace

QColor composite(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The order of the arguments does not matter; black and white give 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor readableOn(const QColor& text, const QColor& background) {
    const QColor opaque = composite(text, background);
    if (contrastRatio(opaque, background) >= kMinimumRatio)
        return opaque;
    const int toBlack = stepsTowards(opaque, Qt::black, background);
    const int toWhite = stepsTowards(opaque, Qt::white, background);
    if (toBlack > kSteps && toWhite > kSteps)
        return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background)
                   ? QColor(Qt::black)
                   : QColor(Qt::white);
    // A direction that fails counts as 41 steps, so the one that works wins; a tie goes to black.
    if (toBlack <= toWhite)
        return blend(opaque, Qt::black, double(toBlack) / kSteps);
    return blend(opaque, Qt::white, double(toWhite) / kSteps);
}

void makeReadable(QColor& fill, QColor& text, const QColor& under) {
    // The fill must be flattened first, since the label is then composited over the result.
    fill = composite(fill, under);
    text = composite(text, fill);
    if (contrastRatio(fill, text) >= kMinimumRatio)
        return;
    // Darkening the darker colour widens the gap, while darkening the lighter one would at first
    // narrow it.
    if (luminance(fill) < luminance(text))
        fill = darkenUntilReadable(fill, text);
    else
        text = darkenUntilReadable(text, fill);
}
