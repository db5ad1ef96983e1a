/*
 * Checks how typed text becomes an address and how that address reaches the browser, without
 * starting a real process. Before a test runs, init() installs two hooks that stand in for the
 * system opener and the command runner and record what they are given. UrlMenu::openDefault() is
 * then awaited, and the recorded lists show the route taken: the system opener first, the command
 * only after it returned false. m_systemSucceeds and m_runnerError steer the hooks, so a test sets
 * them before calling openDefault(). normalize() and the command builders are called directly and
 * need no hooks.
 */
#include "base/lockwren_error.h"
#include "desktop/url_opener.h"
#include "utils/url_menu.h"

#include "support/await.h"
#include "support/console_capture.h"

#include <QTest>

namespace {
// /v:on turns on delayed expansion: cmd puts the variable's value in after it has parsed the line,
// so an & or | inside the address stays data. The empty pair of quotes is the window title;
// without it, start would take the quoted address as the title.
const QString kStartLine = QStringLiteral("/d /v:on /c start \"\" \"!LOCKWREN_OPEN_ADDRESS!\"");

// The arguments the start command sees once cmd has put the variable's value in: quoted strings
// and runs of other characters, split at spaces outside quotes.
QStringList startArguments(const QString& expanded) {
    QStringList tokens;
    QString token;
    bool quoted = false;
    for (const QChar c : expanded) {
        // Quotes toggle the state but are still appended below, so the empty title survives as a
        // two-character token instead of vanishing as an empty one.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(' ') && !quoted) {
            if (!token.isEmpty())
                tokens << token;
            token.clear();
            continue;
        }
        token += c;
    }
    // The last token has no space after it and would be lost without this step.
    if (!token.isEmpty())
        tokens << token;
    return tokens;
}
} // namespace

class TestUrlMenu : public QObject {
    Q_OBJECT

    QList<QUrl> m_systemCalls;
    QList<UrlOpener::Command> m_commands;
    bool m_systemSucceeds = false;
    // Empty means the runner hook succeeds; any other text is thrown as the error message.
    QString m_runnerError;

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so nothing
    // recorded by one row is counted in the next. The default is a failing system opener, which
    // leads to the fallback.
    void init() {
        m_systemCalls.clear();
        m_commands.clear();
        m_systemSucceeds = false;
        m_runnerError.clear();
        UrlOpener::setHooksForTests(
            [this](const QUrl& url) {
                m_systemCalls << url;
                return m_systemSucceeds;
            },
            [this](const UrlOpener::Command& command) {
                // Recorded before the throw, so a failing command still counts as an attempt.
                m_commands << command;
                if (!m_runnerError.isEmpty())
                    throw LockwrenError(m_runnerError);
            });
    }
    void cleanup() { UrlOpener::setHooksForTests({}, {}); }

    void normalize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only white space") << " \t\n "
                                          << "";
        QTest::newRow("no scheme") << "example.com/login"
                                   << "https://example.com/login";
        QTest::newRow("spaces around") << "  example.com  "
                                       << "https://example.com";
        QTest::newRow("http kept") << "http://example.com"
                                   << "http://example.com";
        QTest::newRow("https kept, trimmed") << "\thttps://example.com/a b\n"
                                             << "https://example.com/a b";
        QTest::newRow("http without ://") << "httpfoo"
                                          << "httpfoo";
        QTest::newRow("another scheme") << "ftp://example.com"
                                        << "https://ftp://example.com";
    }
    void normalize() {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(UrlMenu::normalize(text), normalized);
    }

    void windowsStartCommand_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "https://example.com/"
                               << "https://example.com/";
        QTest::newRow("ampersand") << "https://a.test/?x=1&calc"
                                   << "https://a.test/?x=1&calc";
        QTest::newRow("pipe and redirects") << "https://a.test/|calc>out<in"
                                            << "https://a.test/|calc>out<in";
        QTest::newRow("caret") << "https://a.test/^&calc"
                               << "https://a.test/^&calc";
        // Percent variables are expanded before delayed expansion takes place, so %PATH% arriving
        // through the variable's value stays literal text.
        QTest::newRow("variable") << "https://a.test/%PATH%/%CD%"
                                  << "https://a.test/%PATH%/%CD%";
        QTest::newRow("delayed variable") << "https://a.test/!PATH!"
                                          << "https://a.test/!PATH!";
        // A double quote would end the quoted argument early and expose the & after it, so it is
        // the one printable character in these rows that is encoded.
        QTest::newRow("quotes") << "https://a.test/\" & calc & \""
                                << "https://a.test/%22 & calc & %22";
        QTest::newRow("parentheses") << "https://a.test/(calc)"
                                     << "https://a.test/(calc)";
        QTest::newRow("newline") << "https://a.test/\r\ncalc"
                                 << "https://a.test/%0D%0Acalc";
        QTest::newRow("tab and delete") << "https://a.test/\t\x7f"
                                        << "https://a.test/%09%7F";
    }
    void windowsStartCommand() {
        QFETCH(QString, address);
        QFETCH(QString, value);
        const UrlOpener::Command command = UrlOpener::windowsStartCommand(address);
        QVERIFY(command.program.endsWith(QLatin1String("cmd.exe")));
        // The whole line travels in nativeArguments; an entry here would add something beyond the
        // fixed text compared below.
        QVERIFY(command.arguments.isEmpty());
        // The command line cmd parses is the same for every address.
        QCOMPARE(command.nativeArguments, kStartLine);
        QCOMPARE(command.variableName, QStringLiteral("LOCKWREN_OPEN_ADDRESS"));
        QCOMPARE(command.variableValue, value);

        // After delayed expansion, start gets an empty title and the address as one argument.
        QString expanded =
            command.nativeArguments.mid(command.nativeArguments.indexOf(QLatin1String("\"\"")));
        // Imitates cmd's delayed expansion, so the check covers what start receives and not just
        // the template.
        expanded.replace(QStringLiteral("!LOCKWREN_OPEN_ADDRESS!"), command.variableValue);
        QCOMPARE(startArguments(expanded),
                 (QStringList{QStringLiteral("\"\""), QLatin1Char('"') + value + QLatin1Char('"')}));
    }

    // The address is one list entry, spaces and semicolon included, with no shell to split it.
    // This builder does not encode anything itself.
    void desktopOpenerTakesOneArgument() {
        const UrlOpener::Command command =
            UrlOpener::desktopOpenerCommand(QStringLiteral("https://a.test/x y;rm -rf ~"));
        QCOMPARE(command.program, QStringLiteral("xdg-open"));
        QCOMPARE(command.arguments, QStringList{QStringLiteral("https://a.test/x y;rm -rf ~")});
    }

    void systemOpenerFirst() {
        m_systemSucceeds = true;
        await(UrlMenu::openDefault(QStringLiteral("  example.com/login?next=/home  ")));
        QCOMPARE(m_systemCalls, QList<QUrl>{QUrl(QStringLiteral("https://example.com/login?next=/home"))});
        QVERIFY(m_commands.isEmpty());
    }

    void fallbackHandsOneArgumentToTheOpener_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain") << "https://example.com/a?b=1&c=2"
                               << "https://example.com/a?b=1&c=2";
        // Here the address has passed through QUrl, so spaces become %20 and the pipe %7C, while
        // $, parentheses, ; and & are kept.
        QTest::newRow("shell characters")
            << "example.com/$(touch x);rm -rf ~ & calc|more"
            << "https://example.com/$(touch%20x);rm%20-rf%20~%20&%20calc%7Cmore";
        QTest::newRow("quotes") << "https://example.com/\"'`"
                                << "https://example.com/%22'%60";
    }
    void fallbackHandsOneArgumentToTheOpener() {
        QFETCH(QString, text);
        QFETCH(QString, argument);
        ConsoleCapture console;
        await(UrlMenu::openDefault(text));
        QCOMPARE(m_systemCalls.size(), 1);
        QCOMPARE(m_commands.size(), 1);
        QCOMPARE(m_commands.first().program, QStringLiteral("xdg-open"));
        QCOMPARE(m_commands.first().arguments, QStringList{argument});
        QVERIFY(console.lines().isEmpty());
    }

    // The runner's exception does not reach the caller: await() returns normally and the failure
    // shows up as one console line.
    void fallbackFailureGoesToTheConsole() {
        m_runnerError = QStringLiteral("no opener");
        ConsoleCapture console;
        await(UrlMenu::openDefault(QStringLiteral("https://example.com")));
        QCOMPARE(console.lines(), QStringList{QStringLiteral("打开浏览器异常: no opener")});
    }

    void nothingToOpen_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("white space") << "   ";
        // The bracket is never closed, so QUrl finds the address invalid. Neither opener is tried
        // and nothing is logged.
        QTest::newRow("not a valid address") << "http://[::1";
    }
    void nothingToOpen() {
        QFETCH(QString, text);
        ConsoleCapture console;
        await(UrlMenu::openDefault(text));
        QVERIFY(m_systemCalls.isEmpty());
        QVERIFY(m_commands.isEmpty());
        QVERIFY(console.lines().isEmpty());
    }

    // QUrl accepts "httpfoo" as a relative address, so it passes the validity check and reaches
    // the system opener without a scheme.
    void httpWithoutSchemeSeparatorGoesUnchanged() {
        m_systemSucceeds = true;
        await(UrlMenu::openDefault(QStringLiteral(" httpfoo ")));
        QCOMPARE(m_systemCalls, QList<QUrl>{QUrl(QStringLiteral("httpfoo"))});
    }
};

QTEST_GUILESS_MAIN(TestUrlMenu)
#include "tst_url_menu.moc"
