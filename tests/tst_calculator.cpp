/*
 * Tests the calculator at three levels: the page through clicks, key events and direct calls, the
 * number formatter, and the expression evaluator. Page tests look at the expression, the result,
 * the clipboard and the toast. Expected values for one table of expressions come from a single
 * Python process that initTestCase runs; they stay in pythonResults, where resultsMatchPython
 * looks them up. Before each test function or data row, init builds a new page, restores the
 * default skin and puts a known text on the clipboard, so no test depends on what an earlier one
 * pressed.
 */
#include "pages/app_root.h"
#include "pages/calculator_page.h"
#include "skin/contrast.h"
#include "skin/skin_provider.h"
#include "utils/calculator_format.h"
#include "utils/expression_evaluator.h"
#include "widgets/hover_button.h"
#include "widgets/keypad_key.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
// An independent formatter: Python's repr gives the shortest round-trip digits and "%.9e" the
// ten significant ones; the layout rules are written out again here, not shared with the program.
const char* const kPythonFormatter = R"PY(
import math, re, sys
from decimal import Decimal

def split(text):
    t = Decimal(text).as_tuple()
    digits = ''.join(map(str, t.digits))
    return digits, len(t.digits) + t.exponent - 1

def exponent_form(digits, e):
    s = digits[0] + ('.' + digits[1:] if len(digits) > 1 else '')
    return s + 'e' + ('-' if e < 0 else '+') + str(abs(e))

def fixed_form(digits, e):
    point = e + 1
    if point <= 0:
        return '0.' + '0' * -point + digits
    if point >= len(digits):
        return digits + '0' * (point - len(digits))
    return digits[:point] + '.' + digits[point:]

def shortest(x):
    if math.isnan(x): return 'NaN'
    if math.isinf(x): return 'Infinity' if x > 0 else '-Infinity'
    sign = '-' if x < 0 else ''
    digits, e = split(repr(abs(x)))
    digits = digits.rstrip('0') or '0'
    if e >= 21 or e < -6:
        return sign + exponent_form(digits, e)
    s = fixed_form(digits, e)
    return sign + (s if '.' in s else s + '.0')

def shown(x):
    if x == 0: return '0'
    s = shortest(x)
    if s.endswith('.0'): s = s[:-2]
    if '.' in s and len(s) > 12:
        sign = '-' if x < 0 else ''
        digits, e = split('%.9e' % abs(x))
        s = exponent_form(digits, e) if (e < -6 or e >= 10) else fixed_form(digits, e)
        mantissa, _, exponent = s.partition('e')
        if '.' in mantissa:
            mantissa = mantissa.rstrip('0').rstrip('.')
        s = sign + mantissa + ('e' + exponent if exponent else '')
    return s

for line in sys.stdin:
    expression = line.strip().replace('×', '*').replace('÷', '/')
    python = re.sub(r'\d+\.?\d*|\.\d+', lambda m: 'float("%s")' % m.group(), expression)
    print(shown(eval(python)))
)PY";

// Splits at spaces because a key label may be longer than one character: "AC" is one key, while
// the number 10 has to be written "1 0".
QStringList keysOf(const QString& spaced) {
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
} // namespace

class TestCalculator : public QObject {
    Q_OBJECT
    std::unique_ptr<CalculatorPage> page;

    // Clicks the keypad buttons named in the text one after the other. An unknown label marks the
    // test as failed and returns from here, so the remaining keys are not pressed.
    void press(const QString& spaced) {
        for (const QString& key : keysOf(spaced)) {
            KeypadKey* button = page->key(key);
            QVERIFY2(button, qPrintable(key));
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

    // Searched for at each call, since toasts come and go; null means that none exists below the
    // page.
    Toast* toast() const { return page->findChild<Toast*>(); }

    // Maps an expression, written as in pythonTable(), to the text Python printed for it. Stays
    // empty when python3 cannot be started, exits with an error or takes over a minute.
    QHash<QString, QString> pythonResults;

    // Serves both as Python's input and as the data rows, so the expressions match as keys. An
    // entry may use only characters that are keypad labels by themselves, because
    // resultsMatchPython feeds them singly. It must not divide by zero either: Python raises an
    // error for that, the script ends with a nonzero code and the results of the whole table are
    // lost.
    static QStringList pythonTable() {
        QStringList table;
        for (const char* e : {"1÷3",
                              "2÷3",
                              "0.1+0.2",
                              "1÷7",
                              "22÷7×1000",
                              "123456789×987654321",
                              "99999999999×99999999999",
                              "1÷3÷1000000",
                              "0.000001×1.5",
                              "0.0000001×1.5",
                              "100000000000000000000×10",
                              "100000000000000000000×9.99",
                              "-1÷3",
                              "1000000000.25",
                              "9999999999.5",
                              "12345678901.5×1",
                              "(1.1+2.2)×3.3",
                              "1÷1024÷1024÷1024",
                              "-(2-5)×7÷3",
                              "3.14159265358979×2",
                              "0.1×3",
                              "1÷7÷1000000000",
                              "123456.789÷1000",
                              "0.000001234567891",
                              "1234567890.123",
                              "5.5-5.4",
                              "1.005×1000",
                              "2÷3×-1",
                              "100000000000000000000×100",
                              "1÷3÷1000000×100000"})
            table << QString::fromUtf8(e);
        return table;
    }

private Q_SLOTS:
    void initTestCase() {
        AppRoot::applyTheme();
        // One Python run answers the whole table.
        const QStringList table = pythonTable();
        QProcess python;
        // The script wraps each number in float(), so that 99999999999×99999999999 is rounded as a
        // double product instead of being computed exactly as Python integers.
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kPythonFormatter)});
        // Not a failure here, since the other tests do without Python; resultsMatchPython reports
        // the missing results.
        if (!python.waitForStarted())
            return;
        python.write(table.join(QLatin1Char('\n')).toUtf8() + '\n');
        // The script reads until its input ends. Without closing the channel it would keep waiting
        // and the call below would run into its timeout.
        python.closeWriteChannel();
        if (!python.waitForFinished(60000) || python.exitCode() != 0)
            return;
        // The final newline yields an empty last piece, which the loop leaves out because it stops
        // at the table's size.
        const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (int i = 0; i < table.size() && i < lines.size(); ++i)
            pythonResults.insert(table[i], lines[i].trimmed());
    }

    void init() {
        // keyLabelsReadInEverySkin leaves the last skin selected, and the provider outlives the
        // page.
        SkinProvider::instance().changeSkin(SkinProvider::kDefaultSkinIndex);
        // A marker text: finding it later proves that nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        page = std::make_unique<CalculatorPage>();
        page->resize(600, 800);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    void cleanup() { page.reset(); }

    void theKeypadHasFiveRowsOfFour() {
        const QList<QStringList> rows = CalculatorPage::keypadRows();
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0], (QStringList{"AC", "(", ")", "÷"}));
        QCOMPARE(rows[1], (QStringList{"7", "8", "9", "×"}));
        QCOMPARE(rows[2], (QStringList{"4", "5", "6", "-"}));
        QCOMPARE(rows[3], (QStringList{"1", "2", "3", "+"}));
        QCOMPARE(rows[4], (QStringList{"0", ".", "⌫", "="}));
        for (const QStringList& row : rows) {
            for (const QString& label : row) {
                QVERIFY(page->key(label));
                QCOMPARE(page->key(label)->accessibleName(), label);
            }
        }
        QCOMPARE(page->expression(), QStringLiteral("0"));
        QCOMPARE(page->result(), QStringLiteral("0"));
        QCOMPARE(page->evaluatedExpression(), QString());
    }

    // Each row gives the keys to click, with "=" last, and the text the result must show. The
    // typed expression must survive the evaluation, failed or not, which the test function checks
    // from the same keys.
    void keySequencesGiveTheirResults_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("result");
        QTest::newRow("1/3") << "1 ÷ 3 ="
                             << "0.3333333333";
        QTest::newRow("2/3") << "2 ÷ 3 ="
                             << "0.6666666667";
        // 1÷10+2÷10 is 0.30000000000000004 as a double. With its 19 characters it is cut to ten
        // significant digits, 0.3000000000, and the trailing zeros go.
        QTest::newRow("0.1+0.2") << "1 ÷ 1 0 + 2 ÷ 1 0 ="
                                 << "0.3";
        QTest::newRow("2*3") << "2 × 3 ="
                             << "6";
        QTest::newRow("7/2") << "7 ÷ 2 ="
                             << "3.5";
        QTest::newRow("1/0") << "1 ÷ 0 ="
                             << "Infinity";
        QTest::newRow("0/0") << "0 ÷ 0 ="
                             << "NaN";
        // 12345678901.5 has 13 characters and needs cutting; ten digits cannot reach its units
        // place, so the exponent form is used: 1.234567890e+10, then without the zero.
        QTest::newRow("big") << "1 2 3 4 5 6 7 8 9 0 1 . 5 × 1 ="
                             << "1.23456789e+10";
        QTest::newRow("1/7e9") << "1 ÷ 7 ÷ 1 0 0 0 0 0 0 0 0 0 ="
                               << "1.428571429e-10";
        QTest::newRow("1/7e10") << "1 ÷ 7 ÷ 1 0 0 0 0 0 0 0 0 0 0 ="
                                << "1.428571429e-11";
        QTest::newRow("5-5") << "5 - 5 ="
                             << "0";
        QTest::newRow("parentheses") << "2 × ( 3 + 4 ) ="
                                     << "14";
        QTest::newRow("unary minus") << "- 5 + 2 ="
                                     << "-3";
        QTest::newRow("-1/0") << "- 1 ÷ 0 ="
                              << "-Infinity";
        // Ten significant digits of 1000000000.25 end just before the point. Zeros are dropped
        // only after a point, so these nine stay.
        QTest::newRow("whole zeros stay") << "1 0 0 0 0 0 0 0 0 0 . 2 5 ="
                                          << "1000000000";
        // The sign of a zero result is shown. Such rows cannot move to pythonTable(), whose script
        // prints plain 0 for both zeros.
        QTest::newRow("negative zero") << "- 5 × 0 ="
                                       << "-0";
        QTest::newRow("zero times negative") << "0 × - 5 ="
                                             << "-0";
        QTest::newRow("leading point") << "0 . 5 + 1 ="
                                       << "1.5";
        QTest::newRow("precedence") << "2 + 3 × 4 - 6 ÷ 2 ="
                                    << "11";
        QTest::newRow("left to right") << "8 - 3 - 2 ="
                                       << "3";
        QTest::newRow("unbalanced") << "( 1 + 2 ="
                                    << "计算错误";
        QTest::newRow("trailing operator") << "1 + ="
                                           << "计算错误";
        QTest::newRow("lone point") << ". ="
                                    << "计算错误";
        QTest::newRow("empty parentheses") << "( ) ="
                                           << "计算错误";
        QTest::newRow("number before parenthesis") << "2 ( 3 ) ="
                                                   << "计算错误";
        QTest::newRow("two points") << "1 . 2 . 3 ="
                                    << "计算错误";
    }

    void keySequencesGiveTheirResults() {
        QFETCH(QString, keys);
        QFETCH(QString, result);
        press(keys);
        QCOMPARE(page->result(), result);
        QCOMPARE(page->resultView()->text(), result);
        // The expression stays as typed, "=" excluded (a first "0" key is absorbed by the initial "0").
        if (!keys.startsWith(QLatin1Char('0'))) {
            // Rebuilds what the page should hold: "1 ÷ 3 =" loses its spaces, then the final "=",
            // and becomes "1÷3". Labels such as AC or ⌫ would break this, so they belong in
            // keyRules_data.
            QString typed = keys;
            typed.remove(QLatin1Char(' ')).chop(1);
            QCOMPARE(page->expression(), typed);
            QCOMPARE(page->expressionView()->text(), typed);
        }
    }

    // Covers how a key changes the expression. The initial 0 gives way to a digit, an opening
    // parenthesis, point, plus or minus, but serves as left operand for × and ÷, which the
    // evaluator would reject at the start of a text.
    void keyRules_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expression");
        QTest::newRow("⌫ on one character") << "7 ⌫"
                                            << "0";
        QTest::newRow("⌫ on two") << "1 2 ⌫"
                                  << "1";
        QTest::newRow("⌫ on the initial 0") << "⌫"
                                            << "0";
        QTest::newRow("( replaces 0") << "("
                                      << "(";
        QTest::newRow("- replaces 0") << "-"
                                      << "-";
        QTest::newRow(". replaces 0") << "0 . 5"
                                      << ".5";
        QTest::newRow("+ replaces 0") << "+"
                                      << "+";
        QTest::newRow("0 on 0") << "0 0"
                                << "0";
        QTest::newRow("× on 0 keeps it") << "×"
                                         << "0×";
        QTest::newRow("÷ on 0 keeps it") << "÷"
                                         << "0÷";
        // An evaluation does not replace the expression by its result, so typing goes on after
        // 1+2.
        QTest::newRow("after =") << "1 + 2 = × 3"
                                 << "1+2×3";
        QTest::newRow("AC") << "1 + 2 = AC"
                            << "0";
    }

    void keyRules() {
        QFETCH(QString, keys);
        QFETCH(QString, expression);
        press(keys);
        QCOMPARE(page->expression(), expression);
    }

    // Continuing after "=" works on the text, not on the previous result: 1+2 followed by ×3 gives
    // 1+2×3 = 7, where chaining results would give 9.
    void evaluatingAgainUsesTheWholeText() {
        press("1 + 2 =");
        QCOMPARE(page->result(), QStringLiteral("3"));
        press("× 3 =");
        QCOMPARE(page->evaluatedExpression(), QStringLiteral("1+2*3"));
        QCOMPARE(page->result(), QStringLiteral("7"));
        press("AC");
        QCOMPARE(page->result(), QStringLiteral("0"));
        // An error leaves the expression for correcting.
        press("6 ÷ ( 2 =");
        QCOMPARE(page->result(), CalculatorPage::kError);
        QCOMPARE(page->expression(), QStringLiteral("6÷(2"));
        // Closing the parenthesis turns 6÷(2 into 6÷(2), so the corrected text evaluates to 3.
        press(") =");
        QCOMPARE(page->result(), QStringLiteral("3"));
    }

    void resultsMatchPython_data() {
        QTest::addColumn<QString>("expression");
        for (const QString& e : pythonTable())
            QTest::newRow(qPrintable(e)) << e;
    }

    void resultsMatchPython() {
        QFETCH(QString, expression);
        // Missing results fail the row instead of skipping it, so an absent python3 cannot pass
        // unnoticed.
        QVERIFY2(pythonResults.contains(expression), "python3 is needed for this check");
        for (const QChar c : expression)
            page->_onPressed(QString(c));
        page->_onPressed(QStringLiteral("="));
        QCOMPARE(page->result(), pythonResults.value(expression));
    }

    // Sets two texts side by side: shortest() keeps ".0" on whole numbers and all the digits
    // needed to read the same double back, while result() drops ".0" and cuts long fractions. Rows
    // sit on both sides of the limits where the form changes.
    void formatting_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shortest");
        QTest::addColumn<QString>("shown");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("whole") << 5.0 << "5.0"
                               << "5";
        // Plain digits end below 1e21; the row after this one, 1e20, is still written out.
        QTest::newRow("1e21") << 1e21 << "1e+21"
                              << "1e+21";
        QTest::newRow("below 1e21") << 1e20 << "100000000000000000000.0"
                                    << "100000000000000000000";
        QTest::newRow("1.5e-7") << 1.5e-7 << "1.5e-7"
                                << "1.5e-7";
        QTest::newRow("1e-6") << 1e-6 << "0.000001"
                              << "0.000001";
        QTest::newRow("1e-7") << 1e-7 << "1e-7"
                              << "1e-7";
        QTest::newRow("0.1") << 0.1 << "0.1"
                             << "0.1";
        QTest::newRow("-2.5") << -2.5 << "-2.5"
                              << "-2.5";
        QTest::newRow("infinity") << inf << "Infinity"
                                  << "Infinity";
        QTest::newRow("-infinity") << -inf << "-Infinity"
                                   << "-Infinity";
        QTest::newRow("nan") << std::nan("") << "NaN"
                             << "NaN";
        QTest::newRow("-0") << -0.0 << "-0.0"
                            << "-0";
        QTest::newRow("0") << 0.0 << "0.0"
                           << "0";
        QTest::newRow("long exponent form") << 1.2345678901234e-7 << "1.2345678901234e-7"
                                            << "1.23456789e-7";
        QTest::newRow("12 characters stay") << 1234567890.5 << "1234567890.5"
                                            << "1234567890.5";
        // One character over the limit of 12. Ten significant digits leave one decimal:
        // 123456789.1.
        QTest::newRow("13 are cut") << 123456789.125 << "123456789.125"
                                    << "123456789.1";
        // The value lies below 1e10, yet its ten-digit rounding is 1.000000000e+10. The form is
        // chosen by the exponent after rounding, hence not 10000000000.
        QTest::newRow("rounding reaches 1e10") << 9999999999.99 << "9999999999.99"
                                               << "1e+10";
        QTest::newRow("negative cut") << -2.0 / 3 << "-0.6666666666666666"
                                      << "-0.6666666667";
    }

    void formatting() {
        QFETCH(double, value);
        QFETCH(QString, shortest);
        QFETCH(QString, shown);
        QCOMPARE(CalculatorFormat::shortest(value), shortest);
        QCOMPARE(CalculatorFormat::result(value), shown);
    }

    void evaluator_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("value");
        QTest::newRow("precedence") << "2+3*4" << 14.0;
        QTest::newRow("left to right /") << "16/4/2" << 2.0;
        QTest::newRow("left to right -") << "8-3-2" << 3.0;
        QTest::newRow("unary on factor") << "-2*-3" << 6.0;
        QTest::newRow("double minus") << "--5" << 5.0;
        QTest::newRow("unary plus") << "+5" << 5.0;
        QTest::newRow("nested") << "(((1+1)))*2" << 4.0;
        QTest::newRow("points at the ends") << ".5+5." << 5.5;
        QTest::newRow("spaces") << " 1 + 2 " << 3.0;
        QTest::newRow("minus before parenthesis") << "-(2+3)" << -5.0;
        // 400 nines exceed the largest double, about 1.8e308; the number becomes infinity and is
        // not rejected.
        QTest::newRow("too many digits")
            << QString(400, QLatin1Char('9')) << std::numeric_limits<double>::infinity();
    }

    void evaluator() {
        QFETCH(QString, expression);
        QFETCH(double, value);
        QCOMPARE(ExpressionEvaluator::evaluate(expression), value);
    }

    // Each text must raise an exception derived from std::exception. The rows show limits that are
    // easy to loosen by accident: no implied product in 2(3) or (2)3, no exponent notation, and no
    // decimal comma, which the page turns into a point while typing.
    void evaluatorRejects_data() {
        QTest::addColumn<QString>("expression");
        QTest::newRow("empty") << QString();
        for (const char* e : {"(", "1+", "*2", ".", "()", "2(3)", "(2)3", "1..2", "1.2.3", "((1)", "1)",
                              "1e5", "2^3", "1,5", "abc", "1/+"})
            QTest::newRow(e) << QString::fromLatin1(e);
        // A runaway nesting is an error, not a crash.
        QTest::newRow("deep") << QString(100000, QLatin1Char('(')) + "1" + QString(100000, QLatin1Char(')'));
        // A chain of minus signs has to be bounded like parentheses, although a short one such as
        // --5 is valid.
        QTest::newRow("deep minus") << QString(100000, QLatin1Char('-')) + "1";
    }

    void evaluatorRejects() {
        QFETCH(QString, expression);
        QVERIFY_THROWS_EXCEPTION(std::exception, ExpressionEvaluator::evaluate(expression));
    }

    // A result of 0 and the error text must leave the clipboard alone, even when the 0 was
    // computed, as in 5-5; Infinity and NaN are copied like numbers.
    void copyRules_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("copies");
        QTest::newRow("initial 0") << "" << false;
        QTest::newRow("5-5") << "5 - 5 =" << false;
        QTest::newRow("error") << "1 + =" << false;
        QTest::newRow("number") << "7 ÷ 2 =" << true;
        QTest::newRow("Infinity") << "1 ÷ 0 =" << true;
        QTest::newRow("NaN") << "0 ÷ 0 =" << true;
    }

    void copyRules() {
        QFETCH(QString, keys);
        QFETCH(bool, copies);
        press(keys);
        // By the copy button.
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), copies ? page->result() : QStringLiteral("before"));
        QCOMPARE(bool(toast()), copies);
        if (copies) {
            QCOMPARE(toast()->text(), QStringLiteral("结果已复制"));
            QCOMPARE(toast()->durationMs(), 1000);
            // Otherwise toast() would still find this one, and the check after the double click
            // would pass without a new toast.
            delete toast();
        }
        // By a double click on the result.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseDClick(page->resultView(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), copies ? page->result() : QStringLiteral("before"));
        QCOMPARE(bool(toast()), copies);
    }

    // Copying and announcing are separate: on a hidden page the text reaches the clipboard, but no
    // toast is made.
    void copyWhileHiddenShowsNoToast() {
        press("7 ÷ 2 =");
        page->hide();
        page->_copyResult();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3.5"));
        QVERIFY(!toast());
    }

    void copyButtonIsNamed() {
        QCOMPARE(page->copyButton()->toolTip(), QStringLiteral("复制"));
        QCOMPARE(page->copyButton()->accessibleName(), QStringLiteral("复制"));
    }

    // Typed characters are translated to keypad labels: * and x become ×, / becomes ÷, a comma
    // becomes a point, and letters without a meaning are dropped. The first row has no "=", so its
    // result is still the initial 0.
    void keyboard_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("result");
        QTest::newRow("operators") << "12+3*4-6/2"
                                   << "12+3×4-6÷2"
                                   << "0";
        QTest::newRow("equals sign") << "2*(3+4)="
                                     << "2×(3+4)"
                                     << "14";
        QTest::newRow("comma as point") << "1,5*2="
                                        << "1.5×2"
                                        << "3";
        QTest::newRow("x multiplies") << "3x3="
                                      << "3×3"
                                      << "9";
        QTest::newRow("letters ignored") << "1a+b2="
                                         << "1+2"
                                         << "3";
    }

    void keyboard() {
        QFETCH(QString, typed);
        QFETCH(QString, expression);
        QFETCH(QString, result);
        QTest::keyClicks(page.get(), typed);
        QCOMPARE(page->expression(), expression);
        QCOMPARE(page->result(), result);
    }

    void keyboardKeys() {
        // Clicking a key leaves the keyboard with the page.
        QTest::mouseClick(page->key(QStringLiteral("AC")), Qt::LeftButton);
        // The page handles typing itself, so a clicked button must not take the focus from it.
        QCOMPARE(page->focusWidget(), static_cast<QWidget*>(page.get()));
        QTest::keyClicks(page.get(), QStringLiteral("7/2"));
        QTest::keyClick(page.get(), Qt::Key_Return);
        QCOMPARE(page->result(), QStringLiteral("3.5"));
        QTest::keyClick(page.get(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(page->result(), QStringLiteral("3.5"));
        // Only the expression loses its 2. The result stays 3.5 as there was no new evaluation,
        // and this is what Ctrl+C copies next.
        QTest::keyClick(page.get(), Qt::Key_Backspace);
        QCOMPARE(page->expression(), QStringLiteral("7÷"));
        QTest::keyClick(page.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3.5"));
        // Ctrl with a digit is not typing.
        QTest::keyClick(page.get(), Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(page->expression(), QStringLiteral("7÷"));
        QTest::keyClick(page.get(), Qt::Key_Escape);
        QCOMPARE(page->expression(), QStringLiteral("0"));
        QCOMPARE(page->result(), QStringLiteral("0"));
        // A typed key shows the press on its keypad key.
        QTest::keyClick(page.get(), Qt::Key_8);
        // keyClick sends press and release, so the pressed look has to outlast the release for
        // this to hold.
        QVERIFY(page->key(QStringLiteral("8"))->isDown());
    }

    void keyLabelsReadInEverySkin() {
        for (int skin = 0; skin < SkinProvider::instance().skins().size(); ++skin) {
            SkinProvider::instance().changeSkin(skin);
            const QColor background = currentSkin().background.color();
            for (const QStringList& row : CalculatorPage::keypadRows()) {
                for (const QString& label : row) {
                    KeypadKey* key = page->key(label);
                    // The fill is first laid over the skin's background, because a translucent
                    // fill shows a different colour than its own value and the ratio must refer to
                    // what is seen.
                    QVERIFY2(Contrast::ratio(key->textColor(), Contrast::over(key->fill(), background)) >=
                                 4.5,
                             qPrintable(QStringLiteral("%1 in skin %2").arg(label).arg(skin)));
                }
            }
        }
    }
};

QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
