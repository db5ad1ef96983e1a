/*
 * Formats doubles by splitting the scientific output of std::to_chars into sign, digits and
 * exponent, then laying these out in fixed or exponent form. shortest and withPrecision share that
 * path but differ in digit count and in when they switch to the exponent form; result builds on
 * both. Infinities and NaN are answered before the split, which expects digits and an exponent.
 */
#include "utils/calculator_format.h"

#include <charconv>
#include <cmath>

namespace {
// For example, 1250 is held as digits "125" with exponent 3.
struct Decimal {
    bool negative = false;
    QString digits;   // significant digits, no leading zero
    int exponent = 0; // of the first digit: value = 0.d1d2... * 10^(exponent + 1)
};

// Splits the scientific text of to_chars ("-1.25e+03") into sign, digits and exponent.
Decimal decompose(const char* begin, const char* end) {
    Decimal out;
    const QString text = QString::fromLatin1(begin, end - begin);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString mantissa = text.left(e);
    out.exponent = text.mid(e + 1).toInt();
    if (mantissa.startsWith(QLatin1Char('-'))) {
        out.negative = true;
        mantissa.remove(0, 1);
    }
    out.digits = mantissa.remove(QLatin1Char('.'));
    return out;
}

Decimal shortestDigits(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    Decimal out = decompose(buffer, result.ptr);
    while (out.digits.size() > 1 && out.digits.endsWith(QLatin1Char('0')))
        out.digits.chop(1);
    return out;
}

QString exponentForm(const Decimal& d) {
    QString text = d.digits.left(1);
    if (d.digits.size() > 1)
        text += QLatin1Char('.') + d.digits.mid(1);
    text += QLatin1Char('e') + QString(d.exponent < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
            QString::number(std::abs(d.exponent));
    return text;
}

// With digits "125", exponent -3 gives "0.00125", exponent 1 gives "12.5" and exponent 4 gives
// "12500".
QString fixedForm(const Decimal& d) {
    const int pointAt = d.exponent + 1; // digits before the decimal point
    if (pointAt <= 0)
        return QStringLiteral("0.") + QString(-pointAt, QLatin1Char('0')) + d.digits;
    if (pointAt >= d.digits.size())
        return d.digits + QString(pointAt - d.digits.size(), QLatin1Char('0'));
    return d.digits.left(pointAt) + QLatin1Char('.') + d.digits.mid(pointAt);
}

QString special(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}
} // namespace

QString CalculatorFormat::shortest(double value) {
    if (!std::isfinite(value))
        return special(value);
    // -0.0 also equals 0, so only the sign bit tells the two apart.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    const Decimal d = shortestDigits(value);
    const QString sign = d.negative ? QStringLiteral("-") : QString();
    if (d.exponent >= 21 || d.exponent < -6)
        return sign + exponentForm(d);
    QString text = fixedForm(d);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return sign + text;
}

QString CalculatorFormat::withPrecision(double value, int digits) {
    if (!std::isfinite(value))
        return special(value);
    char buffer[64];
    // The precision of to_chars counts digits after the point, hence one less; digits must be at
    // least 1.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    Decimal d = decompose(buffer, result.ptr);
    const QString sign = d.negative ? QStringLiteral("-") : QString();
    if (value == 0)
        d.exponent = 0;
    // The exponent is the one after rounding: 9999.6 with 4 digits becomes 1.000e+04, so it is
    // written "1.000e+4", while 999.96 becomes "1000".
    if (d.exponent < -6 || d.exponent >= digits)
        return sign + exponentForm(d);
    return sign + fixedForm(d);
}

QString CalculatorFormat::result(double value) {
    QString text = shortest(value);
    // Whole values in fixed form lose their point here, so the length test below leaves them alone
    // however long they are.
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    if (text.contains(QLatin1Char('.')) && text.size() > 12) {
        // 0.30000000000000004 becomes "0.3000000000" here and "0.3" after the trimming below.
        text = withPrecision(value, 10);
        // The exponent is set aside so that its own zeros survive: "1.234567890e+30" ends as
        // "1.23456789e+30".
        const qsizetype e = text.indexOf(QLatin1Char('e'));
        QString mantissa = e < 0 ? text : text.left(e);
        const QString exponent = e < 0 ? QString() : text.mid(e);
        // Only zeros after a decimal point are dropped; 1000000000 keeps its zeros.
        if (mantissa.contains(QLatin1Char('.'))) {
            while (mantissa.endsWith(QLatin1Char('0')))
                mantissa.chop(1);
            if (mantissa.endsWith(QLatin1Char('.')))
                mantissa.chop(1);
        }
        text = mantissa + exponent;
    }
    return text;
}
