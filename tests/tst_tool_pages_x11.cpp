// The password generator, tools and calculator pages of the real program, driven as a user would.
#include "support/running_program.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

namespace {
// The channel answers with one line of tab-separated texts. Each call asks again, so two calls can
// see different states of the window.
QStringList textsOf(RunningProgram& program) {
    return program.command(QStringLiteral("texts")).split(QLatin1Char('\t'));
}

// The shown text that matches pattern as a whole, or "".
QString shownMatching(RunningProgram& program, const QString& pattern) {
    // Anchoring makes the pattern cover the entire text: a run of 17 digits does not match
    // [0-9]{16}. The first match in the order of the reply is returned.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
    for (const QString& text : textsOf(program)) {
        if (whole.match(text).hasMatch())
            return text;
    }
    return {};
}

// The clicks are sent in the order given, each after the answer to the one before. Clicking the
// label of a switch flips it, so the same call turns a class off or on again.
void clickAll(RunningProgram& program, const QStringList& labels) {
    for (const QString& label : labels)
        QCOMPARE(program.command(QStringLiteral("click ") + label), QStringLiteral("ok"));
}
} // namespace

// Each test starts its own program, opens a page by number and waits for a text of that page
// before reading or clicking, since the "ok" to a page command does not show that the page is
// there.
class TestToolPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void generatorMakesCopiesAndRespectsTheClasses() {
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.command(QStringLiteral("page 2")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 定制您的安全密码策略 5000")), QStringLiteral("ok"));
        // Escaped because "]", "^" and "-" have a meaning of their own inside the brackets of the
        // pattern below.
        const QString symbols = QRegularExpression::escape(QStringLiteral("!@#$%^&*()_+-=[]{}|;:,.<>?"));
        QTRY_VERIFY(!shownMatching(program, QStringLiteral("[A-Za-z0-9%1]{16}").arg(symbols)).isEmpty());

        // Only digits left on: a 16-digit password at once.
        clickAll(program,
                 {QStringLiteral("大写字母"), QStringLiteral("小写字母"), QStringLiteral("特殊符号")});
        const QString digits = shownMatching(program, QStringLiteral("[0-9]{16}"));
        QVERIFY2(!digits.isEmpty(), qPrintable(textsOf(program).join(QStringLiteral(" | "))));

        // Nothing on: the prompt, and copying does nothing.
        clickAll(program, {QStringLiteral("数字组合")});
        QCOMPARE(program.command(QStringLiteral("wait 请选择条件 3000")), QStringLiteral("ok"));
        clickAll(program, {QStringLiteral("复制")});
        // Here the timeout is the passing result: the message about copying must not appear.
        QCOMPARE(program.command(QStringLiteral("wait 密码已复制到剪贴板 300")),
                 QStringLiteral("error timeout"));

        clickAll(program, {QStringLiteral("数字组合")});
        // Read again after the class is switched back on, because this is the password that the
        // copy must deliver.
        const QString password = shownMatching(program, QStringLiteral("[0-9]{16}"));
        QVERIFY(!password.isEmpty());
        clickAll(program, {QStringLiteral("复制")});
        QCOMPARE(program.command(QStringLiteral("wait 密码已复制到剪贴板 3000")), QStringLiteral("ok"));
        // The clipboard is filled by another process, so the comparison is repeated until the text
        // has arrived.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), password);
    }

    void toolsCardOpensTheCalculator() {
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.command(QStringLiteral("page 3")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 工具箱 5000")), QStringLiteral("ok"));
        QVERIFY(textsOf(program).contains(QStringLiteral("计算器")));
        clickAll(program, {QStringLiteral("计算器")});
        // The card on page 3 must lead to page 6, the same page the next test opens directly.
        QTRY_COMPARE(program.state().value(QStringLiteral("page")), QStringLiteral("6"));
        QCOMPARE(program.command(QStringLiteral("wait 工具 / 计算器 5000")), QStringLiteral("ok"));
    }

    void calculatorEvaluatesAndCopies() {
        RunningProgram program;
        QVERIFY2(program.start(), qPrintable(program.output()));
        QCOMPARE(program.command(QStringLiteral("page 6")), QStringLiteral("ok"));
        QCOMPARE(program.command(QStringLiteral("wait 工具 / 计算器 5000")), QStringLiteral("ok"));
        // The brackets count: 2×(3+4) is 14, while 2×3+4 would be 10. The expression must stay on
        // show beside the result.
        clickAll(program, {"2", "×", "(", "3", "+", "4", ")", "="});
        QCOMPARE(program.command(QStringLiteral("wait 14 3000")), QStringLiteral("ok"));
        QVERIFY(textsOf(program).contains(QStringLiteral("2×(3+4)")));

        // AC clears the previous expression first. One third is cut to ten decimals, and the
        // clipboard must hold the same digits as the display.
        clickAll(program, {"AC", "1", "÷", "3", "="});
        QCOMPARE(program.command(QStringLiteral("wait 0.3333333333 3000")), QStringLiteral("ok"));
        clickAll(program, {"复制"});
        QCOMPARE(program.command(QStringLiteral("wait 结果已复制 3000")), QStringLiteral("ok"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0.3333333333"));

        // After a result, the backspace edits the expression and not the number shown: "1÷3"
        // becomes "1÷", which cannot be evaluated. The error leaves the expression in place.
        clickAll(program, {"⌫", "="});
        QCOMPARE(program.command(QStringLiteral("wait 计算错误 3000")), QStringLiteral("ok"));
        QVERIFY(textsOf(program).contains(QStringLiteral("1÷")));
    }
};

// The full main is needed here because the tests read the clipboard through QGuiApplication.
QTEST_MAIN(TestToolPages)
#include "tst_tool_pages_x11.moc"
