#pragma once

#include <QColor>

namespace StrengthColors {
// The colour of a strength score 0–4 (很弱 … 很强): red, orange, amber, green, dark green. The same
// in every skin, as warning colours are.
QColor forScore(int score);
} // namespace StrengthColors
