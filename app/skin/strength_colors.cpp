/*
 * Looks a strength score up in five fixed colours, clamping scores outside 0 to 4.
 */
#include "skin/strength_colors.h"

#include <algorithm>

QColor StrengthColors::forScore(int score) {
    static const QColor colors[] = {QColor(0xFFE53935), QColor(0xFFFB8C00), QColor(0xFFFBC02D),
                                    QColor(0xFF43A047), QColor(0xFF2E7D32)};
    return colors[std::clamp(score, 0, 4)];
}
