/*
 * Builds a pool from the enabled character classes, draws a password from it, and rates the result
 * with a score and a colour. Generating and scoring both pass the length through effectiveLength,
 * so a fractional setting counts the same in each.
 */
#include "utils/password_generator.h"

#include "utils/secure_random.h"

#include <cmath>

namespace {
constexpr quint32 kRedAccent = 0xFFFF5252;
constexpr quint32 kOrangeAccent = 0xFFFFAB40;
constexpr quint32 kDarkGreenAccent = 0xFF00C853;
} // namespace

// 16.9 gives 16; NaN, infinity, zero and negative values give 0, and the finite check also keeps
// the conversion to int defined.
int PasswordGenerator::effectiveLength(double length) {
    if (!std::isfinite(length) || length <= 0)
        return 0;
    return int(std::trunc(length));
}

QString PasswordGenerator::pool(const Options& options) {
    QString characters;
    if (options.uppercase)
        characters += QLatin1String(kUppercase);
    if (options.lowercase)
        characters += QLatin1String(kLowercase);
    if (options.digits)
        characters += QLatin1String(kDigits);
    if (options.symbols)
        characters += QLatin1String(kSymbols);
    return characters;
}

QString PasswordGenerator::generate(const Options& options) {
    const QString characters = pool(options);
    if (characters.isEmpty())
        return {};
    const int length = effectiveLength(options.length);
    QString password;
    password.reserve(length);
    // Draws ignore classes, so an enabled class may be missing from a short password.
    for (int i = 0; i < length; ++i)
        password += characters.at(int(SecureRandom::below(quint32(characters.size()))));
    return password;
}

// Rates the options, not the characters: password only matters for being empty, and the length
// comes from options. Two classes at length 10 give 30 + 20 = 50, which strengthColor shows as
// orange.
int PasswordGenerator::score(const QString& password, const Options& options) {
    if (password.isEmpty())
        return 0;
    const int length = effectiveLength(options.length);
    int total = 15 * options.classCount();
    if (length >= 8)
        total += 20;
    if (length >= 12)
        total += 20;
    return qMin(total, 100);
}

QColor PasswordGenerator::strengthColor(int score) {
    if (score < 40)
        return QColor::fromRgba(kRedAccent);
    if (score < 70)
        return QColor::fromRgba(kOrangeAccent);
    return QColor::fromRgba(kDarkGreenAccent);
}
