/*
 * Opens an address either through the desktop services or by running a fallback command; neither
 * path calls the other, so the caller decides when to fall back. openWithFallback() builds this
 * platform's Command and gives it to the test runner if one is set, otherwise to a real process.
 * The two hooks are shared by the whole process.
 */
#include "desktop/url_opener.h"

#include "base/lockwren_error.h"

#include <QDesktopServices>
#include <QProcess>
#include <QProcessEnvironment>

#include <QCoroProcess>

#include <memory>

namespace {
const QString kAddressVariable = QStringLiteral("LOCKWREN_OPEN_ADDRESS");

UrlOpener::SystemOpener& systemOpenerHook() {
    static UrlOpener::SystemOpener hook;
    return hook;
}

UrlOpener::CommandRunner& runnerHook() {
    static UrlOpener::CommandRunner hook;
    return hook;
}

// Two hex digits, zero-padded, then upper case: a quote (0x22) gives "%22", a line feed (0x0A)
// gives "%0a" and then "%0A".
QString percentEncoded(QChar c) {
    return QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
}

QString windowsCommandInterpreter() {
    const QString systemRoot = qEnvironmentVariable("SystemRoot");
    // Without SystemRoot the bare name is left to the system's program search.
    if (systemRoot.isEmpty())
        return QStringLiteral("cmd.exe");
    return systemRoot + QStringLiteral("\\System32\\cmd.exe");
}

#ifdef Q_OS_WIN
// The command is taken by value so that it lives in the coroutine across its suspensions.
QCoro::Task<void> runAndWait(UrlOpener::Command command) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(command.program);
    process->setNativeArguments(command.nativeArguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Goes into a copy of the environment, so this process's own variables stay unchanged.
    environment.insert(command.variableName, command.variableValue);
    process->setProcessEnvironment(environment);
    process->start();
    if (!co_await qCoro(*process).waitForStarted())
        throw LockwrenError(process->errorString());
    // -1 sets no time limit; the exit code is needed to tell whether start succeeded.
    co_await qCoro(*process).waitForFinished(-1);
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        throw LockwrenError(QStringLiteral("start failed with exit code %1").arg(process->exitCode()));
}
#else
// Reports only a failure to start; the exit code of a detached program is not seen.
void startDetached(const UrlOpener::Command& command) {
    if (!QProcess::startDetached(command.program, command.arguments))
        throw LockwrenError(QStringLiteral("Cannot start ") + command.program);
}
#endif
} // namespace

bool UrlOpener::openWithSystem(const QUrl& url) {
    if (systemOpenerHook())
        return systemOpenerHook()(url);
    return QDesktopServices::openUrl(url);
}

UrlOpener::Command UrlOpener::windowsStartCommand(const QString& address) {
    QString value;
    value.reserve(address.size());
    for (const QChar c : address) {
        if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            value += percentEncoded(c);
        else
            value += c;
    }
    Command command;
    command.program = windowsCommandInterpreter();
    // The empty quoted pair is the window title: start takes its first quoted argument as one and
    // would otherwise swallow the address.
    command.nativeArguments = QStringLiteral("/d /v:on /c start \"\" \"!%1!\"").arg(kAddressVariable);
    command.variableName = kAddressVariable;
    command.variableValue = value;
    return command;
}

UrlOpener::Command UrlOpener::desktopOpenerCommand(const QString& address) {
    Command command;
    command.program = QStringLiteral("xdg-open");
    command.arguments = QStringList{address};
    return command;
}

QCoro::Task<void> UrlOpener::openWithFallback(QString address) {
#ifdef Q_OS_WIN
    const Command command = windowsStartCommand(address);
#else
    const Command command = desktopOpenerCommand(address);
#endif
    if (runnerHook()) {
        runnerHook()(command);
        co_return;
    }
#ifdef Q_OS_WIN
    co_await runAndWait(command);
#else
    // Detached: the browser must outlive this program.
    startDetached(command);
#endif
}

// Replaces both hooks at once, so passing only one restores the real behaviour of the other.
void UrlOpener::setHooksForTests(SystemOpener systemOpener, CommandRunner runner) {
    systemOpenerHook() = std::move(systemOpener);
    runnerHook() = std::move(runner);
}
