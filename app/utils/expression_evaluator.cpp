/*
 * Evaluates an arithmetic text by recursive descent, computing the result while reading and
 * building no tree. Sums are made of products, products of unary terms, and a parenthesised term
 * starts again at the sum level, so precedence follows from which method calls which. They all
 * advance one shared position, and a syntax error throws, which ends the parse.
 */
#include "utils/expression_evaluator.h"

#include "base/lockwren_error.h"

#include <charconv>
#include <limits>
#include <string>

namespace {
// Deep enough for any expression a person types; keeps a runaway nesting from exhausting the stack.
constexpr int kMaxDepth = 200;

class Parser {
public:
    explicit Parser(const QString& text) : m_text(text) {}

    double parseAll() {
        const double value = parseSum();
        skipSpaces();
        // Leftover text means the grammar stopped early: in "2(3)" the value 2 is already complete
        // here, yet the input is invalid.
        if (m_pos != m_text.size())
            fail();
        return value;
    }

private:
    [[noreturn]] void fail() const { throw LockwrenError(QStringLiteral("Invalid expression")); }

    void skipSpaces() {
        while (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
    }

    // At the end of the text this gives a null character, which matches no operator or
    // parenthesis, so the callers need no end check of their own.
    QChar peek() {
        skipSpaces();
        return m_pos < m_text.size() ? m_text.at(m_pos) : QChar();
    }

    // Adding into value at once groups from the left: "8-3-2" becomes 5, then 3. In "2+3*4"
    // parseProduct consumes "3*4" and returns 12 before the addition.
    double parseSum() {
        double value = parseProduct();
        for (;;) {
            const QChar op = peek();
            if (op == QLatin1Char('+')) {
                ++m_pos;
                value += parseProduct();
            } else if (op == QLatin1Char('-')) {
                ++m_pos;
                value -= parseProduct();
            } else {
                return value;
            }
        }
    }

    double parseProduct() {
        double value = parseUnary();
        for (;;) {
            const QChar op = peek();
            if (op == QLatin1Char('*')) {
                ++m_pos;
                value *= parseUnary();
            } else if (op == QLatin1Char('/')) {
                ++m_pos;
                value /= parseUnary();
            } else {
                return value;
            }
        }
    }

    double parseUnary() {
        // Signs and parentheses both recurse through here, so one counter bounds the whole
        // nesting. It drops again on the way out, so a long flat sum such as "1+1+1" stays at
        // depth 1.
        if (++m_depth > kMaxDepth)
            fail();
        double value;
        const QChar c = peek();
        if (c == QLatin1Char('-')) {
            ++m_pos;
            value = -parseUnary();
        } else if (c == QLatin1Char('+')) {
            ++m_pos;
            value = parseUnary();
        } else if (c == QLatin1Char('(')) {
            ++m_pos;
            value = parseSum();
            if (peek() != QLatin1Char(')'))
                fail();
            ++m_pos;
        } else {
            value = parseNumber();
        }
        --m_depth;
        return value;
    }

    double parseNumber() {
        skipSpaces();
        std::string token;
        bool seenPoint = false;
        bool seenDigit = false;
        // Tells the two kinds of range error apart below, since from_chars reports the same code
        // for too large and too small.
        bool nonZeroBeforePoint = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                seenDigit = true;
                if (!seenPoint && c != QLatin1Char('0'))
                    nonZeroBeforePoint = true;
            } else if (c == QLatin1Char('.') && !seenPoint) {
                // A second point ends the token: "1.2.3" yields 1.2 here, and parseAll then fails
                // on the rest.
                seenPoint = true;
            } else {
                break;
            }
            token += char(c.unicode());
            ++m_pos;
        }
        if (!seenDigit)
            fail();
        double value = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error == std::errc::result_out_of_range) {
            // Too many digits for a double: huge numbers overflow to infinity, tiny ones to zero.
            return nonZeroBeforePoint ? std::numeric_limits<double>::infinity() : 0.0;
        }
        if (error != std::errc() || end != token.data() + token.size())
            fail();
        return value;
    }

    // A reference, not a copy: the string must outlive the parser.
    const QString& m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};
} // namespace

double ExpressionEvaluator::evaluate(const QString& expression) {
    return Parser(expression).parseAll();
}
