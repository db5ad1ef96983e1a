#pragma once

#include <QString>

// Arithmetic over doubles for the calculator: decimal numbers (".5" and "5." included), the
// operators + - * / with the usual precedence, left to right within a level, unary minus and
// plus, and parentheses. Spaces are skipped. Division by zero follows IEEE (Infinity, NaN).
namespace ExpressionEvaluator {
// Throws LockwrenError for anything else: an unknown character, a missing operand, an
// unbalanced parenthesis, a lone ".", "()" or a number directly before "(".
double evaluate(const QString& expression);
} // namespace ExpressionEvaluator
