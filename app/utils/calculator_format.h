#pragma once

#include <QString>

// How the calculator writes a value.
namespace CalculatorFormat {
// The shortest text that reads back to the same double, with whole values written "5.0", the
// exponent form at magnitudes >= 1e21 and < 1e-6 ("1e+21", "1.5e-7"), and "Infinity",
// "-Infinity", "NaN".
QString shortest(double value);

// value with `digits` significant digits, in the exponent form when the decimal exponent is below
// -6 or at least `digits` ("1.234567890e+10"), else in fixed form ("0.3333333333").
QString withPrecision(double value, int digits);

// The text the calculator shows: the shortest text without a ".0" ending; a text still holding
// "." and longer than 12 characters is shortened to 10 significant digits with trailing zeros of
// the fraction dropped. Negative zero shows as "-0".
QString result(double value);
} // namespace CalculatorFormat
