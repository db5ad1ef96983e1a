#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Opening an address with the user's default program, and the command used when the system's own
// opener fails. Addresses never pass through a shell's parser.
namespace UrlOpener {
// A program to run. On Windows the command line after the program is `nativeArguments`, used as
// is; elsewhere `arguments` are passed one by one. `variableName`, when set, is put into the
// child's environment with `variableValue`.
struct Command {
    QString program;
    QStringList arguments;
    QString nativeArguments;
    QString variableName;
    QString variableValue;
};

// Asks the system to open the address in the program registered for it; false when it fails.
bool openWithSystem(const QUrl& url);

// Windows: cmd.exe /d /v:on /c start "" "!LOCKWREN_OPEN_ADDRESS!", the address in that variable.
// Delayed expansion inserts it after cmd has parsed the line, so none of its characters can end
// the command, begin another, redirect or expand a variable; quotes and control characters (never
// valid in an address) are percent-encoded so that start sees one argument.
Command windowsStartCommand(const QString& address);
// Other systems: xdg-open with the address as its one argument.
Command desktopOpenerCommand(const QString& address);

// Runs this system's fallback command for the address; throws LockwrenError when it fails.
QCoro::Task<void> openWithFallback(QString address);

// Tests observe the calls instead of opening anything. Empty functions restore the real ones; a
// runner reports failure by throwing.
using SystemOpener = std::function<bool(const QUrl&)>;
using CommandRunner = std::function<void(const Command&)>;
void setHooksForTests(SystemOpener systemOpener, CommandRunner runner);
} // namespace UrlOpener
