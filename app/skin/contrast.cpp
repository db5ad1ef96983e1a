#include "skin/contrast.h"

#include <QtMath>

namespace {
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : qPow((value + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double t) {
    auto lerp = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(lerp(from.red(), to.red()), lerp(from.green(), to.green()), lerp(from.blue(), to.blue()),
                  from.alpha());
}

// The first shade of from, mixed towards to in small steps, that reaches minimum over background.
QColor shadeTowards(const QColor& from, const QColor& to, const QColor& background, double minimum) {
    constexpr int kSteps = 64;
    for (int step = 1; step <= kSteps; ++step) {
        const QColor shade = mix(from, to, double(step) / kSteps);
        if (Contrast::ratio(shade, background) >= minimum)
            return shade;
    }
    return to;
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
    if (ratio(preferred, background) >= minimum)
        return preferred;
    QColor black(Qt::black), white(Qt::white);
    black.setAlpha(preferred.alpha());
    white.setAlpha(preferred.alpha());
    const double withBlack = ratio(black, background), withWhite = ratio(white, background);
    if (withBlack >= minimum)
        return shadeTowards(preferred, black, background, minimum);
    if (withWhite >= minimum)
        return shadeTowards(preferred, white, background, minimum);
    return withBlack >= withWhite ? black : white;
}

QColor Contrast::fixedOrReadable(const QColor& fixed, const QColor& background) {
    if (ratio(fixed, background) >= kGraphic)
        return fixed;
    return readable(fixed, background, kText);
}
