#pragma once

#include <QColor>
#include <QString>

// Random passwords from up to four character classes, and their strength score. No widgets here:
// the generator page draws what these return.
namespace PasswordGenerator {
inline constexpr char kUppercase[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr char kLowercase[] = "abcdefghijklmnopqrstuvwxyz";
inline constexpr char kDigits[] = "0123456789";
inline constexpr char kSymbols[] = "!@#$%^&*()_+-=[]{}|;:,.<>?";

inline constexpr double kMinLength = 6;
inline constexpr double kMaxLength = 48;

struct Options {
    double length = 16; // continuous; only the whole part counts
    bool uppercase = true;
    bool lowercase = true;
    bool digits = true;
    bool symbols = true;

    int classCount() const { return int(uppercase) + int(lowercase) + int(digits) + int(symbols); }
};

// The length a password is made with: the slider value rounded toward zero.
int effectiveLength(double length);

// The enabled classes' characters, always in the order upper, lower, digits, symbols.
QString pool(const Options& options);

// Every position an independent uniform draw from the pool with the secure random source;
// "" when no class is on.
QString generate(const Options& options);

// Strength in hundredths: 0 for no password, else 20 at length >= 8, 20 more at >= 12, and 15 per
// enabled class, at most 100.
int score(const QString& password, const Options& options);

// Red below 40, orange below 70, dark green from 70 on.
QColor strengthColor(int score);
} // namespace PasswordGenerator
