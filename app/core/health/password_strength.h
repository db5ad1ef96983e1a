#pragma once

#include <QString>

// How hard a password is to guess: zxcvbn's estimate, with the words, digit groups and structures
// Chinese-speaking users pick often added (common_passwords.txt). No widgets here; safe on any thread.
namespace PasswordStrength {

// 0 很弱, 1 弱, 2 一般, 3 强, 4 很强.
inline constexpr int kMaxScore = 4;
// Scores up to this one are reported as weak.
inline constexpr int kWeakAtMost = 1;

struct Estimate {
    int score = 0;
    // Estimated guessing cost in bits (log2 of the guesses).
    double bits = 0;
    // Why the password is not strong ("常见密码", "过短", "仅数字", ...); empty from score 3 on.
    QString reason;

    bool isWeak() const { return score <= kWeakAtMost; }
};

// The empty password gives score 0 with reason "未设置".
Estimate estimate(const QString& password);
// The same for a password in UTF-8 (the health check keeps plain texts out of QString).
Estimate estimateUtf8(const QByteArray& password);

// "很弱", "弱", "一般", "强", "很强".
QString scoreLabel(int score);

// The score a number of bits earns, before the caps for short and common passwords.
int scoreForBits(double bits);

} // namespace PasswordStrength
