#include "skin/contrast.h"

#include <QHash>
#include <QPair>
#include <QtMath>

namespace {
constexpr int kSteps = 64;

double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : qPow((value + 0.055) / 1.055, 2.4);
}

QColor opaque(const QColor& color) {
    QColor result = color.toRgb();
    result.setAlpha(255);
    return result;
}

QColor mix(const QColor& from, const QColor& to, double t) {
    auto lerp = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(lerp(from.red(), to.red()), lerp(from.green(), to.green()), lerp(from.blue(), to.blue()),
                  from.alpha());
}

// How many steps (of kSteps) from must move towards to before it reaches minimum against other
// (from painted over other); kSteps + 1 when even to does not.
int stepsTowards(const QColor& from, const QColor& to, const QColor& other, double minimum) {
    for (int step = 0; step <= kSteps; ++step) {
        if (Contrast::ratio(mix(from, to, double(step) / kSteps), other) >= minimum)
            return step;
    }
    return kSteps + 1;
}

QColor darkenUntilReadable(const QColor& color, const QColor& against) {
    const int steps = qMin(stepsTowards(color, Qt::black, against, Contrast::kText), kSteps);
    return mix(color, Qt::black, double(steps) / kSteps);
}
} // namespace

double Contrast::luminance(const QColor& color) {
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor Contrast::over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    const double b = below.alphaF() * (1 - a);
    const double alpha = a + b;
    if (alpha <= 0)
        return QColor(0, 0, 0, 0);
    auto blend = [&](double t, double u) { return qBound(0, qRound((t * a + u * b) / alpha * 255), 255); };
    return QColor(blend(top.redF(), below.redF()), blend(top.greenF(), below.greenF()),
                  blend(top.blueF(), below.blueF()), qRound(alpha * 255));
}

double Contrast::ratio(const QColor& foreground, const QColor& background) {
    const double front = luminance(over(foreground, background));
    const double back = luminance(background);
    return (qMax(front, back) + 0.05) / (qMin(front, back) + 0.05);
}

QColor Contrast::readable(const QColor& preferred, const QColor& background, double minimum) {
    QColor colour = preferred.toRgb();
    // A faint text is made stronger before its hue moves.
    while (ratio(colour, background) < minimum && colour.alpha() < 255)
        colour.setAlpha(qMin(255, colour.alpha() + 5));
    if (ratio(colour, background) >= minimum)
        return colour;
    QColor black(Qt::black), white(Qt::white);
    const int toBlack = stepsTowards(colour, black, background, minimum);
    if (toBlack <= kSteps)
        return mix(colour, black, double(toBlack) / kSteps);
    const int toWhite = stepsTowards(colour, white, background, minimum);
    if (toWhite <= kSteps)
        return mix(colour, white, double(toWhite) / kSteps);
    return ratio(black, background) >= ratio(white, background) ? black : white;
}

namespace {
QColor fixedOrReadableUncached(const QColor& fixed, const QColor& background) {
    // Texts drawn in a fixed colour need the full text contrast: the marks drawn with them only
    // gain from it.
    if (Contrast::ratio(fixed, background) >= Contrast::kText)
        return fixed;
    // A faint shade of a skin's colour reads as that colour, more opaque, where that is enough.
    QColor stronger = fixed.toRgb();
    while (Contrast::ratio(stronger, background) < Contrast::kText && stronger.alpha() < 255)
        stronger.setAlpha(qMin(255, stronger.alpha() + 5));
    if (Contrast::ratio(stronger, background) >= Contrast::kText)
        return stronger;
    return Contrast::readable(fixed, background, Contrast::kText);
}
} // namespace

QColor Contrast::fixedOrReadable(const QColor& fixed, const QColor& background) {
    // Painting asks for the same few pairs over and over (list rows, menus): remember the answers.
    thread_local QHash<QPair<QRgb, QRgb>, QRgb> answers;
    const QPair<QRgb, QRgb> key(fixed.rgba(), background.rgba());
    const auto known = answers.constFind(key);
    if (known != answers.cend())
        return QColor::fromRgba(*known);
    if (answers.size() > 512)
        answers.clear();
    const QColor answer = fixedOrReadableUncached(fixed, background);
    answers.insert(key, answer.rgba());
    return answer;
}

QColor Contrast::readableFill(const QColor& fill, const QColor& backdrop, const QColor& text) {
    const QColor shown = opaque(over(fill, opaque(backdrop)));
    const QColor ink = opaque(text);
    if (ratio(shown, ink) >= kText)
        return shown;
    const int toBlack = stepsTowards(shown, Qt::black, ink, kText);
    const int toWhite = stepsTowards(shown, Qt::white, ink, kText);
    if (toBlack > kSteps && toWhite > kSteps)
        return ratio(ink, Qt::black) >= ratio(ink, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    if (toBlack <= toWhite)
        return mix(shown, Qt::black, double(toBlack) / kSteps);
    return mix(shown, Qt::white, double(toWhite) / kSteps);
}

void Contrast::makeReadable(QColor& fill, QColor& label, const QColor& under) {
    fill = opaque(over(fill, opaque(under)));
    label = opaque(over(label, fill));
    if (ratio(label, fill) >= kText)
        return;
    if (luminance(fill) < luminance(label))
        fill = darkenUntilReadable(fill, label);
    else
        label = darkenUntilReadable(label, fill);
}

QColor Contrast::fillUnderWhite(const QColor& fill) {
    // Contrast is symmetric: white on the fill over white is the fill over white against white.
    return darkenUntilReadable(fill.toRgb(), Qt::white);
}
